import { cents } from './billModel'
import type { PayableBill, PayBillsRequest } from './types'

export interface PayRow {
  bill: PayableBill
  chosen: boolean
  amount: number | ''
  discount: number | ''
}

export function toRows(bills: PayableBill[]): PayRow[] {
  return bills.map((bill) => ({ bill, chosen: false, amount: 0, discount: 0 }))
}

/** Ticking a row pays its whole balance; unticking clears it. The discount starts at 0 either way. */
export function toggleRow(row: PayRow): void {
  if (row.bill.foreign_currency) return
  row.chosen = !row.chosen
  row.discount = 0
  row.amount = row.chosen ? row.bill.balance_due : 0
}

/** A typed discount lowers the amount to what is left of the balance. */
export function setDiscount(row: PayRow, discount: number | ''): void {
  row.discount = discount
  row.amount = Math.max(0, cents(row.bill.balance_due - (Number(discount) || 0)))
}

export function visibleRows(rows: PayRow[], dueBy: string, vendorId: number | null, showAll: boolean): PayRow[] {
  return rows.filter(
    (r) => (showAll || r.chosen || r.bill.due_date <= dueBy) && (vendorId === null || r.bill.vendor_id === vendorId),
  )
}

export function totalOf(rows: PayRow[]): number {
  return cents(rows.filter((r) => r.chosen).reduce((sum, r) => sum + (Number(r.amount) || 0), 0))
}

export function isPayable(rows: PayRow[]): boolean {
  const chosen = rows.filter((r) => r.chosen)
  if (chosen.length === 0) return false
  const fits = chosen.every((r) => {
    const amount = Number(r.amount) || 0
    const discount = Number(r.discount) || 0
    return amount >= 0 && discount >= 0 && amount + discount <= r.bill.balance_due + 0.005
  })
  return fits && totalOf(rows) > 0
}

export function vendorCount(rows: PayRow[]): number {
  return new Set(rows.filter((r) => r.chosen).map((r) => r.bill.vendor_id)).size
}

/** The request Pay Bills sends for the chosen rows, visible or not. */
export function buildRequest(
  rows: PayRow[],
  form: { payment_date: string; bank_account_id: number | null; payment_method: string; first_check_number: string; memo: string },
): PayBillsRequest {
  const first = form.first_check_number.trim()
  const memo = form.memo.trim()
  return {
    payment_date: form.payment_date,
    bank_account_id: form.bank_account_id,
    payment_method: form.payment_method,
    first_check_number: form.payment_method === 'check' && first !== '' ? first : null,
    memo: memo === '' ? null : memo,
    bills: rows
      .filter((r) => r.chosen)
      .map((r) => ({ bill_id: r.bill.id, amount: Number(r.amount) || 0, discount: Number(r.discount) || 0 })),
  }
}
