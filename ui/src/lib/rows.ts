/**
 * A record the core declares with an optional id (the same record is sent without one to create
 * it) comes back from a list always stored, with its id. `storedRows` says so to the type check
 * by keeping the rows that have one, which is every row a list answers.
 */
export function storedRows<T extends { readonly id: number | null }>(rows: readonly T[] | null): (T & { id: number })[] {
  return (rows ?? []).filter((row): row is T & { id: number } => row.id !== null)
}
