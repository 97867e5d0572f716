import { ref, type Ref } from 'vue'
import { errorText } from '@/lib/invoke'

/**
 * The reads of a list screen, one after another as its filters change. Only the answer to the
 * latest read is taken: one that arrives after a newer read was sent is dropped, whether it
 * brings rows or a failure. A failed read says why in `error` (which a RecordTable shows in place
 * of its rows) and `clear` empties what the screen held, so no rows stand from a read before as
 * if they were current. `read` rejects when the list could not be read. A screen that reads as it
 * opens starts `loadingFirst`, so it never shows itself empty before the first answer.
 */
export function useListRead<T>(
  read: () => Promise<T>,
  take: (answer: T) => void = () => {},
  clear: () => void = () => {},
  loadingFirst = false,
) {
  const loading = ref(loadingFirst)
  const error = ref('')
  let latest = 0

  async function load(): Promise<void> {
    const mine = ++latest
    loading.value = true
    try {
      const answer = await read()
      if (mine !== latest) return
      error.value = ''
      take(answer)
    } catch (e) {
      if (mine !== latest) return
      error.value = errorText(e) || 'The list could not be read.'
      clear()
    } finally {
      if (mine === latest) loading.value = false
    }
  }

  /** Drops the answers of reads still on their way (a screen closing, a search emptied). */
  function forget(): void {
    latest++
    loading.value = false
  }

  return { loading, error, load, forget }
}

/**
 * The reads of a list a store keeps for the screen: the store fills its own rows and, instead of
 * rejecting, leaves the text of a failure in its `error`. Each read here checks that text once
 * the store is done, so a list that could not be read says why (and the table hides the rows the
 * store still holds from a read before) rather than standing as if current.
 */
export function useStoreListRead(fetch: () => Promise<void>, failure: () => string | null | undefined, loadingFirst = true) {
  return useListRead(
    async () => {
      await fetch()
      const why = failure()
      if (why) throw why
    },
    undefined,
    undefined,
    loadingFirst,
  )
}

/**
 * The reads of a screen's own rows: the latest answer fills `rows`, a failure empties them (and
 * hands its text to `cleared`, for a screen that also shows the failure elsewhere).
 */
export function useRowsRead<T>(
  read: () => Promise<T[]>,
  rows: Ref<T[]>,
  options: { loadingFirst?: boolean; cleared?: (why: string) => void } = {},
) {
  const list = useListRead(
    read,
    (found) => (rows.value = found),
    () => {
      rows.value = []
      options.cleared?.(list.error.value)
    },
    options.loadingFirst,
  )
  return list
}
