import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { fiscalYearName, fiscalYearRange, normalizeStartMonth } from './useFiscalYear'

import { invoke as invokeCommand } from '@/testing/invokeMock'

// The start month is shared by the whole page; each test starts from a fresh module.
async function load() {
  vi.resetModules()
  return (await import('./useFiscalYear')).useFiscalYear
}

describe('fiscal year ranges', () => {
  it.each([
    ['2025-03-15', 7, 0, '2024-07-01', '2025-06-30'],
    ['2025-03-15', 7, 1, '2023-07-01', '2024-06-30'],
    ['2025-07-01', 7, 0, '2025-07-01', '2026-06-30'],
    ['2025-03-15', 1, 0, '2025-01-01', '2025-12-31'],
    ['2024-02-29', 3, 0, '2023-03-01', '2024-02-29'],
    ['2025-12-31', 12, 0, '2025-12-01', '2026-11-30'],
    ['2025-03-15', 13, 0, '2024-12-01', '2025-11-30'],
    ['2025-03-15', 0, 0, '2025-01-01', '2025-12-31'],
    ['2025-03-15', 'July', 0, '2025-01-01', '2025-12-31'],
    ['2025-03-15', 6.6, 0, '2024-07-01', '2025-06-30'],
  ])('%s with start month %j, %i years back: %s to %s', (date, month, back, start, end) => {
    expect(fiscalYearRange(date, month, back)).toEqual({ start, end })
  })

  it('reads a Date in the local calendar', () => {
    expect(fiscalYearRange(new Date(2025, 2, 15, 23, 59), 7)).toEqual({
      start: '2024-07-01',
      end: '2025-06-30',
    })
  })

  it.each([
    ['2025-03-15', 1, 2025],
    ['2025-03-15', 7, 2025],
    ['2025-08-01', 7, 2026],
  ])('the fiscal year holding %s with start month %i is FY%i', (date, month, year) => {
    expect(fiscalYearName(date, month)).toBe(year)
  })

  it.each([
    [undefined, 1],
    [null, 1],
    [Number.NaN, 1],
    [-3, 1],
    [12.4, 12],
  ])('start month %j counts as %i', (given, month) => {
    expect(normalizeStartMonth(given)).toBe(month)
  })
})

describe('useFiscalYear', () => {
  beforeEach(() => {
    invokeCommand.mockReset()
  })

  it('reads the start month once for every user', async () => {
    invokeCommand.mockResolvedValue({ fiscal_year_start_month: 7 })
    const useFiscalYear = await load()
    const a = useFiscalYear()
    const b = useFiscalYear()
    expect(a.startMonth.value).toBe(1)
    await a.ready
    await b.ready
    expect(invokeCommand).toHaveBeenCalledTimes(1)
    expect(invokeCommand).toHaveBeenCalledWith('get_company_settings')
    expect(b.startMonth.value).toBe(7)
    expect(a.range('2025-03-15')).toEqual({ start: '2024-07-01', end: '2025-06-30' })
    useFiscalYear()
    await flushPromises()
    expect(invokeCommand).toHaveBeenCalledTimes(1)
  })

  it('keeps month 1 after a failure and tries again at the next use', async () => {
    invokeCommand.mockRejectedValueOnce('Database error: locked')
    const useFiscalYear = await load()
    const first = useFiscalYear()
    await first.ready
    expect(first.startMonth.value).toBe(1)
    invokeCommand.mockResolvedValueOnce({ fiscal_year_start_month: 4 })
    const second = useFiscalYear()
    await second.ready
    expect(invokeCommand).toHaveBeenCalledTimes(2)
    expect(first.startMonth.value).toBe(4)
  })

  it.each([[{ fiscal_year_start_month: 0 }], [{}], [null]])('settings %j give month 1', async (s) => {
    invokeCommand.mockResolvedValue(s)
    const useFiscalYear = await load()
    const fy = useFiscalYear()
    await fy.ready
    expect(fy.startMonth.value).toBe(1)
  })
})
