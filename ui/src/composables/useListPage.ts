import { ref } from 'vue'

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
