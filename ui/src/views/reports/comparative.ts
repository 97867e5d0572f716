/** The comparative report as the screen lays it out: columns, optional change or total columns, and rows. */
import type { ComparativeColumn, ComparativeLine, ComparativeReport, ComparativeSection } from '@/generated/commands'
export type { ComparativeColumn, ComparativeLine, ComparativeReport, ComparativeSection } from '@/generated/commands'

export type ComparativeKind = 'profit-loss' | 'balance-sheet'
export type ComparativeMode = 'months' | 'quarters' | 'prior_year' | 'prior_period'

export interface LaidRow {
  label: string
  /** One text per shown column after the account column: figures, then change and % or total. */
  values: (number | string | null)[]
  kind: 'heading' | 'line' | 'total'
}

export interface Layout {
  headers: string[]
  rows: LaidRow[]
}

// Halves away from zero, as the core rounds.
const cents = (n: number) => (Math.sign(n) * Math.round(Math.abs(n) * 100 + 1e-9)) / 100 || 0

export const modeHeading: Record<ComparativeMode, string> = {
  months: 'by month',
  quarters: 'by quarter',
  prior_year: 'against last year',
  prior_period: 'against the period before',
}

export function layOut(report: ComparativeReport, kind: ComparativeKind, mode: ComparativeMode): Layout {
  const n = report.columns.length
  const change = n === 2 && (kind === 'balance-sheet' || mode.startsWith('prior'))
  const total = !change && kind === 'profit-loss' && n > 1
  const headers = ['Account', ...report.columns.map((c) => c.label), ...(change ? ['Change', '%'] : total ? ['Total'] : [])]

  const extra = (values: readonly number[]): (number | string | null)[] => {
    if (change) {
      const diff = cents(values[0]! - values[1]!)
      const base = values[1]!
      const pct = Math.abs(base) < 0.005 ? '' : `${((diff / Math.abs(base)) * 100).toFixed(1)}%`
      return [diff, pct]
    }
    if (total) return [cents(values.reduce((a, b) => a + b, 0))]
    return []
  }
  const rows: LaidRow[] = []
  const section = (key: string, totalLabel: string, keepEmpty = false): boolean => {
    const s = report.sections.find((x) => x.key === key)
    if (!s || (!s.lines.length && !keepEmpty)) return false
    rows.push({ label: s.title, values: [], kind: 'heading' })
    for (const line of s.lines) {
      const label = [line.account_number, line.account_name].filter((p) => p).join(' ')
      rows.push({ label, values: [...line.values, ...extra(line.values)], kind: 'line' })
    }
    rows.push({ label: totalLabel, values: [...s.totals, ...extra(s.totals)], kind: 'total' })
    return true
  }
  const subtotal = (key: string, label: string) => {
    const values = report.subtotals[key] ?? new Array<number>(n).fill(0)
    rows.push({ label, values: [...values, ...extra(values)], kind: 'total' })
  }

  if (kind === 'profit-loss') {
    section('income', 'Total Income', true)
    if (section('cogs', 'Total Cost of Goods Sold')) subtotal('gross_profit', 'Gross Profit')
    section('expenses', 'Total Expenses')
    subtotal('net_operating_income', 'Net Operating Income')
    section('other_income', 'Total Other Income')
    subtotal('net_income', 'Net Income')
  } else {
    section('assets', 'Total Assets')
    section('liabilities', 'Total Liabilities')
    section('equity', 'Total Equity')
    subtotal('liabilities_and_equity', 'Total Liabilities and Equity')
  }
  return { headers, rows }
}
