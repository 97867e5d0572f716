/**
 * A number box's value as the core reads it. A box holds a number, or empty text once it is
 * emptied; empty or other text is no number, so the save is refused here with the field's name,
 * as the core would refuse it, before anything is sent.
 */
export function sentNumber(value: number | string, label: string): number {
  const n = typeof value === 'number' ? value : value.trim() === '' ? Number.NaN : Number(value)
  if (!Number.isFinite(n)) throw new Error(`${label} must be a number.`)
  return n
}

/** A box that may be left out: absent stays absent. */
export function sentOptionalNumber(value: number | string | undefined, label: string): number | undefined {
  return value === undefined ? undefined : sentNumber(value, label)
}

/** A field that may hold none: none is sent as null, and a value must be a number. */
export function sentNumberOrNull(value: number | string | null | undefined, label: string): number | null {
  return value === null || value === undefined ? null : sentNumber(value, label)
}
