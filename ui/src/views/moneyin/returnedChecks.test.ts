import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { answer } from '@/testing/questions'
import { useReturnedChecks } from './returnedChecks'

let calls: Call[] = []
function core(undo: Handler = () => null) {
  calls = answerFrom(invoke, { undo_returned_check: undo })
}

/** A payment named by its id; one without an id has no return to enter. */
const byId = { label: (p: { id?: number }) => `Payment ${p.id}`, id: (p: { id?: number }) => p.id }

/** The messages and questions the page has put up so far, by kind. */
const shown = () => dialogQueue.map((d) => [d.kind, d.message])

beforeEach(() => {
  invoke.mockReset()
  core()
})

afterEach(() => {
  while (dialogQueue.length) settleCurrentDialog(false)
})

describe('the returned checks of a list of payments', () => {
  it('closes the return, reads the list again and tells of a fee invoice', async () => {
    const refresh = vi.fn()
    const checks = useReturnedChecks<{ id?: number }>('received_payment', refresh, byId)
    checks.returning.value = { id: 4 }
    await checks.afterReturn({ fee_invoice_number: 'INV-0009' } as never)
    expect([checks.returning.value, refresh.mock.calls.length]).toEqual([null, 1])
    expect(shown()).toEqual([['notify', 'The returned-check fee was billed on invoice INV-0009.']])
    await checks.afterReturn({ fee_invoice_number: null } as never)
    expect(shown()).toHaveLength(1)
  })

  it('binds the return dialog only while a payment with an id is being returned, and closing it ends the return', () => {
    const checks = useReturnedChecks<{ id?: number }>('payment', vi.fn(), byId)
    expect(checks.returnDialog.value).toBeNull()
    checks.returning.value = {}
    expect(checks.returnDialog.value).toBeNull()
    checks.returning.value = { id: 4 }
    expect(checks.returnDialog.value).toMatchObject({ label: 'Payment 4', sourceType: 'payment', sourceId: 4 })
    checks.returnDialog.value?.onClose()
    expect([checks.returning.value, checks.returnDialog.value]).toEqual([null, null])
  })

  it.each([
    ['declined', false, 7, [], 0],
    ['asked of a payment without a return', true, null, [], 0],
    ['confirmed', true, 7, [{ sourceType: 'payment', sourceId: 7 }], 1],
  ])('an undo %s', async (_what, yes, sourceId, sent, reads) => {
    const refresh = vi.fn()
    const undoing = useReturnedChecks('payment', refresh, byId).undoReturn('Undo?', sourceId)
    expect(await answer(yes)).toBe('Undo?')
    await undoing
    expect(callsOf(calls, 'undo_returned_check')).toEqual(sent)
    expect(refresh).toHaveBeenCalledTimes(reads)
  })

  it('says why an undo failed, and still reads the list again', async () => {
    core(() => {
      throw new Error('already deposited')
    })
    const refresh = vi.fn()
    const undoing = useReturnedChecks('payment', refresh, byId).undoReturn('Undo?', 7)
    await answer(true)
    await undoing
    expect(shown()).toEqual([['notify', 'Could not undo the return: already deposited']])
    expect(refresh).toHaveBeenCalledTimes(1)
  })
})
