/** The statements screen's figures that do not need the page: the period buttons, which rows show and which count as chosen. */
import { toIsoDate } from '@/lib/dates'
import type { CustomerStatement, StatementCustomer, StatementEmailResult, StatementLine } from '@/generated/commands'
export type { StatementLine } from '@/generated/commands'
export type { CustomerStatement, StatementCustomer, StatementEmailResult } from '@/generated/commands'

export interface Period {
  from: string
  to: string
}

/** The previous calendar month of the local day given. */
export function lastMonth(today: Date): Period {
  const first = new Date(today.getFullYear(), today.getMonth() - 1, 1)
  const last = new Date(today.getFullYear(), today.getMonth(), 0)
  return { from: toIsoDate(first), to: toIsoDate(last) }
}

/** From the first of this month up to today, not the month's end. */
export function thisMonth(today: Date): Period {
  return { from: toIsoDate(new Date(today.getFullYear(), today.getMonth(), 1)), to: toIsoDate(today) }
}

export function visibleRows(rows: StatementCustomer[], focus: number | null, onlyOwing: boolean): StatementCustomer[] {
  return rows.filter(
    (r) => (focus === null || r.customer_id === focus) && (!onlyOwing || r.closing_balance > 0.005),
  )
}

/** A row hidden by the filters never counts, whatever the selection still holds. */
export function chosenRows(visible: StatementCustomer[], selected: ReadonlySet<number>): StatementCustomer[] {
  return visible.filter((r) => selected.has(r.customer_id))
}

export function mailableIds(chosen: StatementCustomer[]): number[] {
  return chosen.filter((r) => r.email).map((r) => r.customer_id)
}

export function suggestedFileName(chosen: StatementCustomer[], to: string): string {
  return chosen.length === 1 ? `Statement-${chosen[0].customer_name}-${to}.pdf` : `Statements-${to}.pdf`
}

export function emailQuestion(n: number, from: string, to: string): string {
  return `Email ${n} statement${n === 1 ? '' : 's'} for ${from} to ${to}?`
}

/** The focus customer of the route's `customer` query, when it is a number. */
export function focusCustomer(query: unknown): number | null {
  const text = Array.isArray(query) ? query[0] : query
  if (typeof text !== 'string' || !/^\d+$/.test(text)) return null
  return Number(text)
}
