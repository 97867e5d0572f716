/**
 * Dates travel as "YYYY-MM-DD" text in the local calendar. These helpers never go through UTC, so
 * a date never shifts by a day near midnight.
 */

function pad2(n: number): string {
  return String(n).padStart(2, '0')
}

function pad4(n: number): string {
  return String(n).padStart(4, '0')
}

/** Leading numeric parts of a date text; a missing or non-numeric part is undefined. */
function dateParts(text: string | null | undefined): (number | undefined)[] {
  return (text ?? '').split('-').map((p) => (/^\d+$/.test(p.trim()) ? Number(p) : undefined))
}

/** A local date at midnight. Years below 100 stay themselves instead of landing in 19xx. */
export function localDate(year: number, month: number, day: number): Date {
  const d = new Date(2000, 0, 1)
  d.setFullYear(year, month - 1, day)
  d.setHours(0, 0, 0, 0)
  return d
}

/** The local year, month and day of `date` as "YYYY-MM-DD". */
export function toIsoDate(date: Date): string {
  return `${pad4(date.getFullYear())}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`
}

export function todayIso(): string {
  return toIsoDate(new Date())
}

/** The first day of the month after the one in `text`; only its year and month are read. */
export function firstOfNextMonth(text: string): string {
  const [y, m] = dateParts(text)
  const year = y ?? 1970
  const month = m ?? 1
  return month >= 12 ? `${pad4(year + 1)}-01-01` : `${pad4(year)}-${pad2(month + 1)}-01`
}

/** A local date at midnight from the first ten characters of `text`. */
export function parseIsoDate(text: string): Date {
  const [y, m, d] = dateParts((text ?? '').slice(0, 10))
  return localDate(y ?? 1970, m ?? 1, d ?? 1)
}

/** The date `days` calendar days after `iso`, in the local calendar; a text that is no date stays as it is. */
export function addDays(iso: string, days: number): string {
  const d = parseIsoDate(iso)
  if (Number.isNaN(d.getTime())) return iso
  return toIsoDate(localDate(d.getFullYear(), d.getMonth() + 1, d.getDate() + days))
}
