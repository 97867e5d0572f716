import { describe, expect, it } from 'vitest'
import { currencySign, formatCurrency, formatDateTime, formatLongDate, formatQty, formatShortDate } from './format'

describe('formatCurrency', () => {
  it.each([
    [-1234.5, '-$1,234.50'],
    [0, '$0.00'],
    [1234567.891, '$1,234,567.89'],
    [1.005, '$1.01'],
    [-1.005, '-$1.01'],
    [-0.004, '$0.00'],
    [0.1 + 0.2, '$0.30'],
    ['12.5', '$12.50'],
    [null, '$0.00'],
    [undefined, '$0.00'],
    [Number.NaN, '$0.00'],
  ])('%j → %s', (amount, text) => {
    expect(formatCurrency(amount as number)).toBe(text)
  })
})

describe('a document in another currency', () => {
  it.each([
    [1000, 'EUR', '€1,000.00', '€'],
    [-12.5, 'gbp', '-£12.50', '£'],
    [99.999, 'CHF', 'CHF\u00a0100.00', 'CHF'],
    [5, 'USD', '$5.00', '$'],
    [5, '', '$5.00', '$'],
    [5, 'NOT A CODE', 'NOT A CODE 5.00', 'NOT A CODE'],
  ])('%j in %j → %s, its sign %s', (amount, code, text, sign) => {
    expect(formatCurrency(amount, code)).toBe(text)
    expect(currencySign(code)).toBe(sign)
  })
})

describe('formatQty', () => {
  it.each([
    [2.123456, '2.1235'],
    [1234.5, '1,234.5'],
    [3, '3'],
    [-0.00001, '0'],
    [null, ''],
    [undefined, ''],
  ])('%j → %j', (qty, text) => {
    expect(formatQty(qty)).toBe(text)
  })
})

describe('dates', () => {
  it('formats long dates in US English', () => {
    expect(formatLongDate('2024-03-05')).toBe('March 5, 2024')
    expect(formatLongDate('')).toBe('')
    expect(formatLongDate('2024-03-05', { month: 'short', day: 'numeric' })).toBe('Mar 5')
  })

  it.each([
    ['2025-01-05', undefined, 'Jan 5, 2025'],
    ['2024-12-31 23:59:59', undefined, 'Dec 31, 2024'],
    ['', undefined, ''],
    [null, '—', '—'],
    [undefined, '—', '—'],
  ])('writes the day %j short (none: %j) as %j', (text, none, shown) => {
    expect(formatShortDate(text, none)).toBe(shown)
  })

  it.each([
    ['2024-01-05 15:07:09', 'UTC', 'Jan 5, 2024, 03:07 PM'],
    ['2024-01-05 15:07:09', 'America/New_York', 'Jan 5, 2024, 10:07 AM'],
    ['2024-07-01 02:00:00', 'America/Los_Angeles', 'Jun 30, 2024, 07:00 PM'],
    [null, 'UTC', '—'],
    ['', 'UTC', '—'],
    ['yesterday', 'UTC', 'yesterday'],
  ])('shows the stored UTC time %s in %s as %s', (text, zone, shown) => {
    expect(formatDateTime(text, zone)).toBe(shown)
  })
})
