import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { usePanelEditor } from './usePanelList'

afterEach(() => {
  while (dialogQueue.length) settleCurrentDialog(false)
})

describe('the editor of an employee panel', () => {
  it('closes and reads the list again after a save, keeps the record open when the save stops short or fails', async () => {
    const load = vi.fn(async () => {})
    const panel = usePanelEditor<{ name: string }>(load)
    panel.open({ name: '' })
    await panel.save(async () => {}, (r) => (r.name ? '' : 'A name is required.'))
    expect([panel.error.value, load.mock.calls.length, panel.editing.value]).toEqual(['A name is required.', 0, { name: '' }])

    panel.editing.value!.name = 'Dental'
    await panel.save(async () => false)
    expect([panel.error.value, load.mock.calls.length, panel.editing.value]).toEqual(['', 0, { name: 'Dental' }])

    await panel.save(() => Promise.reject(new Error('duplicate plan')))
    expect([panel.error.value, panel.editing.value]).toEqual(['duplicate plan', { name: 'Dental' }])

    await panel.save(async () => {})
    expect([panel.error.value, load.mock.calls.length, panel.editing.value]).toEqual(['', 1, null])
  })

  it('asks before a deletion, sends nothing for a row never saved, and tells a refusal', async () => {
    const load = vi.fn(async () => {})
    const drop = vi.fn(async (id: number) => id)
    const panel = usePanelEditor(load)

    await panel.remove(null, 'Delete it?', drop)
    expect(dialogQueue.length).toBe(0)

    const declined = panel.remove(4, 'Delete it?', drop)
    expect(dialogQueue.map((d) => d.message)).toEqual(['Delete it?'])
    settleCurrentDialog(false)
    await declined
    expect(drop).not.toHaveBeenCalled()

    const accepted = panel.remove(4, 'Delete it?', drop)
    settleCurrentDialog(true)
    await accepted
    expect([drop.mock.calls, load.mock.calls.length]).toEqual([[[4]], 1])

    const refused = panel.remove(5, 'Delete it?', () => Promise.reject(new Error('in use')))
    settleCurrentDialog(true)
    await refused
    await flushPromises()
    expect(dialogQueue.map((d) => [d.kind, d.message])).toEqual([['notify', 'Failed to delete: in use']])
  })
})
