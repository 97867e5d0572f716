import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import {
  badgeText,
  dueText,
  notificationCount,
  overdueBills,
  overdueSections,
  receiptsText,
  titleLine,
  localToday,
  type BillSummary,
} from './notifications'

// West of UTC, where the evening already has tomorrow's UTC date.
const previousTz = process.env.TZ
beforeAll(() => {
  process.env.TZ = 'America/Chicago'
})
afterAll(() => {
  process.env.TZ = previousTz
})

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

  it('takes today as the local date', () => {
    expect(localToday(new Date(2025, 2, 10, 23, 30))).toBe('2025-03-10')
    expect(localToday(new Date(2025, 2, 11, 0, 15))).toBe('2025-03-11')
  })
})

describe('due text', () => {
  const now = new Date(2025, 2, 10, 15, 0)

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

  it('counts whole days of the local calendar, late in the evening and across a clock change', () => {
    expect(dueText('2025-03-09', new Date(2025, 2, 10, 0, 0))).toBe('1 day overdue')
    expect(dueText('2025-03-09', new Date(2025, 2, 9, 23, 59))).toBe('Due today')
    expect(dueText('2025-03-01', new Date(2025, 3, 1, 0, 30))).toBe('31 days overdue')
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

describe('overdue sections', () => {
  const invoice = (id: number) => ({ id, invoice_number: `INV-${id}`, customer_name: null, due_date: '2026-01-02', balance_due: 5 })

  it('lists invoices before bills, the first five rows of each, and leaves out a kind with none', () => {
    const both = overdueSections([1, 2, 3, 4, 5, 6, 7].map(invoice), [bill(9, 'open', '2026-01-03')])
    expect(both.map((s) => [s.testid, s.total, s.rows.map((r) => r.id)])).toEqual([
      ['overdue-invoices', 7, [1, 2, 3, 4, 5]],
      ['overdue-bills', 1, [9]],
    ])
    expect(both[1].rows[0]).toEqual({ id: 9, title: 'B-9 - Acme', amount: 10, due: '2026-01-03' })
    expect(overdueSections([], [bill(9, 'open', '2026-01-03')]).map((s) => s.path)).toEqual(['/bills'])
    expect(overdueSections([], [])).toEqual([])
  })
})
