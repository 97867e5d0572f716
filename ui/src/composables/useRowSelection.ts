import { computed, ref, type Ref } from 'vue'

/**
 * The rows ticked in a list with a box on each row and one over them all. The keys are kept in
 * the order they were ticked (work done on the ticked rows one by one goes in that order); ticking
 * all adds the rows not yet ticked after them. A key whose row is no longer shown stays ticked
 * until the list is cleared or all are ticked, but only the rows shown are `chosen`.
 */
export function useRowSelection<Row, Key>(rows: () => readonly Row[], keyOf: (row: Row) => Key) {
  const selected = ref(new Set<Key>()) as Ref<Set<Key>>
  const chosen = computed(() => rows().filter((row) => selected.value.has(keyOf(row))))
  const all = computed(() => rows().length > 0 && chosen.value.length === rows().length)
  const some = computed(() => chosen.value.length > 0 && !all.value)

  function isSelected(row: Row): boolean {
    return selected.value.has(keyOf(row))
  }

  function toggle(row: Row): void {
    const next = new Set(selected.value)
    const key = keyOf(row)
    if (!next.delete(key)) next.add(key)
    selected.value = next
  }

  /** Ticks every row shown, or none when all are ticked already. */
  function toggleAll(): void {
    if (all.value) {
      clear()
      return
    }
    const keys = rows().map(keyOf)
    const shown = new Set(keys)
    selected.value = new Set([...[...selected.value].filter((key) => shown.has(key)), ...keys])
  }

  function choose(keys: Iterable<Key>): void {
    selected.value = new Set(keys)
  }

  function clear(): void {
    selected.value = new Set()
  }

  return { selected, chosen, all, some, isSelected, toggle, toggleAll, choose, clear }
}
