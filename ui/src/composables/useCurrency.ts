/** The company's base currency; every amount on the page is in it. */
export const BASE_CURRENCY = 'USD'

const money = new Intl.NumberFormat('en-US', {
  style: 'currency',
  currency: BASE_CURRENCY,
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
})

const quantity = new Intl.NumberFormat('en-US', { maximumFractionDigits: 4 })

/** Cents rounded half away from zero; a tiny negative amount is plain zero, never "-$0.00". */
function toCents(amount: number): number {
  const cents = Math.sign(amount) * Math.round(Math.abs(amount) * 100 + 1e-9)
  return cents === 0 ? 0 : cents
}

/** -1234.5 → "-$1,234.50". A missing or non-numeric amount shows as $0.00. */
export function formatCurrency(amount: number | string | null | undefined): string {
  const n = typeof amount === 'string' ? Number(amount) : amount
  if (n === null || n === undefined || !Number.isFinite(n)) return money.format(0)
  return money.format(toCents(n) / 100)
}

/** Up to four decimals with thousands separators; a missing value gives the empty text. */
export function formatQty(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return ''
  const n = quantity.format(value)
  return n === '-0' ? '0' : n
}

export function useCurrency() {
  return { formatCurrency, format: formatCurrency, formatQty }
}
