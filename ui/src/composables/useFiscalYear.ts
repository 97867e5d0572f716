import { readonly, ref } from 'vue'
import { settingsCommands } from '@/stores/settings'

/** A range of local calendar dates, both ends written "YYYY-MM-DD". */
export interface DateRange {
  start: string
  end: string
}

/** The start month as a usable month: rounded, 0 or not a number counting as 1, held to 1–12. */
export function normalizeStartMonth(month: unknown): number {
  const n = typeof month === 'number' ? Math.round(month) : Number.NaN
  if (!Number.isFinite(n) || n === 0) return 1
  return Math.min(12, Math.max(1, n))
}

function pad(n: number): string {
  return String(n).padStart(2, '0')
}

function ymd(year: number, month: number, day: number): string {
  return `${String(year).padStart(4, '0')}-${pad(month)}-${pad(day)}`
}

/** Year and month (1–12) of a Date in the local calendar, or of a "YYYY-MM-DD" text. */
function yearAndMonth(date: Date | string): [number, number] {
  if (typeof date === 'string') {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date)
    if (m) return [Number(m[1]), Number(m[2])]
    date = new Date(date)
  }
  return [date.getFullYear(), date.getMonth() + 1]
}

/** The calendar year in which the fiscal year holding `date` begins, `yearsBack` years earlier. */
export function fiscalYearStartYear(date: Date | string, startMonth: unknown, yearsBack = 0): number {
  const m = normalizeStartMonth(startMonth)
  const [year, month] = yearAndMonth(date)
  return (month >= m ? year : year - 1) - yearsBack
}

/** The fiscal year holding `date` (or the one `yearsBack` years before it). */
export function fiscalYearRange(date: Date | string, startMonth: unknown, yearsBack = 0): DateRange {
  const m = normalizeStartMonth(startMonth)
  const y = fiscalYearStartYear(date, m, yearsBack)
  // The day before the first of month m in year y + 1: day 0 of that month in the local calendar.
  const last = new Date(y + 1, m - 1, 0)
  return {
    start: ymd(y, m, 1),
    end: ymd(last.getFullYear(), last.getMonth() + 1, last.getDate()),
  }
}

/** A fiscal year is named by the calendar year in which it ends. */
export function fiscalYearName(date: Date | string, startMonth: unknown): number {
  const m = normalizeStartMonth(startMonth)
  const y = fiscalYearStartYear(date, m)
  return m > 1 ? y + 1 : y
}

// One reading for every user in this run of the page. A failed reading lets the next use try
// again; a successful one is not repeated.
const startMonth = ref(1)
let loaded = false
let pending: Promise<void> | null = null

function load(): Promise<void> {
  if (loaded) return Promise.resolve()
  if (pending) return pending
  pending = settingsCommands
    .companySettings()
    .then(
      (settings) => {
        startMonth.value = normalizeStartMonth(settings?.fiscal_year_start_month)
        loaded = true
      },
      () => {
        // The month stays as it was.
      },
    )
    .finally(() => {
      pending = null
    })
  return pending
}

export function useFiscalYear() {
  const ready = load()
  return {
    startMonth: readonly(startMonth),
    ready,
    range: (date: Date | string = new Date(), yearsBack = 0) =>
      fiscalYearRange(date, startMonth.value, yearsBack),
  }
}
