import { afterEach, describe, expect, it } from 'vitest'
import { HostedCommandError } from '@/lib/errors'
import { staleRefusal } from '@/generated/commands'
import { isHostedMode } from '@/testing/invokeMock'
import { useStaleRefusal, versionArgsOf } from './useStaleRefusal'

const STALE = 'This record changed while you were editing — someone else saved it first.'

afterEach(() => isHostedMode.mockReturnValue(false))

describe('versionArgsOf', () => {
  it.each([
    ['a read record in a hosted company', true, { id: 3, row_version: 7 }, { expectedRowVersion: 7 }],
    ['version 0, the first one', true, { id: 3, row_version: 0 }, { expectedRowVersion: 0 }],
    ['a record read without a version', true, { id: 3 }, {}],
    ['a version that is no whole number', true, { id: 3, row_version: '7' }, {}],
    ['nothing read', true, null, {}],
    ['a read record in a company of its own', false, { id: 3, row_version: 7 }, { expectedRowVersion: 7 }],
    ['a record read without a version, in a company of its own', false, { id: 3 }, {}],
  ])('%s', (_, hosted, record, sent) => {
    isHostedMode.mockReturnValue(hosted)
    expect(versionArgsOf(record)).toEqual(sent)
  })
})

describe('useStaleRefusal', () => {
  it('keeps the stale refusal alone, until cleared', () => {
    const refusal = useStaleRefusal()
    expect(refusal.note(new HostedCommandError('validation', 'Name is required'))).toBe(false)
    expect(refusal.note('Validation error: Name is required')).toBe(false)
    expect(refusal.stale.value).toBeNull()

    expect(refusal.note(new HostedCommandError('stale', STALE))).toBe(true)
    expect(refusal.stale.value).toBe(STALE)
    // Another failure afterwards does not hide what the host said of the version.
    expect(refusal.note(new HostedCommandError('not_found', 'That record no longer exists.'))).toBe(false)
    expect(refusal.stale.value).toBe(STALE)

    refusal.clear()
    expect(refusal.stale.value).toBeNull()
  })

  it("keeps this machine's core's stale refusal, which comes as its text alone", () => {
    const refusal = useStaleRefusal()
    expect(refusal.note(`Validation error: ${staleRefusal}`)).toBe(false)
    expect(refusal.note(new HostedCommandError('internal', staleRefusal))).toBe(false)
    expect(refusal.stale.value).toBeNull()
    expect(refusal.note(staleRefusal)).toBe(true)
    expect(refusal.stale.value).toBe(staleRefusal)
  })
})
