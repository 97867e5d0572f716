import { describe, expect, it } from 'vitest'
import {
  badgeText,
  dueText,
  notificationCount,
  overdueBills,
  receiptsText,
  titleLine,
  utcToday,
  type BillSummary,
} from './notifications'

function bill(id: number, status: string, due_date: string | null): BillSummary {
  return { id, bill_number: `B-${id}`, vendor_name: 'Acme', status, due_date, balance_due: 10 }
}

describe('notification count and badge', () => {
  it.each([
    [0, 0, 0, 0, ''],
    [1, 0, 0, 1, '1'],
    [0, 0, 5, 1, '1'],
    [4, 4, 1, 9, '9'],
    [7, 4, 2, 12, '9+'],
    [5, 5, 0, 10, '9+'],
  ])('%i invoices, %i bills, %i receipts count %i and read %j', (inv, bills, receipts, count, badge) => {
    expect(notificationCount(inv, bills, receipts)).toBe(count)
    expect(badgeText(count)).toBe(badge)
  })
})

describe('overdue bills', () => {
  const today = '2025-03-10'

  it('keeps bills still owed whose due date has passed', () => {
    const bills = [
      bill(1, 'unpaid', '2025-03-09'),
      bill(2, 'partial', '2024-12-31'),
      bill(3, 'unpaid', '2025-03-10'), // due today: not yet overdue
      bill(4, 'paid', '2020-01-01'),
      bill(5, 'void', '2020-01-01'),
      bill(6, 'unpaid', '2025-04-01'),
      bill(7, 'unpaid', null),
      bill(8, 'unpaid', ''),
    ]
    expect(overdueBills(bills, today).map((b) => b.id)).toEqual([1, 2])
  })

  it('takes today as the UTC date', () => {
    expect(utcToday(new Date('2025-03-10T23:30:00-05:00'))).toBe('2025-03-11')
    expect(utcToday(new Date('2025-03-10T00:15:00Z'))).toBe('2025-03-10')
  })
})

describe('due text', () => {
  const now = new Date('2025-03-10T15:00:00Z')

  it.each([
    ['2025-03-10', 'Due today'],
    ['2025-03-20', 'Due today'],
    ['2025-03-09', '1 day overdue'],
    ['2025-03-01', '9 days overdue'],
    ['2024-03-10', '365 days overdue'],
    ['not a date', ''],
    [null, ''],
  ])('%s reads %j', (due, text) => {
    expect(dueText(due, now)).toBe(text)
  })

  it('counts whole days from midnight UTC, rounded down', () => {
    expect(dueText('2025-03-09', new Date('2025-03-10T00:00:00Z'))).toBe('1 day overdue')
    expect(dueText('2025-03-09', new Date('2025-03-09T23:59:59Z'))).toBe('Due today')
  })
})

describe('row texts', () => {
  it.each([
    [1, '1 pending receipt'],
    [2, '2 pending receipts'],
  ])('%i receipts read %j', (n, text) => {
    expect(receiptsText(n)).toBe(text)
  })

  it('joins number and party with a dash, leaving out a missing party', () => {
    expect(titleLine('INV-0007', 'Acme Ltd')).toBe('INV-0007 - Acme Ltd')
    expect(titleLine('INV-0007', null)).toBe('INV-0007')
  })
})
