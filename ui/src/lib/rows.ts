/** A record the core declares with an optional id, as read back: stored, so with its id. */
export type Stored<T extends { readonly id: number | null }> = T & { id: number }

/** A filter as the page sends it: a key it does not filter by is left out, never sent as null. */
export type GivenFilter<T> = { [K in keyof T]?: Exclude<T[K], null | undefined> }

/**
 * A record the core declares with an optional id (the same record is sent without one to create
 * it) comes back from a list always stored, with its id. `storedRows` says so to the type check
 * by keeping the rows that have one, which is every row a list answers.
 */
export function storedRows<T extends { readonly id: number | null }>(rows: readonly T[] | null): Stored<T>[] {
  return (rows ?? []).filter((row): row is Stored<T> => row.id !== null)
}

/**
 * A record read by its id is stored, so it carries the id. One without it is not what the core
 * answers for a stored record, and is refused rather than shown as if it could be edited.
 */
export function storedRow<T extends { readonly id: number | null }>(row: T): Stored<T> {
  if (row.id === null) throw new Error("The answer is missing the record's id.")
  return row as Stored<T>
}
