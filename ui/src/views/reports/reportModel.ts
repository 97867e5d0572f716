/**
 * What the report screens share beyond the reply's own figures: the preset periods, how a period
 * or a day is written in a heading, and the notes a statement carries.
 */
import { localDate, todayIso, toIsoDate } from '@/lib/dates'
import { fiscalYearRange } from '@/composables/useFiscalYear'
import { formatLongDate } from '@/lib/format'
import type { ReportLine } from '@/generated/commands'
export type { ReportLine } from '@/generated/commands'

export type { ReportBasis } from '@/composables/useDefaultBasis'

export interface Period {
  start: string
  end: string
}

function today(): Date {
  return new Date()
}

export function firstOfMonth(now = today()): string {
  return toIsoDate(localDate(now.getFullYear(), now.getMonth() + 1, 1))
}

export function firstOfYear(now = today()): string {
  return toIsoDate(localDate(now.getFullYear(), 1, 1))
}

function quarterStartMonth(now: Date): number {
  return Math.floor(now.getMonth() / 3) * 3 + 1
}

/** The period presets: each ends today except the whole last fiscal year. */
export function presetPeriod(preset: 'month' | 'quarter' | 'year' | 'last-year', fiscalStartMonth: unknown): Period {
  const now = today()
  const end = todayIso()
  switch (preset) {
    case 'month':
      return { start: firstOfMonth(now), end }
    case 'quarter':
      return { start: toIsoDate(localDate(now.getFullYear(), quarterStartMonth(now), 1)), end }
    case 'year':
      return { start: fiscalYearRange(now, fiscalStartMonth).start, end }
    case 'last-year':
      return fiscalYearRange(now, fiscalStartMonth, 1)
  }
}

/** The as-of presets: today, or the last day of this month, calendar quarter or calendar year. */
/** The dates an as-of report offers to jump to. */
export type AsOfPreset = 'today' | 'month' | 'quarter' | 'year'

export function presetAsOf(preset: AsOfPreset): string {
  const now = today()
  const y = now.getFullYear()
  switch (preset) {
    case 'today':
      return todayIso()
    case 'month':
      return toIsoDate(localDate(y, now.getMonth() + 2, 0))
    case 'quarter':
      return toIsoDate(localDate(y, quarterStartMonth(now) + 3, 0))
    case 'year':
      return toIsoDate(localDate(y, 12, 31))
  }
}

export function longDate(text: string): string {
  return formatLongDate(text)
}

export function periodText(start: string, end: string): string {
  return `${longDate(start)} - ${longDate(end)}`
}

export function basisText(basis: string | null | undefined): string {
  return basis === 'cash' ? 'Cash basis' : 'Accrual basis'
}

/** The cash-basis note on documents whose payment had no date of its own, or '' when there are none. */
export function undatedSettlementNote(count: number): string {
  if (!(count > 0)) return ''
  const one = count === 1
  return (
    `Note: ${count} paid ${one ? 'document' : 'documents'} in this period had no recorded payment date ` +
    `(e.g. imported history) and ${one ? 'was' : 'were'} recognized on ${one ? 'its' : 'their'} document date ` +
    'instead. Payments recorded in the app are dated exactly. '
  )
}

/** The balance sheet's banner: balanced while the two sides differ by less than a cent. */
export function balanceBanner(totalAssets: number, liabilitiesAndEquity: number): { balanced: boolean; difference: number } {
  const difference = totalAssets - liabilitiesAndEquity
  return { balanced: Math.abs(difference) < 0.01, difference }
}

export const LOAD_FAILED = 'Failed to generate report. Please try again.'
