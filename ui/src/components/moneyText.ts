/**
 * What the number fields read and show. A person types figures the way they see them on paper:
 * "$1,250.00", "-40", "(40.00)" for a credit, "12.5%", "1,200" units; each field reads those as a
 * number, and refuses text that is no number instead of guessing at it.
 */

/** An empty field, a number, or null for text that is no number. */
export type NumberReading = number | '' | null

const PLAIN = /^[-+]?(?:\d+(?:\.\d*)?|\.\d+)$/

/** A plain decimal with an optional sign, thousands separated by commas or spaces allowed. */
function readPlain(text: string): number | null {
  const t = text.replace(/[,\s]/g, '')
  if (!PLAIN.test(t)) return null
  const n = Number(t)
  if (!Number.isFinite(n)) return null
  return n === 0 ? 0 : n
}

export function parseMoney(text: string): NumberReading {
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
  t = t.replace(/^([-+]?)\s*\$\s*/, '$1')
  if (negative && /^[-+]/.test(t)) return null
  const n = readPlain(t)
  if (n === null) return null
  const value = negative ? -n : n
  return value === 0 ? 0 : value
}

/** A count of units or hours: a plain decimal, thousands separators allowed. */
export function parseQuantity(text: string): NumberReading {
  const t = text.trim()
  return t === '' ? '' : readPlain(t)
}

/** A percentage, with or without its "%" sign after it. */
export function parsePercent(text: string): NumberReading {
  const t = text.trim().replace(/\s*%$/, '')
  return t === '' ? (text.trim() === '' ? '' : null) : readPlain(t)
}

/** What a number field holds, which decides how it reads its text and words its refusals. */
export type NumberKind = 'money' | 'quantity' | 'hours' | 'percent'

interface KindWording {
  read: (text: string) => NumberReading
  /** Why text that is no number is refused. */
  wrong: string
  /** Why a number past a bound is refused. */
  limit: (bound: number, side: 'min' | 'max') => string
}

const side = (s: 'min' | 'max', low: string, high: string) => (s === 'min' ? low : high)

export const NUMBER_KINDS: Record<NumberKind, KindWording> = {
  money: {
    read: parseMoney,
    wrong: 'Enter an amount, such as 1250.00.',
    limit: (b, s) => `Enter an amount of ${b} or ${side(s, 'more', 'less')}.`,
  },
  quantity: {
    read: parseQuantity,
    wrong: 'Enter a quantity, such as 12.5.',
    limit: (b, s) => `Enter a quantity of ${b} or ${side(s, 'more', 'less')}.`,
  },
  hours: {
    read: parseQuantity,
    wrong: 'Enter hours as a number, such as 7.5.',
    limit: (b, s) => `Enter ${b} hours or ${side(s, 'more', 'fewer')}.`,
  },
  percent: {
    read: parsePercent,
    wrong: 'Enter a percentage, such as 12.5.',
    limit: (b, s) => `Enter a percentage of ${b} or ${side(s, 'more', 'less')}.`,
  },
}

/**
 * A number as its field shows it at rest. With `fixed` it has two decimals and zero leaves the
 * field empty, as in columns of debits and credits; otherwise it is the number as it is.
 */
export function moneyFieldText(value: number | string | null | undefined, fixed = false): string {
  if (value === null || value === undefined || value === '') return ''
  if (typeof value === 'string') return value
  if (!Number.isFinite(value)) return ''
  if (fixed) return value === 0 ? '' : value.toFixed(2)
  return String(value)
}
