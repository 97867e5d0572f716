/** What the dashboard reads from the core, and the pure rules of how it draws it. */
import type { ReportResult, SavedReport } from '@/stores/customReports'
import type { ChartData, MonthFigures } from '@/types/dashboard'
import type { AgingBuckets, CashFlowPeriod, DashboardData, DashboardStats, RecentActivity } from '@/generated/commands'
export type { ChartData, MonthFigures } from '@/types/dashboard'
export type { AgingBuckets, CashFlowPeriod, DashboardData, DashboardStats, RecentActivity } from '@/generated/commands'

// A pinned report is a saved custom report and its run, as the report builder has them.
export type { ReportColumn, ReportResult, SavedReport } from '@/stores/customReports'
export interface PinnedReport {
  report: SavedReport
  result: ReportResult
}

export const ZERO_STATS: DashboardStats = {
  total_revenue: 0,
  total_expenses: 0,
  net_income: 0,
  accounts_receivable: 0,
  accounts_payable: 0,
  overdue_receivables: 0,
  overdue_payables: 0,
  total_customers: 0,
  total_vendors: 0,
  active_invoices: 0,
  unpaid_bills: 0,
}

/** How many rows of a pinned report the dashboard shows. */
export const PINNED_ROW_LIMIT = 6

/**
 * Money in a few characters for a chart: "$1.5M", "$12.3K", "$840". The bar chart picks the unit
 * by the amount's size (so -2,500 is "$-2.5K"); the aging totals by the amount itself, so a
 * negative total is never shortened.
 */
export function compactMoney(value: number, by: 'magnitude' | 'value' = 'magnitude'): string {
  const n = Number.isFinite(value) ? value : 0
  const size = by === 'magnitude' ? Math.abs(n) : n
  if (size >= 1_000_000) return `$${(n / 1_000_000).toFixed(1)}M`
  if (size >= 1_000) return `$${(n / 1_000).toFixed(1)}K`
  // "-0" would read as a loss of nothing.
  const whole = n.toFixed(0)
  return `$${whole === '-0' ? '0' : whole}`
}

export interface Bar {
  label: string
  value: number
  color?: string
}
export interface DrawnBar extends Bar {
  x: number
  width: number
  height: number
  fill: string
}

export const BAR_BASE = 160
export const GREEN = '#10b981'
export const RED = '#ef4444'

/** Where each bar stands in the 400 × 200 view box, its height scaled to the largest bar. */
export function layBars(bars: readonly Bar[], chartHeight = 200): DrawnBar[] {
  if (bars.length === 0) return []
  const width = Math.min(60, Math.max(20, 300 / bars.length))
  const max = Math.max(1, ...bars.map((b) => Math.abs(b.value)))
  return bars.map((b, i) => ({
    ...b,
    x: 50 + i * (width + 10),
    width,
    height: (Math.abs(b.value) / max) * (chartHeight - 40),
    fill: b.color ?? (b.value >= 0 ? GREEN : RED),
  }))
}

export const AGING_SEGMENTS = [
  { key: 'current', label: 'Current', color: '#10b981' },
  { key: 'days_1_30', label: '1-30', color: '#3b82f6' },
  { key: 'days_31_60', label: '31-60', color: '#f59e0b' },
  { key: 'days_61_90', label: '61-90', color: '#f97316' },
  { key: 'over_90', label: '90+', color: '#ef4444' },
] as const

/** The five buckets with their share of the sum in percent (0 each when the sum is not above 0). */
export function agingShares(aging: Partial<AgingBuckets> | null | undefined) {
  const amounts = AGING_SEGMENTS.map((s) => {
    const v = Number(aging?.[s.key] ?? 0)
    return Number.isFinite(v) ? v : 0
  })
  const sum = amounts.reduce((a, b) => a + b, 0)
  return {
    sum,
    segments: AGING_SEGMENTS.map((s, i) => ({
      ...s,
      amount: amounts[i],
      percent: sum > 0 ? (amounts[i] / sum) * 100 : 0,
    })),
  }
}

const NUMBER_KINDS = new Set(['number', 'currency', 'integer'])
const grouped = new Intl.NumberFormat('en-US', { maximumFractionDigits: 2 })

export function isNumericKind(kind: string): boolean {
  return NUMBER_KINDS.has(kind)
}

/** A pinned report's cell as text: "—" for nothing, money in a currency column, grouped numbers. */
export function pinnedCell(value: unknown, kind: string, money: (n: number) => string): string {
  if (value === undefined || value === null || value === '') return '—'
  if (typeof value === 'number') {
    if (kind === 'currency') return money(value)
    if (kind === 'number') return grouped.format(value)
  }
  return String(value)
}
