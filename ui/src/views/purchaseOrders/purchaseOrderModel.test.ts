import { describe, expect, it } from 'vitest'
import {
  billRequest,
  billRows,
  blankLine,
  daysAfter,
  isLate,
  listFigures,
  newOrder,
  orderActions,
  orderToSave,
  receivedPercent,
  receiveRequest,
  receiveRows,
  recomputeLine,
  validateOrder,
} from './purchaseOrderModel'
import type { PurchaseOrder, PurchaseOrderLine, PurchaseOrderSummary } from './types'

function line(id: number, quantity: number, received = 0, billed = 0): PurchaseOrderLine {
  return { ...blankLine(), id, description: `L${id}`, quantity, received_quantity: received, billed_quantity: billed }
}

function order(status: PurchaseOrder['status'], lines: PurchaseOrderLine[]): PurchaseOrder {
  return { ...newOrder(3, '2024-06-15'), id: 9, status, line_items: lines }
}

describe('the purchase order form', () => {
  it('totals a line as quantity × price and adds the tax', () => {
    const o = newOrder(0, '2024-06-15')
    o.line_items[0].quantity = 3
    o.line_items[0].unit_price = 2.5
    o.tax_amount = 1.2
    recomputeLine(o, o.line_items[0])
    expect(o.line_items[0].line_total).toBe(7.5)
    expect(o.subtotal).toBe(7.5)
    expect(o.total).toBeCloseTo(8.7, 10)
  })

  it('checks in order and counts a description of spaces as filled', () => {
    expect(validateOrder({ ...newOrder(0, ''), po_number: ' ' })).toEqual([
      'Vendor is required',
      'PO number is required',
      'Order date is required',
      'At least one line item with a description is required',
    ])
    const o = { ...newOrder(12, '2024-06-15'), po_number: 'PO-0001' }
    expect(validateOrder(o)).toEqual(['At least one line item with a description is required'])
    o.line_items[0].description = '  '
    expect(validateOrder(o)).toEqual([])
  })

  it('saves only the described lines, numbered from 0', () => {
    const o = order('draft', [line(1, 1), { ...line(2, 1), description: '' }, line(3, 1)])
    expect(orderToSave(o).line_items.map((l) => [l.id, l.line_order])).toEqual([
      [1, 0],
      [3, 1],
    ])
  })

  it('dates the expected delivery 14 days on, across a month end', () => {
    expect(daysAfter('2024-06-20', 14)).toBe('2024-07-04')
  })
})

describe('the purchase order screen', () => {
  it.each<[PurchaseOrder['status'], { markSent: boolean; receive: boolean; bill: boolean }]>([
    ['draft', { markSent: true, receive: false, bill: false }],
    ['sent', { markSent: false, receive: true, bill: true }],
    ['partial', { markSent: false, receive: true, bill: true }],
    ['received', { markSent: false, receive: false, bill: true }],
    ['cancelled', { markSent: false, receive: false, bill: false }],
  ])('offers the actions of a %s order', (status, want) => {
    expect(orderActions(order(status, [line(1, 5)]))).toEqual(want)
  })

  it('offers no bill once every line is billed within the slack', () => {
    expect(orderActions(order('sent', [line(1, 5, 0, 4.9996)])).bill).toBe(false)
  })

  it('receives the remainders it presets and sends nothing when every row is 0', () => {
    const o = order('partial', [line(1, 10, 4), line(2, 3, 3)])
    const rows = receiveRows(o)
    expect(rows.map((r) => r.quantity_received)).toEqual([6, 0])
    const form = { receipt_date: '2024-06-15', received_by: '', notes: '' }
    expect(receiveRequest(9, form, rows)).toEqual({
      purchase_order_id: 9,
      receipt_date: '2024-06-15',
      items: [{ line_item_id: 1, quantity_received: 6 }],
    })
    rows[0].quantity_received = 0
    expect(receiveRequest(9, form, rows)).toBeNull()
  })

  it('bills the rows above 0 and lists only lines left to bill', () => {
    const rows = billRows(order('sent', [line(1, 10, 0, 4), line(2, 2, 0, 2), line(3, 1)]))
    expect(rows.map((r) => [r.line_item_id, r.quantity])).toEqual([
      [1, 6],
      [3, 1],
    ])
    rows[1].quantity = 0
    const request = billRequest(9, { bill_date: 'a', due_date: 'b', reference_number: '', receive: true }, rows)
    expect(request.lines).toEqual([{ line_item_id: 1, quantity: 6 }])
    expect(request.reference_number).toBe('')
  })

  it('shows 0% received for an order of nothing', () => {
    expect(receivedPercent(order('sent', []))).toBe(0)
    expect(receivedPercent(order('sent', [line(1, 4, 1)]))).toBe(25)
  })
})

describe('the purchase order list', () => {
  const row = (status: PurchaseOrderSummary['status'], total: number, expected: string | null): PurchaseOrderSummary => ({
    id: 1, po_number: 'PO-1', vendor_id: 1, vendor_name: 'V', order_date: '2024-06-01',
    expected_date: expected, status, total, items_received: 0, items_ordered: 0,
  })

  it('counts the rows shown and values the open ones', () => {
    expect(listFigures([row('draft', 5, null), row('sent', 10, null), row('partial', 2.5, null), row('received', 99, null)])).toEqual({
      draft: 1,
      sent: 1,
      partial: 1,
      openValue: 12.5,
    })
  })

  it('marks a late delivery only while goods are awaited', () => {
    expect(isLate(row('sent', 0, '2024-06-01'), '2024-06-15')).toBe(true)
    expect(isLate(row('received', 0, '2024-06-01'), '2024-06-15')).toBe(false)
    expect(isLate(row('partial', 0, null), '2024-06-15')).toBe(false)
  })
})
