import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'

import { invoke, isHostedMode } from '@/testing/invokeMock'

import { useQbwcAutoRun, useScheduledBackupCheck } from './useBackgroundWork'

const Frame = defineComponent({
  setup() {
    useQbwcAutoRun()
    useScheduledBackupCheck()
    return () => h('div')
  },
})

const count = (name: string) => invoke.mock.calls.filter(([n]) => n === name).length
const QBWC = 'run_due_qbwc_connections'
const BACKUP = 'run_scheduled_backup_if_due'

beforeEach(() => {
  vi.useFakeTimers()
  invoke.mockReset()
  invoke.mockResolvedValue(null)
  isHostedMode.mockReturnValue(false)
})

afterEach(() => vi.useRealTimers())

describe('background work of the frame', () => {
  it('calls both 60 s after the frame is shown, then every 60 s and every 30 min', async () => {
    const frame = mount(Frame)
    await vi.advanceTimersByTimeAsync(59_999)
    expect(invoke).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect([count(QBWC), count(BACKUP)]).toEqual([1, 1])
    await vi.advanceTimersByTimeAsync(60_000)
    expect([count(QBWC), count(BACKUP)]).toEqual([2, 1])
    await vi.advanceTimersByTimeAsync(1_800_000 - 60_000)
    expect([count(QBWC), count(BACKUP)]).toEqual([31, 2])
    expect(invoke.mock.calls.every((call) => call.length === 1)).toBe(true)
    frame.unmount()
  })

  it('counts the backup\'s half hours from the showing of the frame, not from its first call', async () => {
    const frame = mount(Frame)
    await vi.advanceTimersByTimeAsync(1_800_000 - 1)
    expect(count(BACKUP)).toBe(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(count(BACKUP)).toBe(2)
    await vi.advanceTimersByTimeAsync(1_800_000)
    expect(count(BACKUP)).toBe(3)
    frame.unmount()
    await vi.advanceTimersByTimeAsync(3_600_000)
    expect(count(BACKUP)).toBe(3)
  })

  it('makes no second backup call while one runs past the next half hour', async () => {
    let finish: () => void = () => {}
    invoke.mockImplementation((name: string) =>
      name === BACKUP ? new Promise<void>((resolve) => (finish = resolve)) : Promise.resolve(null),
    )
    const frame = mount(Frame)
    await vi.advanceTimersByTimeAsync(1_800_000 * 2)
    expect(count(BACKUP)).toBe(1)
    finish()
    await vi.advanceTimersByTimeAsync(1_800_000)
    expect(count(BACKUP)).toBe(2)
    frame.unmount()
    finish()
    await vi.advanceTimersByTimeAsync(0)
  })

  it('skips a turn while the previous call is outstanding', async () => {
    let finish: () => void = () => {}
    invoke.mockImplementation((name: string) =>
      name === QBWC ? new Promise<void>((resolve) => (finish = resolve)) : Promise.resolve(null),
    )
    const frame = mount(Frame)
    await vi.advanceTimersByTimeAsync(60_000 * 3)
    expect(count(QBWC)).toBe(1)
    finish()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(count(QBWC)).toBe(2)
    frame.unmount()
    finish()
    await vi.advanceTimersByTimeAsync(0)
  })

  it('swallows failures and keeps going', async () => {
    invoke.mockRejectedValue('Command run_due_qbwc_connections not found')
    const frame = mount(Frame)
    await vi.advanceTimersByTimeAsync(120_000)
    expect(count(QBWC)).toBe(2)
    frame.unmount()
  })

  it('never sends either command while the page works in a hosted company', async () => {
    isHostedMode.mockReturnValue(true)
    const frame = mount(Frame)
    await vi.advanceTimersByTimeAsync(3_600_000)
    expect(invoke).not.toHaveBeenCalled()
    frame.unmount()
  })

  it('stops with the frame and starts the 60 s wait again with a new one', async () => {
    const first = mount(Frame)
    await vi.advanceTimersByTimeAsync(30_000)
    first.unmount()
    await vi.advanceTimersByTimeAsync(600_000)
    expect(invoke).not.toHaveBeenCalled()
    const second = mount(Frame)
    await vi.advanceTimersByTimeAsync(59_000)
    expect(invoke).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1_000)
    expect(count(QBWC)).toBe(1)
    second.unmount()
  })
})
