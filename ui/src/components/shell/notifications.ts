/** What the header's bell counts: overdue invoices and bills, and receipts waiting for review. */
import { parseIsoDate, toIsoDate } from '@/lib/dates'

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
}

export const NOTIFICATION_INTERVAL_MS = 300_000
/** Rows per section before "View all". */
export const SECTION_LIMIT = 5

const DAY_MS = 86_400_000

/**
 * Today's local date as "YYYY-MM-DD": the core marks an invoice overdue by the local date, so a
 * bill due today is not overdue this evening anywhere west of UTC.
 */
export function localToday(now: Date = new Date()): string {
  return toIsoDate(now)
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

/** Whole calendar days from the due date to today's local date, as the rows show them. */
export function dueText(dueDate: unknown, now: Date = new Date()): string {
  if (typeof dueDate !== 'string' || !/^\d{4}-\d{2}-\d{2}/.test(dueDate)) return ''
  const due = parseIsoDate(dueDate)
  if (Number.isNaN(due.getTime())) return ''
  // Rounded: a day across a daylight-saving change is 23 or 25 hours long.
  const days = Math.round((parseIsoDate(toIsoDate(now)).getTime() - due.getTime()) / DAY_MS)
  if (days <= 0) return 'Due today'
  return days === 1 ? '1 day overdue' : `${days} days overdue`
}

export function receiptsText(count: number): string {
  return `${count} pending ${count === 1 ? 'receipt' : 'receipts'}`
}

export function titleLine(number: string | null | undefined, party: string | null | undefined): string {
  return [number ?? '', party ?? ''].filter((part) => part !== '').join(' - ')
}

/** One section of overdue records in the panel: its first rows, and the list "View all" opens. */
export interface OverdueSection {
  testid: string
  title: string
  /** The list of them all; a row opens its record below it. */
  path: string
  /** What "View all" names them. */
  noun: string
  total: number
  rows: { id: number; title: string; amount: number; due: string | null }[]
}

/** A kind's overdue records as the panel lists them, named from the kind ("Invoices"). */
function overdueSection<T extends { id: number; balance_due: number; due_date: string | null }>(
  kind: 'Invoices' | 'Bills',
  all: readonly T[],
  title: (record: T) => string,
): OverdueSection {
  const noun = kind.toLowerCase()
  return {
    testid: `overdue-${noun}`,
    title: `Overdue ${kind}`,
    path: `/${noun}`,
    noun,
    total: all.length,
    rows: all.slice(0, SECTION_LIMIT).map((r) => ({ id: r.id, title: title(r), amount: r.balance_due, due: r.due_date })),
  }
}

/** The overdue invoices, then the overdue bills: a section for each kind that has any. */
export function overdueSections(invoices: readonly OverdueInvoice[], bills: readonly BillSummary[]): OverdueSection[] {
  return [
    overdueSection('Invoices', invoices, (i) => titleLine(i.invoice_number, i.customer_name)),
    overdueSection('Bills', bills, (b) => titleLine(b.bill_number, b.vendor_name)),
  ].filter((s) => s.total > 0)
}
