import { computed, ref } from 'vue'

export type SortDir = 'asc' | 'desc'

export interface ListSort {
  by: string | null
  dir: SortDir
}

const KEY_PREFIX = 'list-sort:'

export function listSortKey(listName: string): string {
  return KEY_PREFIX + listName
}

function readStored(listName: string): ListSort {
  try {
    const raw = localStorage.getItem(listSortKey(listName))
    if (raw) {
      const stored = JSON.parse(raw) as Partial<ListSort> | null
      if (stored && typeof stored.by === 'string' && (stored.dir === 'asc' || stored.dir === 'desc')) {
        return { by: stored.by, dir: stored.dir }
      }
    }
  } catch {
    // Unreadable storage or JSON: the list simply starts unsorted.
  }
  return { by: null, dir: 'desc' }
}

/**
 * The sort of one list, remembered across visits. A newly chosen field starts ascending when it
 * reads naturally that way (numbers, names), descending otherwise (amounts, dates: newest or
 * largest first).
 */
export function useListSort(listName: string, ascendingFirst: string[] = ['number', 'customer']) {
  const initial = readStored(listName)
  const sortBy = ref<string | null>(initial.by)
  const sortDir = ref<SortDir>(initial.dir)

  function toggle(field: string): void {
    if (sortBy.value === field) {
      sortDir.value = sortDir.value === 'asc' ? 'desc' : 'asc'
    } else {
      sortBy.value = field
      sortDir.value = ascendingFirst.includes(field) ? 'asc' : 'desc'
    }
    try {
      localStorage.setItem(listSortKey(listName), JSON.stringify({ by: sortBy.value, dir: sortDir.value }))
    } catch {
      // The sort still applies now; it is just not remembered.
    }
  }

  const sortParams = computed<{ sort_by?: string; sort_dir?: SortDir }>(() =>
    sortBy.value ? { sort_by: sortBy.value, sort_dir: sortDir.value } : {},
  )

  return { sortBy, sortDir, toggle, sortParams }
}
