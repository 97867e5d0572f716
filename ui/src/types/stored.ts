/**
 * A record as the page holds it between reading and saving: the core's argument record, with the
 * members the core always fills (`Filled`) required, and the version the page sends back with a
 * change so that a change made meanwhile elsewhere is refused rather than overwritten.
 */
export type StoredRecord<Input, Filled extends keyof Input = never> = Omit<Input, Filled> &
  Required<Pick<Input, Filled>> & { row_version?: number }
