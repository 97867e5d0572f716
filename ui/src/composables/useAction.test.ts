import { describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { telling, useAction } from './useAction'

/** Work that the test finishes by hand, with success or a failure. */
function heldWork() {
  let finish: () => void = () => {}
  let refuse: (why: unknown) => void = () => {}
  const work = vi.fn(
    () =>
      new Promise<void>((done, fail) => {
        finish = done
        refuse = fail
      }),
  )
  return { work, finish: () => finish(), refuse: (why: unknown) => refuse(why) }
}

describe('an action started from a form', () => {
  it('is busy while it runs and ignores a second start meanwhile', async () => {
    const action = useAction()
    const held = heldWork()
    const first = action.run(held.work)
    expect(action.busy.value).toBe(true)
    await action.run(held.work)
    expect(held.work).toHaveBeenCalledTimes(1)
    held.finish()
    await first
    expect(action.busy.value).toBe(false)
    expect(action.error.value).toBe('')
  })

  it.each([
    ['the text of the failure', {}, 'Validation error: the date is closed'],
    ['the text after the prefix', { prefix: 'Could not send: ' }, 'Could not send: Validation error: the date is closed'],
  ])('keeps %s, is not busy any more, and clears it when started again', async (_, options, shown) => {
    const action = useAction(options)
    const held = heldWork()
    const running = action.run(held.work)
    // The core's refusals arrive as their text.
    held.refuse('Validation error: the date is closed')
    await running
    expect(action.busy.value).toBe(false)
    expect(action.error.value).toBe(shown)

    const again = heldWork()
    const retry = action.run(again.work)
    expect(action.error.value).toBe('')
    again.finish()
    await retry
    expect(action.error.value).toBe('')
  })

  it('hands a failure to the caller instead of keeping it, when asked to', async () => {
    const told: string[] = []
    const action = useAction({ prefix: 'Failed to record payment: ', failed: (text) => told.push(text) })
    await action.run(() => Promise.reject(new Error('no bank account')))
    expect(told).toEqual(['Failed to record payment: no bank account'])
    expect(action.error.value).toBe('')
    expect(action.busy.value).toBe(false)
  })
})

describe('work that tells its failure on a shared line', () => {
  it('clears the line as it starts, then leaves it empty on success or says why it failed', async () => {
    const line = ref('an earlier failure')
    const held = heldWork()
    const running = telling(line, held.work)
    expect(line.value).toBe('')
    held.finish()
    await running
    expect(line.value).toBe('')

    await telling(line, () => Promise.reject(new Error('the file is in use')))
    expect(line.value).toBe('the file is in use')
  })
})
