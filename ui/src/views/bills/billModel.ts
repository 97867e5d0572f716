import { figurePurchase, figurePurchaseLines } from '@/composables/documentLines'
import { roundCents } from '@/lib/format'
import type { Bill, BillLineItem, BillStatus } from './types'

/** Rounds to cents: times 100, to the nearest whole number, divided by 100. */
export function cents(value: number): number {
  return Math.round(value * 100) / 100
}

/** "YYYY-MM-DD" plus whole days, in the calendar (no time zone enters). */
export function addDays(date: string, days: number): string {
  const [y, m, d] = date.split('-').map(Number)
  const t = new Date(Date.UTC(y ?? 1970, (m ?? 1) - 1, d ?? 1))
  t.setUTCDate(t.getUTCDate() + days)
  return t.toISOString().slice(0, 10)
}

export function emptyLine(order = 0): BillLineItem {
  return { account_id: 0, description: '', quantity: 1, unit_price: 0, line_total: 0, line_order: order }
}

/**
 * A bill's lines as a copy of the bill or a recurring template of it takes them: what each line
 * books, numbered afresh, without the ids and names of the bill they came from.
 */
export function copiedLines(lines: readonly BillLineItem[]): BillLineItem[] {
  return lines.map((l, i) => ({
    account_id: l.account_id,
    description: l.description,
    quantity: l.quantity,
    unit_price: l.unit_price,
    line_total: l.line_total,
    line_order: i,
    class_id: l.class_id ?? null,
    location_id: l.location_id ?? null,
    product_id: l.product_id ?? null,
  }))
}

/** A new bill dated `today` (the local date), due 30 days later. */
export function newBill(today: string, vendorId = 0): Bill {
  return {
    bill_number: '',
    vendor_id: vendorId,
    bill_date: today,
    due_date: addDays(today, 30),
    status: 'unpaid',
    subtotal: 0,
    tax_amount: 0,
    total: 0,
    amount_paid: 0,
    balance_due: 0,
    reference_number: '',
    notes: '',
    currency_code: 'USD',
    exchange_rate: 1,
    line_items: [emptyLine()],
  }
}

/** Each line's total from its quantity and price, then the bill's subtotal, total and balance, each to cents. */
export function recomputeBill(bill: Bill): void {
  figurePurchaseLines(bill, cents)
}

export function recomputeTotals(bill: Bill): void {
  figurePurchase(bill, cents)
}

/**
 * The lines worth sending: those with an account and a description, numbered from 0, and the
 * totals recomputed from them, so what is shown is what gets recorded.
 */
export function linesToSave(bill: Bill): Bill {
  const lines = bill.line_items
    .filter((l) => l.account_id && l.description.trim() !== '')
    .map((l, i) => ({ ...l, line_order: i }))
  const out: Bill = { ...bill, line_items: lines }
  recomputeTotals(out)
  return out
}

export function statusLabel(status: string): string {
  return status ? status.charAt(0).toUpperCase() + status.slice(1) : status
}

export function statusClass(status: BillStatus | string): string {
  switch (status) {
    case 'unpaid':
      return 'badge-warning'
    case 'partial':
      return 'badge-info'
    case 'paid':
      return 'badge-success'
    default:
      return ''
  }
}

/** The four figures of the bills screen, from the rows it lists, in the company's currency. */
export function billFigures(
  rows: { status: string; due_date: string; bill_date: string; total: number; balance_due: number; exchange_rate?: number }[],
  today: string,
): { unpaid: number; dueThisWeek: number; overdue: number; paidThisMonth: number } {
  const weekEnd = addDays(today, 7)
  const monthStart = `${today.slice(0, 8)}01`
  let unpaid = 0
  let dueThisWeek = 0
  let overdue = 0
  let paidThisMonth = 0
  for (const r of rows) {
    // A bill in another currency counts at its own rate, as payables hold it.
    const home = (amount: number) => roundCents(amount * (r.exchange_rate || 1))
    const open = r.status !== 'paid' && r.status !== 'void'
    if (open) {
      const owed = home(r.balance_due)
      unpaid += owed
      if (r.due_date >= today && r.due_date <= weekEnd) dueThisWeek += owed
      if (r.due_date < today) overdue += owed
    }
    if (r.status === 'paid' && r.bill_date >= monthStart) paidThisMonth += home(r.total)
  }
  return { unpaid: cents(unpaid), dueThisWeek: cents(dueThisWeek), overdue: cents(overdue), paidThisMonth: cents(paidThisMonth) }
}

/** "s" unless the count is 1. */
export function plural(n: number): string {
  return n === 1 ? '' : 's'
}
