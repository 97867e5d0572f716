import { getCurrentInstance, onBeforeUnmount } from 'vue'
import { useListRead } from './useListPage'

/** How long the keys rest before what was typed is sent. */
export const TYPING_PAUSE_MS = 250

/**
 * A read driven by a search or filter field. `typed` is called on each key: the read is sent once
 * the keys have rested for TYPING_PAUSE_MS, not once per key. `load` sends it at once (a choice
 * picked from a list, Enter, the screen opening) and drops a wait still running. As with every
 * list read, only the latest request's answer is taken, so a late answer to an older search never
 * replaces the newer one's rows. The wait ends with the component.
 */
export function useTypedSearch<T>(read: () => Promise<T>, take?: (answer: T) => void, clear?: () => void) {
  const list = useListRead(read, take, clear)
  let timer: ReturnType<typeof setTimeout> | undefined

  function cancel(): void {
    clearTimeout(timer)
    timer = undefined
  }

  function typed(): void {
    cancel()
    timer = setTimeout(() => {
      timer = undefined
      void list.load()
    }, TYPING_PAUSE_MS)
  }

  function load(): Promise<void> {
    cancel()
    return list.load()
  }

  /** Stops the wait and drops any answer still on its way. */
  function forget(): void {
    cancel()
    list.forget()
  }

  if (getCurrentInstance()) onBeforeUnmount(forget)

  return { loading: list.loading, error: list.error, typed, load, forget }
}
