import { afterEach, describe, expect, it, vi } from 'vitest'
import { firstOfNextMonth, parseIsoDate, toIsoDate, todayIso } from './dates'

describe('dates', () => {
  afterEach(() => {
    vi.useRealTimers()
  })

  it('writes the local calendar day, padded', () => {
    expect(toIsoDate(new Date(2024, 2, 5, 23, 59))).toBe('2024-03-05')
    expect(toIsoDate(new Date(2024, 11, 31, 0, 0))).toBe('2024-12-31')
  })

  it('takes today from the local clock', () => {
    vi.useFakeTimers()
    vi.setSystemTime(new Date(2025, 0, 9, 23, 30))
    expect(todayIso()).toBe('2025-01-09')
  })

  it.each([
    ['2024-12-15', '2025-01-01'],
    ['2024-01-31', '2024-02-01'],
    ['2024-02', '2024-03-01'],
    ['2024', '2024-02-01'],
    ['', '1970-02-01'],
  ])('firstOfNextMonth(%j) is %s', (text, next) => {
    expect(firstOfNextMonth(text)).toBe(next)
  })

  it.each([
    ['2024-03-05', [2024, 2, 5]],
    ['2024-03-05T14:00:00Z', [2024, 2, 5]],
    ['2024-03', [2024, 2, 1]],
    ['', [1970, 0, 1]],
    ['0099-06-15', [99, 5, 15]],
  ])('parseIsoDate(%j) is local midnight of %j', (text, [y, m, d]) => {
    const date = parseIsoDate(text)
    expect([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours(), date.getMinutes()]).toEqual([
      y,
      m,
      d,
      0,
      0,
    ])
  })
})
