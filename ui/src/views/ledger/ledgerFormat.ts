/** Small display rules the ledger's screens share. */
import type { JournalEntry } from './types'

const SOURCE_LABELS: Readonly<Record<string, string>> = {
  invoice: 'Invoice',
  payment: 'Payment',
  payroll: 'Payroll',
  adjustment: 'Adjustment',
}

/** The label of an entry's source; a word without a label of its own is shown as it is. */
export function sourceLabel(sourceType: string): string {
  return Object.hasOwn(SOURCE_LABELS, sourceType) ? SOURCE_LABELS[sourceType] : sourceType
}

/** Entries that the ledger itself made can be edited and reversed; documents correct their own. */
export function isEditableEntry(entry: Pick<JournalEntry, 'source_type'>): boolean {
  const s = entry.source_type
  return !s || s === 'bank_register' || s === 'adjustment'
}

export function entrySums(entry: Pick<JournalEntry, 'lines'>): { debits: number; credits: number } {
  let debits = 0
  let credits = 0
  for (const line of entry.lines ?? []) {
    debits += line.debit_amount ?? 0
    credits += line.credit_amount ?? 0
  }
  return { debits, credits }
}

/** The last day of the month before the one holding `today` ("YYYY-MM-DD"). */
export function endOfLastMonth(today: string): string {
  const [y, m] = today.split('-').map(Number)
  const last = new Date(y, m - 1, 0)
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${String(last.getFullYear()).padStart(4, '0')}-${pad(last.getMonth() + 1)}-${pad(last.getDate())}`
}
