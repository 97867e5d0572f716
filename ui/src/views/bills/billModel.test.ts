import { describe, expect, it } from 'vitest'
import { addDays, billFigures, linesToSave, newBill, recomputeBill } from './billModel'
import { buildRequest, isPayable, setDiscount, toggleRow, toRows, totalOf, visibleRows } from './payBillsModel'
import type { PayableBill } from './types'

describe('bill arithmetic', () => {
  it('rounds each line to cents and sums the shown totals', () => {
    const bill = newBill('2024-06-01')
    bill.line_items = [
      { account_id: 1, description: 'a', quantity: 3, unit_price: 0.335, line_total: 0, line_order: 0 },
      { account_id: 1, description: 'b', quantity: 1, unit_price: 2.5, line_total: 0, line_order: 1 },
    ]
    bill.tax_amount = 1
    recomputeBill(bill)
    expect(bill.line_items[0].line_total).toBe(1.01)
    expect(bill.subtotal).toBe(3.51)
    expect(bill.total).toBe(4.51)
    expect(bill.balance_due).toBe(4.51)
  })

  it('saves only complete lines and totals what it saves', () => {
    const bill = newBill('2024-06-01')
    bill.line_items = [
      { account_id: 1, description: 'kept', quantity: 1, unit_price: 10, line_total: 10, line_order: 3 },
      { account_id: 0, description: 'no account', quantity: 1, unit_price: 5, line_total: 5, line_order: 4 },
      { account_id: 2, description: '  ', quantity: 1, unit_price: 7, line_total: 7, line_order: 5 },
    ]
    const saved = linesToSave(bill)
    expect(saved.line_items.map((l) => [l.description, l.line_order])).toEqual([['kept', 0]])
    expect(saved.total).toBe(10)
  })

  it.each([
    ['2024-02-20', 15, '2024-03-06'],
    ['2024-12-25', 10, '2025-01-04'],
    ['2024-01-31', 30, '2024-03-01'],
  ])('adds days across months: %s + %i', (from, days, to) => {
    expect(addDays(from, days)).toBe(to)
  })

  it('computes the four figures from the listed rows', () => {
    const today = '2024-06-15'
    const rows = [
      { status: 'unpaid', due_date: '2024-06-15', bill_date: '2024-06-01', total: 10, balance_due: 10 },
      { status: 'partial', due_date: '2024-06-22', bill_date: '2024-06-01', total: 20, balance_due: 5 },
      { status: 'unpaid', due_date: '2024-06-23', bill_date: '2024-06-01', total: 7, balance_due: 7 },
      { status: 'unpaid', due_date: '2024-06-14', bill_date: '2024-05-01', total: 3, balance_due: 3 },
      { status: 'void', due_date: '2024-06-01', bill_date: '2024-06-01', total: 9, balance_due: 9 },
      { status: 'paid', due_date: '2024-06-01', bill_date: '2024-06-01', total: 40, balance_due: 0 },
      { status: 'paid', due_date: '2024-05-01', bill_date: '2024-05-31', total: 50, balance_due: 0 },
    ]
    expect(billFigures(rows, today)).toEqual({ unpaid: 25, dueThisWeek: 15, overdue: 3, paidThisMonth: 40 })
  })
})

describe('Pay Bills choices', () => {
  const bill = (id: number, vendor: number, due: string, balance: number, foreign: string | null = null): PayableBill => ({
    id,
    bill_number: `BILL-${id}`,
    vendor_id: vendor,
    vendor_name: `V${vendor}`,
    bill_date: '2024-06-01',
    due_date: due,
    total: balance,
    balance_due: balance,
    discount: null,
    foreign_currency: foreign,
  })

  it('chooses whole balances, lowers the amount for a discount and resets on re-choosing', () => {
    const [row] = toRows([bill(1, 1, '2024-06-10', 100)])
    toggleRow(row)
    expect(row.amount).toBe(100)
    setDiscount(row, 2)
    expect(row.amount).toBe(98)
    toggleRow(row)
    toggleRow(row)
    expect([row.amount, row.discount]).toEqual([100, 0])
  })

  it('keeps chosen rows visible and in the request when filtered away', () => {
    const rows = toRows([bill(1, 1, '2024-06-10', 100), bill(2, 2, '2024-07-30', 50), bill(3, 2, '2024-06-01', 5, 'EUR')])
    toggleRow(rows[1])
    toggleRow(rows[2])
    expect(rows[2].chosen).toBe(false)
    expect(visibleRows(rows, '2024-06-20', null, false).map((r) => r.bill.id)).toEqual([1, 2, 3])
    expect(visibleRows(rows, '2024-06-20', 1, false).map((r) => r.bill.id)).toEqual([1])
    const request = buildRequest(rows, {
      payment_date: '2024-06-15',
      bank_account_id: null,
      payment_method: 'cash',
      first_check_number: '100',
      memo: '  ',
    })
    expect(request.first_check_number).toBeNull()
    expect(request.memo).toBeNull()
    expect(request.bills).toEqual([{ bill_id: 2, amount: 50, discount: 0 }])
  })

  it.each([
    [100, 0, true],
    [100.005, 0, true],
    [100.01, 0, false],
    [-1, 0, false],
    [0, 0, false],
    [90, -1, false],
  ])('amount %d with discount %d payable: %s', (amount, discount, ok) => {
    const rows = toRows([bill(1, 1, '2024-06-10', 100)])
    toggleRow(rows[0])
    rows[0].amount = amount
    rows[0].discount = discount
    expect(isPayable(rows)).toBe(ok)
    expect(totalOf(rows)).toBe(Math.round(amount * 100) / 100)
  })
})
