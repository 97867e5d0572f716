/** The giving screens' figures and sentences that need no page: periods, counts, questions, file names. */
import type { EmailAnswer, Period } from '@/types/giving'
import type { GivingDonor, GivingLabels } from '@/generated/commands'
import type { Owned } from '@/lib/invoke'
export type { EmailAnswer, Period } from '@/types/giving'
export type { GivingDonor, GivingLabels } from '@/generated/commands'

/** One donor's line of a run of e-mails: the same record as the customer statements'. */
export type { StatementEmailResult } from '@/views/statements/statementsModel'

export type GivingLabelKey = keyof GivingLabels

export const STANDARD_GIVING_LABELS: Readonly<GivingLabels> = Object.freeze({
  statement_title: 'STATEMENT OF GIVING',
  receipt_title: 'RECEIPT OF GIVING',
  donor: 'Donor',
  intro:
    'Thank you for your support. This is a record of the contributions we received from you during the period shown.',
  acknowledgment: 'No goods or services were provided in exchange for these contributions.',
  closing: 'With gratitude,',
})

/** The texts the core answered, the standard wording standing in for anything that is not a text. */
export function givingLabelsFrom(value: unknown): GivingLabels {
  const labels: Owned<GivingLabels> = { ...STANDARD_GIVING_LABELS }
  if (!value || typeof value !== 'object') return labels
  const given = value as Record<string, unknown>
  for (const key of Object.keys(labels) as GivingLabelKey[]) {
    if (typeof given[key] === 'string') labels[key] = given[key] as string
  }
  return labels
}

/** The calendar year of the local day given, or of a year before it. */
export function calendarYear(today: Date, yearsBack = 0): Period {
  const year = String(today.getFullYear() - yearsBack).padStart(4, '0')
  return { from: `${year}-01-01`, to: `${year}-12-31` }
}

/** A donor the page offers to mail: any address text but the empty one (spaces count). */
export function hasAddress(d: { email: string | null }): boolean {
  return d.email !== null && d.email !== ''
}

export function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`
}

export function nobodyGave(p: Period): string {
  return `Nobody gave between ${p.from} and ${p.to}.`
}

/** "Giving-" and the name with each run of other characters than A–Z, a–z and digits as one "-". */
export function statementFileName(name: string, p: Period): string {
  return `Giving-${name.replace(/[^A-Za-z0-9]+/g, '-')}-${p.from}-${p.to}.pdf`
}

export function batchFileName(p: Period): string {
  return `Giving-Statements-${p.from}-${p.to}.pdf`
}

export function emailOneQuestion(d: GivingDonor, p: Period): string {
  return `Email ${d.customer_name}'s statement for ${p.from} to ${p.to} to ${d.email}?`
}

export function emailAllQuestion(donors: GivingDonor[], p: Period): string {
  const s = donors.filter(hasAddress).length
  const t = donors.length - s
  let question = `Email ${plural(s, 'statement')} for ${p.from} to ${p.to}?`
  if (t !== 0) question += ` ${t} donor${t === 1 ? ' has' : 's have'} no email address and will be listed to print.`
  return question
}

export function savedSentence(n: number): string {
  return `${plural(n, 'statement')} saved, one page run per donor.`
}

export interface DonorTotals {
  donors: number
  gifts: number
  total: number
}

export function donorTotals(donors: GivingDonor[]): DonorTotals {
  return {
    donors: donors.length,
    gifts: donors.reduce((n, d) => n + d.gift_count, 0),
    total: donors.reduce((sum, d) => sum + d.total, 0),
  }
}

/** The page's introduction with the company's own words for customers and sales receipts. */
export function introduction(t: (term: string) => string): string {
  return (
    `What each ${t('customer').toLowerCase()} gave in a period — ${t('sales receipts').toLowerCase()}` +
    ' and invoice payments — as a statement to print or email, one at a time or the whole year at once.'
  )
}

/** The question before a gift's receipt is mailed. */
export function giftReceiptQuestion(receiptNumber: string, amountText: string, customerName: string): string {
  return `Email a receipt of giving for ${receiptNumber} (${amountText}) to ${customerName}?`
}
