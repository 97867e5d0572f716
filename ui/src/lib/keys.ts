/** `customerId` → `customer_id`: every capital A–Z becomes "_" and its lower-case letter. */
export function toSnakeKey(key: string): string {
  return key.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase())
}

/**
 * The same object with its top-level keys in snake case, in the same order. Values, and keys of
 * nested objects (already in snake case on the page), are left alone.
 */
export function snakeKeys(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {}
  for (const [key, value] of Object.entries(args)) out[toSnakeKey(key)] = value
  return out
}
