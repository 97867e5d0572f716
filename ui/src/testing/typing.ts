import { onTestFinished, vi } from 'vitest'
import { TYPING_PAUSE_MS } from '@/composables/useTypedSearch'

/**
 * Puts the test's timers on a fake clock until it ends, so that `keysRest` moves the clock past
 * the typing pause instead of waiting it out. Promises and the page's other work are untouched.
 */
export function typeOnFakeClock(): void {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  onTestFinished(() => {
    vi.useRealTimers()
  })
}

/** Waits as a person does after typing into a search field, long enough for it to be sent. */
export function keysRest(): Promise<void> {
  if (vi.isFakeTimers()) return vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS).then(() => undefined)
  return new Promise((rest) => setTimeout(rest, TYPING_PAUSE_MS + 20))
}
