/** The money-in screens' shared records and the arithmetic the page does before it asks the core. */
import { roundCents } from '@/lib/format'
import type {
  PayableInvoice as PayableInvoiceRecord,
  UndepositedItem as UndepositedItemRecord,
} from '@/generated/commands'
import type { Owned } from '@/lib/invoke'

export type PayableInvoice = Owned<PayableInvoiceRecord>

export type UndepositedItem = Owned<UndepositedItemRecord>

export interface DepositRow {
  id: number
  deposit_number: string
  bank_account_id: number
  bank_account_name: string | null
  deposit_date: string
  memo: string | null
  total: number
  item_count: number
  fee_total: number
}

/** Rounded to cents by the core's rule (half away from zero); not a number counts as 0. */
export const cents = (v: number): number => (Number.isFinite(v) ? roundCents(v) : 0)

/**
 * Spreads an amount received over the invoices in the order given, each taking at most its
 * balance; invoices in another currency take nothing.
 */
export function spreadOldestFirst(amount: number, invoices: PayableInvoice[]): Record<number, number> {
  let left = cents(amount)
  const out: Record<number, number> = {}
  for (const inv of invoices) {
    const take = inv.foreign_currency ? 0 : Math.max(0, Math.min(left, inv.balance_due))
    out[inv.id] = cents(take)
    left = cents(left - take)
  }
  return out
}

/** The methods the forms offer, stored word and the word shown. */
export const PAYMENT_METHODS: { value: string; label: string }[] = [
  { value: 'check', label: 'Check' },
  { value: 'cash', label: 'Cash' },
  { value: 'credit_card', label: 'Card' },
  { value: 'bank_transfer', label: 'Transfer' },
  { value: 'other', label: 'Other' },
]

/** The page's word for a stored payment method; nothing when there is none. */
export function methodWord(method: string | null | undefined): string {
  switch (method ?? '') {
    case '':
      return ''
    case 'check':
      return 'Check'
    case 'cash':
      return 'Cash'
    case 'credit_card':
      return 'Card'
    case 'bank_transfer':
      return 'Transfer'
    default:
      return method!
  }
}

/** Where a sales receipt's money is: first match wins. */
export function receiptWhere(r: {
  voided_at?: string | null
  bank_account_name?: string | null
  deposit_number?: string | null
}): string {
  if (r.voided_at) return 'Voided'
  if (r.bank_account_name) return r.bank_account_name
  if (r.deposit_number) return r.deposit_number
  return 'Waiting for deposit'
}

/** The fee total counts only rows above zero; the net is what reaches the bank. */
export function depositFigures(
  selected: number[],
  fees: { amount: number | null }[],
): { gross: number; fees: number; net: number } {
  const gross = cents(selected.reduce((s, a) => s + a, 0))
  const feeTotal = cents(fees.reduce((s, f) => s + (typeof f.amount === 'number' && f.amount > 0 ? f.amount : 0), 0))
  return { gross, fees: feeTotal, net: cents(gross - feeTotal) }
}
