import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ask, notify } from '@/stores/dialogs'
import { moneyInCommands } from '@/stores/moneyIn'
import { useReturnedChecks } from './returnedChecks'

vi.mock('@/stores/dialogs', () => ({ ask: vi.fn(), notify: vi.fn() }))
vi.mock('@/stores/moneyIn', () => ({ moneyInCommands: { undoReturnedCheck: vi.fn() } }))

const asked = vi.mocked(ask)
const told = vi.mocked(notify)
const undo = vi.mocked(moneyInCommands.undoReturnedCheck)

beforeEach(() => {
  vi.clearAllMocks()
  undo.mockResolvedValue(undefined as never)
})

describe('the returned checks of a list of payments', () => {
  it('closes the return, reads the list again and tells of a fee invoice', async () => {
    const refresh = vi.fn()
    const checks = useReturnedChecks<{ id: number }>('received_payment', refresh)
    checks.returning.value = { id: 4 }
    await checks.afterReturn({ fee_invoice_number: 'INV-0009' } as never)
    expect([checks.returning.value, refresh.mock.calls.length]).toEqual([null, 1])
    expect(told).toHaveBeenCalledWith('The returned-check fee was billed on invoice INV-0009.')
    await checks.afterReturn({ fee_invoice_number: null } as never)
    expect(told).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['declined', false, 7, [], 0],
    ['asked of a payment without a return', true, null, [], 0],
    ['confirmed', true, 7, [{ sourceType: 'payment', sourceId: 7 }], 1],
  ])('an undo %s', async (_what, yes, sourceId, sent, reads) => {
    asked.mockResolvedValue(yes)
    const refresh = vi.fn()
    await useReturnedChecks('payment', refresh).undoReturn('Undo?', sourceId)
    expect(undo.mock.calls.map(([args]) => args)).toEqual(sent)
    expect(refresh).toHaveBeenCalledTimes(reads)
  })

  it('says why an undo failed, and still reads the list again', async () => {
    asked.mockResolvedValue(true)
    undo.mockRejectedValue(new Error('already deposited'))
    const refresh = vi.fn()
    await useReturnedChecks('payment', refresh).undoReturn('Undo?', 7)
    expect(told).toHaveBeenCalledWith('Could not undo the return: already deposited')
    expect(refresh).toHaveBeenCalledTimes(1)
  })
})
