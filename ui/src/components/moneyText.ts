/**
 * What a money field reads and shows. A person types amounts the way they see them on paper:
 * "$1,250.00", "-40", "(40.00)" for a credit; the field reads each of those as a number, and
 * refuses text that is no amount instead of guessing at it.
 */

/** An empty field, an amount, or null for text that is no amount. */
export type MoneyReading = number | '' | null

const AMOUNT = /^[-+]?(?:\d+(?:\.\d*)?|\.\d+)$/

export function parseMoney(text: string): MoneyReading {
  let t = text.trim()
  if (t === '') return ''
  let negative = false
  // Bookkeepers write a negative amount in parentheses.
  const bracketed = /^\((.*)\)$/.exec(t)
  if (bracketed) {
    negative = true
    t = bracketed[1].trim()
  }
  // The sign may stand before or after the currency symbol: "-$5" and "$-5" alike.
  t = t.replace(/^([-+]?)\s*\$\s*/, '$1').replace(/[,\s]/g, '')
  if (!AMOUNT.test(t)) return null
  if (negative && /^[-+]/.test(t)) return null
  const n = Number(t)
  if (!Number.isFinite(n)) return null
  const value = negative ? -n : n
  return value === 0 ? 0 : value
}

/**
 * An amount as its field shows it at rest. With `fixed` it has two decimals and zero leaves the
 * field empty, as in columns of debits and credits; otherwise it is the number as it is.
 */
export function moneyFieldText(value: number | string | null | undefined, fixed = false): string {
  if (value === null || value === undefined || value === '') return ''
  if (typeof value === 'string') return value
  if (!Number.isFinite(value)) return ''
  if (fixed) return value === 0 ? '' : value.toFixed(2)
  return String(value)
}
