import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { newEstimate } from './estimateModel'

// West of UTC, where the evening already has tomorrow's UTC date.
const previousTz = process.env.TZ
beforeAll(() => {
  process.env.TZ = 'America/Los_Angeles'
})
afterAll(() => {
  process.env.TZ = previousTz
})
afterEach(() => {
  vi.useRealTimers()
})

describe('a new estimate', () => {
  it('is dated today and expires thirty days later, both by the local calendar', () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2026, 0, 31, 21, 45))
    expect(newEstimate()).toMatchObject({ estimate_date: '2026-01-31', expiry_date: '2026-03-02' })
  })
})
