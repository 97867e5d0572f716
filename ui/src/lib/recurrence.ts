/**
 * Schedules of recurring documents on the page (journal entries, bills, invoices): the frequency
 * choices, the schedule text and the next date, computed on the date's own calendar parts exactly
 * as the core moves a schedule on.
 */
import { todayIso } from '@/lib/dates'

export type Frequency = 'weekly' | 'biweekly' | 'monthly' | 'quarterly' | 'yearly'

export interface FrequencyOption {
  value: Frequency
  label: string
  unit: string
}

export const frequencyOptions: readonly FrequencyOption[] = [
  { value: 'weekly', label: 'Weekly', unit: 'week' },
  { value: 'biweekly', label: 'Every two weeks', unit: 'fortnight' },
  { value: 'monthly', label: 'Monthly', unit: 'month' },
  { value: 'quarterly', label: 'Quarterly', unit: 'quarter' },
  { value: 'yearly', label: 'Yearly', unit: 'year' },
]

function optionFor(frequency: string): FrequencyOption {
  return frequencyOptions.find((o) => o.value === frequency) ?? frequencyOptions[2]
}

/** "Every month", "Every 3 months". */
export function describeRecurrence(frequency: string, intervalCount: number): string {
  const { unit } = optionFor(frequency)
  return intervalCount <= 1 ? `Every ${unit}` : `Every ${intervalCount} ${unit}s`
}

const pad2 = (n: number) => String(n).padStart(2, '0')

function isoFromUtc(d: Date): string {
  return `${String(d.getUTCFullYear()).padStart(4, '0')}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`
}

function daysInMonth(year: number, month0: number): number {
  return new Date(Date.UTC(year, month0 + 1, 0)).getUTCDate()
}

function readDate(text: string): { y: number; m0: number; d: number } | null {
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(text.trim())
  if (!m) return null
  const y = Number(m[1])
  const m0 = Number(m[2]) - 1
  const d = Number(m[3])
  if (m0 < 0 || m0 > 11 || d < 1 || d > daysInMonth(y, m0)) return null
  return { y, m0, d }
}

/**
 * The date one schedule step after `date`: 7 or 14 days per interval, or 1, 3 or 12 months per
 * interval, where the last day of a month goes to the last day of the target month and any other
 * day keeps its number, cut to the target month's length. A date that does not read counts from
 * today.
 */
export function nextRecurrenceDate(date: string, frequency: string, intervalCount = 1): string {
  const n = Number.isFinite(intervalCount) && intervalCount > 0 ? Math.trunc(intervalCount) : 1
  const start = readDate(date) ?? readDate(todayIso())!
  const option = optionFor(frequency)
  if (option.value === 'weekly' || option.value === 'biweekly') {
    const days = (option.value === 'weekly' ? 7 : 14) * n
    return isoFromUtc(new Date(Date.UTC(start.y, start.m0, start.d + days)))
  }
  const months = (option.value === 'monthly' ? 1 : option.value === 'quarterly' ? 3 : 12) * n
  const total = start.y * 12 + start.m0 + months
  const y = Math.floor(total / 12)
  const m0 = total - y * 12
  const targetLast = daysInMonth(y, m0)
  const wasLastDay = start.d === daysInMonth(start.y, start.m0)
  const d = wasLastDay ? targetLast : Math.min(start.d, targetLast)
  return `${String(y).padStart(4, '0')}-${pad2(m0 + 1)}-${pad2(d)}`
}

/** What the due tests read of a template. */
export interface Schedule {
  is_active: boolean
  next_run_date: string
  end_date?: string | null
}

/** Past its end: the next date lies after the end date (dates compare as text). */
export function hasEnded(r: Schedule): boolean {
  return !!r.end_date && r.next_run_date > r.end_date
}

/** Active, not ended, and its next date is today or earlier. */
export function isDue(r: Schedule, today: string): boolean {
  return r.is_active && !hasEnded(r) && r.next_run_date <= today
}

export function dueCount(list: readonly Schedule[], today: string): number {
  return list.filter((r) => isDue(r, today)).length
}
