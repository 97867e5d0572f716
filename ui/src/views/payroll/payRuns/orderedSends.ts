/**
 * Sends that must reach the core in the order they were made, one at a time per key: a second
 * send made before the first is answered could be stored first and then be overwritten by it.
 * While one is on its way, every further send for its key waits as one: the wait ends in a single
 * send of what there is by then, so edits made meanwhile ride together. `sendNow` is told, through
 * `last`, whether another send for its key is waiting behind it.
 */
export function orderedSends<K>(
  sendNow: (key: K, last: () => boolean) => Promise<boolean>,
): (key: K) => Promise<boolean> {
  const inFlight = new Map<K, Promise<boolean>>()
  const waiting = new Map<K, Promise<boolean>>()

  return function send(key: K): Promise<boolean> {
    const queued = waiting.get(key)
    if (queued) return queued
    const before = inFlight.get(key)
    const go = (): Promise<boolean> => {
      waiting.delete(key)
      const sending = sendNow(key, () => !waiting.has(key))
      inFlight.set(key, sending)
      void sending.finally(() => {
        if (inFlight.get(key) === sending) inFlight.delete(key)
      })
      return sending
    }
    if (!before) return go()
    const next = before.then(go, go)
    waiting.set(key, next)
    return next
  }
}
