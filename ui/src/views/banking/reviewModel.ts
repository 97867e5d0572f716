import { localDate, toIsoDate } from '@/lib/dates'
import type { BankAccount, LedgerAccount } from './bankingModel'
import type { BankLine } from '@/types/banking'
export type { BankLine } from '@/types/banking'

export interface Party {
  id: number
  display_name?: string
  company_name?: string
  name?: string
}

/** How a customer or vendor is named in a choice; one with no name at all, by its id. */
export function partyName(p: Party): string {
  return p.display_name || p.company_name || p.name || `#${p.id}`
}

/**
 * The options of a choice among records: first the one that chooses none (`none`: "None",
 * "Choose"), then each record by `name` (its own name by default).
 */
export function choiceOptions<R extends { id: number; name?: string }>(
  none: string,
  rows: readonly R[],
  name: (row: R) => string = (row) => row.name ?? '',
): { value: number | null; label: string }[] {
  return [{ value: null, label: none }, ...rows.map((row) => ({ value: row.id, label: name(row) }))]
}

/** What the categorize dialog offers, loaded once per screen. */
export interface Choices {
  accounts: LedgerAccount[]
  customers: Party[]
  vendors: Party[]
  bankAccounts: BankAccount[]
  classes: { id: number; name: string }[]
  locations: { id: number; name: string }[]
}

export type PeriodButton = 'this-month' | 'last-month' | 'this-quarter' | 'last-quarter' | 'this-year' | 'last-year' | 'all'

/** Calendar periods of the machine's date; "all" clears both dates. */
export function periodDates(which: PeriodButton, now = new Date()): { from: string; to: string } {
  const y = now.getFullYear()
  const m = now.getMonth() + 1
  const q = Math.floor((m - 1) / 3) * 3 + 1
  const range = (y1: number, m1: number, y2: number, m2: number) => ({
    from: toIsoDate(localDate(y1, m1, 1)),
    to: toIsoDate(localDate(y2, m2 + 1, 0)),
  })
  switch (which) {
    case 'this-month':
      return range(y, m, y, m)
    case 'last-month':
      return m === 1 ? range(y - 1, 12, y - 1, 12) : range(y, m - 1, y, m - 1)
    case 'this-quarter':
      return range(y, q, y, q + 2)
    case 'last-quarter':
      return q === 1 ? range(y - 1, 10, y - 1, 12) : range(y, q - 3, y, q - 1)
    case 'this-year':
      return range(y, 1, y, 12)
    case 'last-year':
      return range(y - 1, 1, y - 1, 12)
    case 'all':
      return { from: '', to: '' }
  }
}

/** The match score as the candidates show it, and how strong it is. */
export function scoreText(score: number): { text: string; level: 'high' | 'medium' | 'low' } {
  return { text: `${Math.round(score * 100)}% match`, level: score >= 0.8 ? 'high' : score >= 0.5 ? 'medium' : 'low' }
}

/** The query of the journal-entry form opened from a bank line; every value as text. */
export function newEntryQuery(line: BankLine, account: BankAccount): Record<string, string> {
  return {
    bank_transaction_id: String(line.id),
    date: line.transaction_date,
    description: line.description,
    amount: String(Math.abs(line.amount)),
    account_id: String(account.ledger_account_id),
    is_debit: line.amount > 0 ? 'true' : 'false',
  }
}
