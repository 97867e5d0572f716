import { computed, ref, type Ref } from 'vue'

/**
 * Shows a long list a window at a time: only the rows that fit the scrolling box (and a few
 * either side) are in the page, with blank space above and below standing for the rest, so a
 * list of twenty thousand rows costs what forty do. Rows must keep one fixed height.
 */
export function useRowWindow<T>(rows: Ref<readonly T[]>, rowHeight: number, viewportHeight = 640, overscan = 12) {
  const scrollTop = ref(0)
  const first = computed(() => Math.max(0, Math.floor(scrollTop.value / rowHeight) - overscan))
  const count = computed(() => Math.ceil(viewportHeight / rowHeight) + 2 * overscan)
  const last = computed(() => Math.min(rows.value.length, first.value + count.value))
  const visible = computed(() => rows.value.slice(first.value, last.value))
  const padTop = computed(() => first.value * rowHeight)
  const padBottom = computed(() => (rows.value.length - last.value) * rowHeight)

  function onScroll(event: Event): void {
    scrollTop.value = (event.target as HTMLElement).scrollTop
  }

  return { first, visible, padTop, padBottom, onScroll, viewportHeight, rowHeight }
}
