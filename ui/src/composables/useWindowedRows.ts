/**
 * The rows of a long list fetched from the core in blocks, as a screen scrolls to them. The list's
 * request (order, filters, search) belongs to the caller's fetch; `reload` starts again after it
 * changes or after a write, and answers that arrive for an older request are dropped. The rows of
 * the request before stay drawn until the new one's first answer arrives, so a new order or
 * search swaps the rows in one redraw instead of blanking them while the core answers.
 */
import { ref, shallowRef } from 'vue'
import { errorText } from '@/lib/invoke'

export interface WindowAnswer<T> {
  rows: T[]
  /** How many rows the whole request matched. */
  matched: number
}

export type WindowFetch<T, A extends WindowAnswer<T> = WindowAnswer<T>> = (offset: number, limit: number) => Promise<A>

/**
 * `taken` sees each answer the list keeps, and no other: figures a screen shows beside the rows
 * (totals, a foot) taken from there always belong to the request the rows answer, however late
 * the answer to a request before arrives.
 */
export function useWindowedRows<T, A extends WindowAnswer<T> = WindowAnswer<T>>(
  fetchWindow: WindowFetch<T, A>,
  block = 100,
  taken?: (answer: A) => void,
) {
  const matched = ref(0)
  const error = ref('')
  /** True once the first block of the current request has arrived. */
  const ready = ref(false)
  const blocks = shallowRef(new Map<number, T[]>())
  /** The blocks of the request before, drawn until the current one is `ready`. */
  const before = shallowRef(new Map<number, T[]>())
  const pending = new Map<number, Promise<void>>()
  let generation = 0
  let range: [number, number] = [0, block]

  function loadBlock(index: number): Promise<void> {
    if (blocks.value.has(index)) return Promise.resolve()
    const running = pending.get(index)
    if (running) return running
    const asked = generation
    const done = fetchWindow(index * block, block)
      .then((answer) => {
        if (asked !== generation) return
        matched.value = answer.matched
        const next = new Map(blocks.value)
        next.set(index, answer.rows)
        blocks.value = next
        before.value = new Map()
        ready.value = true
        error.value = ''
        taken?.(answer)
      })
      .catch((e: unknown) => {
        if (asked !== generation) return
        error.value = errorText(e)
        before.value = new Map()
      })
      .finally(() => {
        if (asked === generation) pending.delete(index)
      })
    pending.set(index, done)
    return done
  }

  /** Makes sure the rows from `start` up to (not including) `end` are fetched or on their way. */
  function show(start: number, end: number): Promise<void> {
    range = [Math.max(0, start), Math.max(start + 1, end)]
    const first = Math.floor(range[0] / block)
    const last = Math.floor((range[1] - 1) / block)
    const loads: Promise<void>[] = []
    for (let b = first; b <= last; b++) {
      if (b > 0 && b * block >= matched.value && ready.value) break
      loads.push(loadBlock(b))
    }
    return Promise.all(loads).then(() => undefined)
  }

  /** Forgets every fetched row and fetches again what was last shown (the first block when `fromTop`). */
  function reload(fromTop = false): Promise<void> {
    generation++
    pending.clear()
    if (ready.value) before.value = blocks.value
    blocks.value = new Map()
    ready.value = false
    if (fromTop) range = [0, block]
    const [start, end] = range
    const first = loadBlock(Math.floor(start / block))
    return first.then(() => show(start, end))
  }

  function rowAt(index: number): T | undefined {
    return (ready.value ? blocks.value : before.value).get(Math.floor(index / block))?.[index % block]
  }

  /**
   * Puts `next` in place of every fetched row `same` picks, where it stands: what a change of one
   * row answers, redrawn without fetching its window again (its place in the order is the next
   * fetch's to change). False when no fetched row was picked.
   */
  function replace(same: (row: T) => boolean, next: T): boolean {
    let found = false
    const replaced = (drawn: Map<number, T[]>) => {
      const updated = new Map<number, T[]>()
      let changed = false
      for (const [index, rows] of drawn) {
        updated.set(
          index,
          rows.map((row) => {
            if (!same(row)) return row
            changed = true
            return next
          }),
        )
      }
      found ||= changed
      return changed ? updated : drawn
    }
    blocks.value = replaced(blocks.value)
    before.value = replaced(before.value)
    return found
  }

  return { matched, error, ready, rowAt, show, reload, replace }
}
