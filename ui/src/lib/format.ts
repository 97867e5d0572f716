/**
 * How the page writes money, quantities and dates for a person to read. Every screen formats
 * through here, so a figure or a date reads the same wherever it appears.
 */
import { parseIsoDate } from '@/lib/dates'

/** The company's base currency; every amount on the page is in it. */
export const BASE_CURRENCY = 'USD'

const money = new Intl.NumberFormat('en-US', {
  style: 'currency',
  currency: BASE_CURRENCY,
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
})

const quantity = new Intl.NumberFormat('en-US', { maximumFractionDigits: 4 })

/**
 * Cents rounded half away from zero, by the core's rule (common/money): scaling alone misrounds
 * 1.005 (stored as 1.00499999...), so the scaled value is nudged by a few of its own ulps first.
 * A tiny negative amount is plain zero, never "-$0.00".
 */
export function toCents(amount: number): number {
  const scaled = Math.abs(amount) * 100
  const cents = Math.sign(amount) * Math.round(scaled + scaled * 4 * Number.EPSILON)
  return cents === 0 ? 0 : cents
}

/** An amount rounded to cents by the core's rule; what the books store. */
export function roundCents(amount: number): number {
  return toCents(amount) / 100
}

type MoneyWriter = (amount: number) => string

const moneyIn = new Map<string, MoneyWriter>([[BASE_CURRENCY, (n) => money.format(n)]])
const plainMoney = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })

/** How amounts in a currency are written; a code Intl does not take is written before the figure. */
function moneyWriter(currency: string | undefined): MoneyWriter {
  const code = (currency ?? '').trim().toUpperCase() || BASE_CURRENCY
  let writer = moneyIn.get(code)
  if (!writer) {
    try {
      const format = new Intl.NumberFormat('en-US', {
        style: 'currency',
        currency: code,
        currencyDisplay: 'narrowSymbol',
        minimumFractionDigits: 2,
        maximumFractionDigits: 2,
      })
      writer = (n) => format.format(n)
    } catch {
      writer = (n) => `${code} ${plainMoney.format(n)}`
    }
    moneyIn.set(code, writer)
  }
  return writer
}

/** The sign written before amounts in a currency: "$" for USD, "€" for EUR, the code itself for one Intl does not take. */
export function currencySign(currency?: string): string {
  return moneyWriter(currency)(0).replace(/[\d.,]/g, '').trim()
}

/**
 * -1234.5 → "-$1,234.50". A missing or non-numeric amount shows as $0.00. A document in another
 * currency passes its code: 1234.5 in EUR → "€1,234.50".
 */
export function formatCurrency(amount: number | string | null | undefined, currency?: string): string {
  const write = moneyWriter(currency)
  const n = typeof amount === 'string' ? Number(amount) : amount
  if (n === null || n === undefined || !Number.isFinite(n)) return write(0)
  return write(toCents(n) / 100)
}

/** Up to four decimals with thousands separators; a missing value gives the empty text. */
export function formatQty(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return ''
  const n = quantity.format(value)
  return n === '-0' ? '0' : n
}

const LONG_DATE: Intl.DateTimeFormatOptions = { year: 'numeric', month: 'long', day: 'numeric' }
const SHORT_DATE: Intl.DateTimeFormatOptions = { year: 'numeric', month: 'short', day: 'numeric' }

/** "March 5, 2024" for "2024-03-05"; the empty text stays empty. */
export function formatLongDate(text: string, options: Intl.DateTimeFormatOptions = LONG_DATE): string {
  if (!text) return ''
  return parseIsoDate(text).toLocaleDateString('en-US', options)
}

/**
 * "Jan 5, 2025" for "2025-01-05" (a stored time after the day is ignored), read as a local
 * calendar date so no time zone moves it; `none` when there is no date.
 */
export function formatShortDate(text: string | null | undefined, none = ''): string {
  return text ? formatLongDate(text.slice(0, 10), SHORT_DATE) : none
}

const DATE_TIME: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: 'short',
  day: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
}

/**
 * "Jan 5, 2024, 03:07 PM" in this machine's time for a stored "YYYY-MM-DD HH:MM:SS", which the
 * database writes in UTC. A text that is no such time is shown as it is; none shows "—".
 */
export function formatDateTime(text: string | null | undefined, timeZone?: string): string {
  if (!text) return '—'
  const match = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?/.exec(text)
  if (!match) return text
  const [, y, mo, d, h = '00', mi = '00', s = '00'] = match
  const when = new Date(Date.UTC(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s)))
  if (Number.isNaN(when.getTime())) return text
  return when.toLocaleString('en-US', timeZone ? { ...DATE_TIME, timeZone } : DATE_TIME)
}
