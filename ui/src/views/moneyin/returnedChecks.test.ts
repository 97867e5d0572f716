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
    const checks = useReturnedChecks<{ id: number }>('received_payment', refresh)
    checks.returning.value = { id: 4 }
    await checks.afterReturn({ fee_invoice_number: 'INV-0009' } as never)
    expect([checks.returning.value, refresh.mock.calls.length]).toEqual([null, 1])
    expect(shown()).toEqual([['notify', 'The returned-check fee was billed on invoice INV-0009.']])
    await checks.afterReturn({ fee_invoice_number: null } as never)
    expect(shown()).toHaveLength(1)
  })

  it.each([
    ['declined', false, 7, [], 0],
    ['asked of a payment without a return', true, null, [], 0],
    ['confirmed', true, 7, [{ sourceType: 'payment', sourceId: 7 }], 1],
  ])('an undo %s', async (_what, yes, sourceId, sent, reads) => {
    const refresh = vi.fn()
    const undoing = useReturnedChecks('payment', refresh).undoReturn('Undo?', sourceId)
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
    const undoing = useReturnedChecks('payment', refresh).undoReturn('Undo?', 7)
    await answer(true)
    await undoing
    expect(shown()).toEqual([['notify', 'Could not undo the return: already deposited']])
    expect(refresh).toHaveBeenCalledTimes(1)
  })
})
