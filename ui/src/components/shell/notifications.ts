/** What the header's bell counts: overdue invoices and bills, and receipts waiting for review. */

export interface OverdueInvoice {
  id: number
  invoice_number: string
  customer_name: string | null
  due_date: string
  balance_due: number
  [key: string]: unknown
}

export interface BillSummary {
  id: number
  bill_number: string
  vendor_name: string | null
  status: string
  due_date: string | null
  balance_due: number
  [key: string]: unknown
}

export const NOTIFICATION_INTERVAL_MS = 300_000
/** Rows per section before "View all". */
export const SECTION_LIMIT = 5

const DAY_MS = 86_400_000

/** Today's date in UTC as "YYYY-MM-DD". */
export function utcToday(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10)
}

/** Bills still owed whose due date has passed; one due today is not overdue yet. */
export function overdueBills(bills: readonly BillSummary[], today: string): BillSummary[] {
  return bills.filter(
    (b) =>
      b.status !== 'paid' &&
      b.status !== 'void' &&
      typeof b.due_date === 'string' &&
      b.due_date !== '' &&
      b.due_date < today,
  )
}

export function notificationCount(invoices: number, bills: number, pendingReceipts: number): number {
  return invoices + bills + (pendingReceipts > 0 ? 1 : 0)
}

/** The badge on the bell: nothing at 0, the number up to 9, then "9+". */
export function badgeText(count: number): string {
  if (count <= 0) return ''
  return count > 9 ? '9+' : String(count)
}

/** Whole days from midnight UTC of the due date to now, as the rows show them. */
export function dueText(dueDate: unknown, now: Date = new Date()): string {
  if (typeof dueDate !== 'string') return ''
  const due = Date.parse(dueDate.slice(0, 10))
  if (Number.isNaN(due)) return ''
  const days = Math.floor((now.getTime() - due) / DAY_MS)
  if (days <= 0) return 'Due today'
  return days === 1 ? '1 day overdue' : `${days} days overdue`
}

export function receiptsText(count: number): string {
  return `${count} pending ${count === 1 ? 'receipt' : 'receipts'}`
}

export function titleLine(number: string | null | undefined, party: string | null | undefined): string {
  return [number ?? '', party ?? ''].filter((part) => part !== '').join(' - ')
}
