/**
 * The choices of a list's filter over one field: first the choice that leaves the list whole (the
 * empty value), then each value the field takes, named as the list names it in its rows.
 */
export function filterChoices<T extends string>(whole: string, values: readonly T[], label: (value: T) => string) {
  return [{ value: '' as const, label: whole }, ...values.map((value) => ({ value, label: label(value) }))]
}
