import { computed, ref, type Ref } from 'vue'

/**
 * The stretch of a long list that a scrolling box shows: only the rows that fit it (and a few
 * either side) are in the page, with blank space above and below standing for the rest, so a
 * list of twenty thousand rows costs what forty do. Rows must keep one fixed height. The list
 * need not be in the page: `count` is how many rows it has, wherever they are.
 */
export function useScrollRange(count: Ref<number>, rowHeight: number, viewportHeight = 640, overscan = 12) {
  const scrollTop = ref(0)
  const first = computed(() => Math.min(Math.max(0, Math.floor(scrollTop.value / rowHeight) - overscan), count.value))
  const shown = computed(() => Math.ceil(viewportHeight / rowHeight) + 2 * overscan)
  const last = computed(() => Math.min(count.value, first.value + shown.value))
  const padTop = computed(() => first.value * rowHeight)
  const padBottom = computed(() => (count.value - last.value) * rowHeight)

  function onScroll(event: Event): void {
    scrollTop.value = (event.target as HTMLElement).scrollTop
  }

  /** Back to the first row, as after a new order or search. */
  function toTop(box: HTMLElement | null): void {
    if (box) box.scrollTop = 0
    scrollTop.value = 0
  }

  return { first, last, padTop, padBottom, onScroll, toTop, viewportHeight, rowHeight }
}

/** A window over rows that are all in the page. */
export function useRowWindow<T>(rows: Ref<readonly T[]>, rowHeight: number, viewportHeight = 640, overscan = 12) {
  const range = useScrollRange(
    computed(() => rows.value.length),
    rowHeight,
    viewportHeight,
    overscan,
  )
  const visible = computed(() => rows.value.slice(range.first.value, range.last.value))
  return { first: range.first, visible, padTop: range.padTop, padBottom: range.padBottom, onScroll: range.onScroll, viewportHeight, rowHeight }
}
