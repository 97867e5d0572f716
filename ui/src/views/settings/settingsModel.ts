/** What the page holds until the stored settings arrive (and what a save sends if they never do). */
import type { CompanySettings } from '@/types/settings'
import type { NonprofitChartResult } from '@/generated/commands'
import { blankAddress } from '@/lib/address'
export type { CompanySettings } from '@/types/settings'
export type { NonprofitChartResult } from '@/generated/commands'
export function startingSettings(): CompanySettings {
  return {
    id: 1,
    company_name: '',
    entity_type: 'sole_proprietorship',
    ...blankAddress(),
    phone: '',
    email: '',
    website: '',
    tax_id: '',
    logo_path: '',
    currency_code: 'USD',
    fiscal_year_start_month: 1,
    invoice_prefix: 'INV-',
    estimate_prefix: 'EST-',
    next_invoice_number: 1000,
    next_estimate_number: 1000,
    default_payment_terms: 30,
    late_fee_enabled: false,
    late_fee_type: 'percent',
  }
}

export interface Option<T = string> {
  value: T
  label: string
}

/** Choices written as [value, label] pairs. */
const options = (pairs: [string, string][]): Option[] => pairs.map(([value, label]) => ({ value, label }))

export const TABS: readonly Option[] = options([
  ['company', 'Company'], ['invoicing', 'Invoicing'], ['late-fees', 'Late Fees & Reminders'], ['taxes', 'Tax Rates'],
  ['email', 'Email'], ['payments', 'Payments'], ['checks', 'Check Printing'], ['data', 'Data'], ['display', 'Display'],
])

export const ENTITY_TYPES: readonly Option[] = options([
  ['sole_proprietorship', 'Sole Proprietorship'], ['llc', 'LLC'], ['llc_s_corp', 'LLC (S-Corp Election)'],
  ['llc_c_corp', 'LLC (C-Corp Election)'], ['s_corp', 'S-Corporation'], ['c_corp', 'C-Corporation'],
  ['partnership', 'Partnership'], ['nonprofit', 'Non-profit'],
])

/** The 50 states and the District of Columbia, in the alphabetical order of their names. */
export const US_STATES: readonly Option[] = options([
  ['AL', 'Alabama'], ['AK', 'Alaska'], ['AZ', 'Arizona'], ['AR', 'Arkansas'],
  ['CA', 'California'], ['CO', 'Colorado'], ['CT', 'Connecticut'], ['DE', 'Delaware'],
  ['DC', 'District of Columbia'], ['FL', 'Florida'], ['GA', 'Georgia'], ['HI', 'Hawaii'],
  ['ID', 'Idaho'], ['IL', 'Illinois'], ['IN', 'Indiana'], ['IA', 'Iowa'], ['KS', 'Kansas'],
  ['KY', 'Kentucky'], ['LA', 'Louisiana'], ['ME', 'Maine'], ['MD', 'Maryland'],
  ['MA', 'Massachusetts'], ['MI', 'Michigan'], ['MN', 'Minnesota'], ['MS', 'Mississippi'],
  ['MO', 'Missouri'], ['MT', 'Montana'], ['NE', 'Nebraska'], ['NV', 'Nevada'],
  ['NH', 'New Hampshire'], ['NJ', 'New Jersey'], ['NM', 'New Mexico'], ['NY', 'New York'],
  ['NC', 'North Carolina'], ['ND', 'North Dakota'], ['OH', 'Ohio'], ['OK', 'Oklahoma'],
  ['OR', 'Oregon'], ['PA', 'Pennsylvania'], ['RI', 'Rhode Island'], ['SC', 'South Carolina'],
  ['SD', 'South Dakota'], ['TN', 'Tennessee'], ['TX', 'Texas'], ['UT', 'Utah'],
  ['VT', 'Vermont'], ['VA', 'Virginia'], ['WA', 'Washington'], ['WV', 'West Virginia'],
  ['WI', 'Wisconsin'], ['WY', 'Wyoming'],
])

export const DEPOSITOR_STATUSES: readonly Option<string | null>[] = [
  { value: null, label: 'Not set — leave line 16 blank' },
  { value: 'under_2500', label: 'Line 12 under $2,500 — no deposit schedule' },
  { value: 'monthly', label: 'Monthly schedule depositor' },
  { value: 'semiweekly', label: 'Semiweekly schedule depositor (Schedule B)' },
]

export const PAYMENT_TERMS: readonly Option<number>[] = [0, 7, 15, 30, 45, 60, 90].map((days) => ({
  value: days,
  label: days === 0 ? 'Due on Receipt' : `Net ${days}`,
}))

export const CURRENCIES: readonly Option[] = [
  ['USD', 'US Dollar'], ['EUR', 'Euro'], ['GBP', 'British Pound'], ['CAD', 'Canadian Dollar'], ['AUD', 'Australian Dollar'],
].map(([value, name]) => ({ value, label: `${value} - ${name}` }))

export const MONTHS: readonly Option<number>[] = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
].map((label, i) => ({ value: i + 1, label }))

export const LATE_FEE_TYPES: readonly Option[] = options([['percent', 'Percentage of Balance'], ['flat', 'Flat Amount']])

/**
 * The paragraphs to confirm before the entity type changes from `from` to `to`: a change into or
 * out of "nonprofit" renames reports; any other change asks nothing.
 */
export function entityTypeWarning(from: string | null, to: string): string[] | null {
  if (from === null || from === to) return null
  if (to === 'nonprofit') {
    return [
      'Your reports will be renamed to non-profit wording: Balance Sheet becomes Statement of Financial Position, Profit & Loss becomes Statement of Activities, Net Income becomes Change in Net Assets, and customers are called donors.',
      'Reports you have already printed keep their old titles, so a copy handed out before today will not match one produced now. Nothing about the figures changes.',
    ]
  }
  if (from === 'nonprofit') {
    return [
      'Your reports will go back to ordinary business wording: Statement of Financial Position becomes Balance Sheet again, and donors are called customers.',
      'Reports you have already printed keep the non-profit titles, so they will no longer match what the software produces. Nothing about the figures changes.',
    ]
  }
  return null
}

/** The confirmation text: the question, an empty line, and the paragraphs apart by empty lines. */
export function entityTypeQuestion(paragraphs: string[]): string {
  return ['Change the entity type?', ...paragraphs].join('\n\n')
}

/** "Your next invoice will be INV-1000. …": the prefix (nothing when empty) then the number. */
export function nextNumberLine(kind: 'invoice' | 'estimate', prefix: unknown, next: unknown): string {
  const p = typeof prefix === 'string' ? prefix : ''
  const n = next === null || next === undefined ? '' : String(next)
  return `Your next ${kind} will be ${p}${n}. This counter advances by one each time an ${kind} is created.`
}

/** The reminder schedule as the reminders form explains it. */
export function reminderSchedule(daysBefore: unknown, daysAfter: unknown): string[] {
  const lines: string[] = []
  const before = Number(daysBefore)
  if (Number.isFinite(before) && before > 0) lines.push(`${before} day(s) before the due date`)
  const after = typeof daysAfter === 'string' ? daysAfter : ''
  for (const entry of after.split(',')) {
    const trimmed = entry.trim()
    if (trimmed !== '') lines.push(`${trimmed} day(s) after the due date`)
  }
  return lines
}

/** A result read in part (a list left out) says nothing of that list. */
export function nonprofitChartLines(result: Partial<NonprofitChartResult>): string[] {
  const parts: [string, readonly string[] | undefined][] = [
    ['Renamed: ', result.renamed],
    ['Added: ', result.added],
    ['Hidden: ', result.hidden],
    ['Classes added: ', result.classes_added],
    ['Left alone because they have been used: ', result.left_alone],
  ]
  const lines = parts.filter(([, list]) => list && list.length > 0).map(([label, list]) => label + list!.join(', '))
  const changed = [result.renamed, result.added, result.hidden, result.classes_added].some(
    (list) => list && list.length > 0,
  )
  if (!changed) lines.unshift('Nothing to change — your chart is already set up this way.')
  return lines
}
