/**
 * Reading what an address hands a screen: a query value (or a path parameter) may be missing,
 * given twice (the first counts) or empty.
 */

/** The value as text; '' when the address has none. */
export function queryText(raw: unknown): string {
  const first = Array.isArray(raw) ? raw[0] : raw
  return typeof first === 'string' ? first : ''
}

/** The value as a number; null when the address has none or it is not a number. */
export function queryNumber(raw: unknown): number | null {
  const text = queryText(raw).trim()
  if (text === '') return null
  const n = Number(text)
  return Number.isFinite(n) ? n : null
}
