import { ref } from 'vue'

// The reads of a list, kept in lib so the stores that fill lists use them too.
export { useListRead, useRowsRead, useStoreListRead } from '@/lib/listReads'

/**
 * The page of a long list that a screen reads one page at a time: a changed filter starts again
 * from the first page, the pager moves to another; either way the screen loads what it now shows.
 */
export function useListPage(load: () => Promise<void> | void) {
  const page = ref(1)

  function fromFirst(): void {
    page.value = 1
    void load()
  }

  function turnTo(next: number): void {
    page.value = next
    void load()
  }

  return { page, fromFirst, turnTo }
}

/**
 * A long list read in growing pages: a changed filter reads the first `step` rows again, and
 * "Show more" asks for `step` rows more; `limit` is how many the read asks for.
 */
export function useGrowingList(step: number, load: () => unknown) {
  const limit = ref(step)

  function fromFirst(): void {
    limit.value = step
    void load()
  }

  function more(): void {
    limit.value += step
    void load()
  }

  return { limit, fromFirst, more }
}
