import { describe, expect, it } from 'vitest'
import { describeRecurrence, nextRecurrenceDate } from '@/lib/recurrence'
import { useRecurrence } from '@/composables/useRecurrence'
import { dueBannerText, dueCount, hasEnded, isDue, postedDueMessage, postedNextMessage } from './recurringEntries'

describe('nextRecurrenceDate', () => {
  it.each([
    ['2024-01-31', 'monthly', 1, '2024-02-29'],
    ['2023-01-31', 'monthly', 1, '2023-02-28'],
    ['2024-01-31', 'quarterly', 1, '2024-04-30'],
    ['2024-02-29', 'monthly', 1, '2024-03-31'],
    ['2024-01-30', 'monthly', 1, '2024-02-29'],
    ['2024-01-15', 'monthly', 3, '2024-04-15'],
    ['2024-11-15', 'quarterly', 1, '2025-02-15'],
    ['2024-02-29', 'yearly', 1, '2025-02-28'],
    ['2024-12-28', 'weekly', 1, '2025-01-04'],
    ['2024-03-01', 'biweekly', 2, '2024-03-29'],
    ['2024-03-09', 'weekly', 1, '2024-03-16'],
    ['2024-10-31', 'monthly', 0, '2024-11-30'],
  ])('%s %s ×%i → %s', (date, frequency, n, expected) => {
    expect(nextRecurrenceDate(date, frequency, n)).toBe(expected)
  })

  it('treats an unknown frequency as monthly', () => {
    expect(nextRecurrenceDate('2024-05-10', 'fortnightly', 1)).toBe('2024-06-10')
  })
})

describe('describeRecurrence', () => {
  it.each([
    ['weekly', 1, 'Every week'],
    ['biweekly', 1, 'Every fortnight'],
    ['monthly', 0, 'Every month'],
    ['quarterly', 2, 'Every 2 quarters'],
    ['yearly', 3, 'Every 3 years'],
    ['sometimes', 2, 'Every 2 months'],
  ])('%s ×%i', (frequency, n, expected) => {
    expect(describeRecurrence(frequency, n)).toBe(expected)
  })
})

describe('due templates', () => {
  const today = '2024-06-15'
  it.each([
    { name: 'due today', r: { is_active: true, next_run_date: '2024-06-15', end_date: null }, due: true, ended: false },
    { name: 'due tomorrow', r: { is_active: true, next_run_date: '2024-06-16', end_date: null }, due: false, ended: false },
    { name: 'overdue', r: { is_active: true, next_run_date: '2024-05-01', end_date: '2024-12-31' }, due: true, ended: false },
    { name: 'paused', r: { is_active: false, next_run_date: '2024-06-01', end_date: null }, due: false, ended: false },
    { name: 'ended', r: { is_active: true, next_run_date: '2024-06-01', end_date: '2024-05-31' }, due: false, ended: true },
    { name: 'last one', r: { is_active: true, next_run_date: '2024-05-31', end_date: '2024-05-31' }, due: true, ended: false },
  ])('$name', ({ r, due, ended }) => {
    expect(isDue(r, today)).toBe(due)
    expect(hasEnded(r)).toBe(ended)
  })

  it('counts and words the banner', () => {
    const list = [
      { is_active: true, next_run_date: '2024-06-15', end_date: null },
      { is_active: true, next_run_date: '2024-06-16', end_date: null },
      { is_active: true, next_run_date: '2024-01-01', end_date: null },
    ]
    expect(dueCount(list, today)).toBe(2)
    expect(dueBannerText(1)).toBe('1 recurring entry is due to post → ')
    expect(dueBannerText(3)).toBe('3 recurring entries are due to post → ')
  })

  it('words what was posted', () => {
    const posted = (name: string, entry_date: string) => ({
      recurring_entry_id: 1,
      name,
      journal_entry_id: 2,
      entry_number: 'JE-ABCD1234',
      entry_date,
      total: 10,
    })
    expect(postedDueMessage([])).toBe('Nothing was due.')
    expect(postedDueMessage([posted('Rent', '2024-06-01')])).toBe('Posted 1 entry: Rent Jun 1, 2024.')
    expect(postedDueMessage([posted('Rent', '2024-06-01'), posted('Depreciation', '2024-06-30')])).toBe(
      'Posted 2 entries: Rent Jun 1, 2024; Depreciation Jun 30, 2024.',
    )
    expect(postedNextMessage(posted('Rent', '2024-07-01'))).toBe('Posted Rent dated Jul 1, 2024 (JE-ABCD1234).')
  })
})

describe('useRecurrence', () => {
  it.each([
    ['2024-02-29', 'yearly', '2025-02-28'],
    ['2025-02-28', 'yearly', '2026-02-28'],
    ['2024-12-31', 'monthly', '2025-01-31'],
    ['2024-12-25', 'weekly', '2025-01-01'],
    ['2025-01-31', 'quarterly', '2025-04-30'],
  ])('steps %s %s to %s', (date, frequency, expected) => {
    expect(useRecurrence().nextRecurrenceDate(date, frequency)).toBe(expected)
  })

  it.each([
    ['biweekly', 1, 'Every fortnight'],
    ['biweekly', 3, 'Every 3 fortnights'],
    ['monthly', 2, 'Every 2 months'],
  ])('describes %s ×%i', (frequency, n, expected) => {
    expect(useRecurrence().describeRecurrence(frequency, n)).toBe(expected)
  })
})
