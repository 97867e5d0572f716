import { flushPromises } from '@vue/test-utils'

/**
 * An answer of the core that a test holds back, so that a later request answers first: a handler
 * returns `hold(value)`, which settles with `value` only once the test calls `release()`, or
 * `releaseLast()`, which first lets every other answer come.
 */
export function heldAnswer() {
  let settle: () => void = () => {}
  return {
    hold<T>(value: T): Promise<T> {
      return new Promise((resolve) => (settle = () => resolve(value)))
    },
    release(): void {
      settle()
    },
    async releaseLast(): Promise<void> {
      await flushPromises()
      settle()
      await flushPromises()
    },
  }
}
