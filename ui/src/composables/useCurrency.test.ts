import { describe, expect, it } from 'vitest'
import { formatCurrency, formatQty, useCurrency } from './useCurrency'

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

  it('is the same function as useCurrency().format', () => {
    const { format, formatCurrency: f } = useCurrency()
    expect(format(-1234.5)).toBe(f(-1234.5))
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
