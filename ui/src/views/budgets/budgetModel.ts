import { formatLongDate, formatShortDate } from '@/lib/format'
import type { BudgetItem, BudgetVsActual, BudgetVsActualLine } from './types'

export const BUDGET_TYPES = [
  { value: 'annual', label: 'Annual' },
  { value: 'quarterly', label: 'Quarterly' },
  { value: 'monthly', label: 'Monthly' },
  { value: 'project', label: 'Project' },
] as const

export const BUDGET_STATUSES = [
  { value: 'draft', label: 'Draft' },
  { value: 'active', label: 'Active' },
  { value: 'closed', label: 'Closed' },
] as const

/** "annual" → "Annual". */
export function capitalize(word: string | null | undefined): string {
  const w = word ?? ''
  return w ? w.charAt(0).toUpperCase() + w.slice(1) : w
}

/** The badge class of a status: grey for draft and any unknown word, green active, blue closed. */
export function statusBadge(status: string): string {
  if (status === 'active') return 'badge-success'
  if (status === 'closed') return 'badge-info'
  return ''
}

/**
 * The years the list filter offers: the stored years with the current and the next year put in
 * when missing, latest first. Without the stored years (their load failed): next, current, previous.
 */
export function yearChoices(stored: number[] | null, currentYear: number): number[] {
  if (stored === null) return [currentYear + 1, currentYear, currentYear - 1]
  const years = new Set(stored)
  years.add(currentYear)
  years.add(currentYear + 1)
  return [...years].sort((a, b) => b - a)
}

/** The form's fiscal years: next, current and the two before. */
export function formYears(currentYear: number): number[] {
  return [currentYear + 1, currentYear, currentYear - 1, currentYear - 2]
}

/** The dates a budget type gives a fiscal year; none for a project, which keeps its own. */
export function datesForType(type: string, year: number): { start: string; end: string } | null {
  switch (type) {
    case 'annual':
      return { start: `${year}-01-01`, end: `${year}-12-31` }
    case 'quarterly':
      return { start: `${year}-01-01`, end: `${year}-03-31` }
    case 'monthly':
      return { start: `${year}-01-01`, end: `${year}-01-31` }
    default:
      return null
  }
}

/** "Jan 1 - Dec 31, 2026" */
export function shortPeriod(start: string, end: string): string {
  const first = formatLongDate(start, { month: 'short', day: 'numeric' })
  return `${first} - ${formatShortDate(end)}`
}

/** "January 1, 2026 - December 31, 2026" */
export function longPeriod(start: string, end: string): string {
  return `${formatLongDate(start)} - ${formatLongDate(end)}`
}

/** The share of `of` that `part` is, in percent; 0 when nothing is budgeted. */
export function percentOf(part: number, of: number): number {
  return of > 0 ? (part / of) * 100 : 0
}

/**
 * The colour of a used-share bar. Income should reach its target: green from 100, yellow from 80
 * (for a line; below 100 for a whole income budget), red below. Spending should stay under it:
 * green up to 80, yellow up to 100, red above.
 */
export function barColour(percent: number, income: boolean, wholeBudget = false): 'green' | 'yellow' | 'red' {
  if (income) {
    if (percent >= 100) return 'green'
    if (wholeBudget || percent >= 80) return 'yellow'
    return 'red'
  }
  if (percent <= 80) return 'green'
  if (percent <= 100) return 'yellow'
  return 'red'
}

/** What kinds of lines a budget holds. */
export function budgetKinds(items: readonly Pick<BudgetItem, 'is_income'>[]): { incomeOnly: boolean; mixed: boolean } {
  const income = items.filter((i) => i.is_income).length
  return {
    incomeOnly: items.length > 0 && income === items.length,
    mixed: income > 0 && income < items.length,
  }
}

export interface ReportGroup {
  title: string
  lines: BudgetVsActualLine[]
  budgeted: number
  actual: number
  variance: number
  percent: number
}

const CATEGORY_ORDER = ['asset', 'liability', 'equity', 'revenue', 'expense']

/**
 * The report's lines grouped by category: asset, liability, equity, revenue and expense first
 * (compared without case), then any other category alphabetically; an empty one is "Other".
 * Lines keep the report's order within their group.
 */
export function groupReportLines(lines: readonly BudgetVsActualLine[]): ReportGroup[] {
  const groups = new Map<string, BudgetVsActualLine[]>()
  for (const line of lines) {
    const key = line.account_category || 'Other'
    groups.set(key, [...(groups.get(key) ?? []), line])
  }
  const rank = (key: string) => {
    const i = CATEGORY_ORDER.indexOf(key.toLowerCase())
    return i < 0 ? CATEGORY_ORDER.length : i
  }
  return [...groups.keys()]
    .sort((a, b) => rank(a) - rank(b) || (a < b ? -1 : a > b ? 1 : 0))
    .map((key) => {
      const members = groups.get(key) ?? []
      const budgeted = members.reduce((s, l) => s + l.budgeted_amount, 0)
      const actual = members.reduce((s, l) => s + l.actual_amount, 0)
      const variance = members.reduce((s, l) => s + l.variance, 0)
      return { title: capitalize(key), lines: members, budgeted, actual, variance, percent: percentOf(variance, budgeted) }
    })
}

/** Whether a report holds both income and spending lines. */
export function isMixedReport(report: BudgetVsActual): boolean {
  return report.items.some((l) => l.is_income) && report.items.some((l) => !l.is_income)
}

/** Unfavourable lines, most negative first; favourable ones (variance above 0), largest first, at most five. */
export function varianceAnalysis(lines: readonly BudgetVsActualLine[]): {
  unfavorable: BudgetVsActualLine[]
  favorable: BudgetVsActualLine[]
} {
  const unfavorable = lines.filter((l) => l.is_over_budget).sort((a, b) => a.variance - b.variance)
  const favorable = lines
    .filter((l) => !l.is_over_budget && l.variance > 0)
    .sort((a, b) => b.variance - a.variance)
    .slice(0, 5)
  return { unfavorable, favorable }
}

/** The status word of a report line. */
export function lineStatus(line: BudgetVsActualLine): string {
  if (line.is_income) return line.is_over_budget ? 'Short' : 'Ahead'
  return line.is_over_budget ? 'Over' : 'Under'
}
