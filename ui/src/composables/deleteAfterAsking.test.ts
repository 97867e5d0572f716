import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { deleteAfterAsking } from './deleteAfterAsking'

afterEach(() => {
  while (dialogQueue.length) settleCurrentDialog(false)
})

describe('a delete asked first', () => {
  it.each([
    ['declined', false, null, { removed: 0, after: 0, told: ['Delete it?'] }],
    ['agreed', true, null, { removed: 1, after: 1, told: ['Delete it?'] }],
    ['refused by the core', true, 'Validation error: in use', { removed: 1, after: 0, told: ['Delete it?', 'Could not delete: Validation error: in use'] }],
  ])('%s', async (_, yes, refusal, expected) => {
    const told: unknown[] = []
    const remove = vi.fn(async () => {
      if (refusal) throw refusal
    })
    const after = vi.fn()
    const done = deleteAfterAsking('Delete it?', remove, after, 'Could not delete: ')
    await flushPromises()
    told.push(dialogQueue[0]?.message)
    settleCurrentDialog(yes)
    await flushPromises()
    if (dialogQueue.length) told.push(dialogQueue[0].message)
    await done
    expect({ removed: remove.mock.calls.length, after: after.mock.calls.length, told }).toEqual(expected)
  })
})
