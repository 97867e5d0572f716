import { describe, expect, it } from 'vitest'
import { formRefusal, invoiceRequest, newSalesOrder, orderActions, orderValue } from './salesOrderModel'
import type { SalesOrder, SalesOrderLineItem } from './types'

function line(fields: Partial<SalesOrderLineItem> = {}): SalesOrderLineItem {
  return {
    id: 1,
    line_order: 0,
    description: 'Crates',
    attributes: [],
    quantity: 10,
    quantity_invoiced: 0,
    unit_price: 5,
    discount_percent: 0,
    tax_amount: 0,
    line_total: 50,
    ...fields,
  }
}

function order(fields: Partial<SalesOrder> = {}): SalesOrder {
  return { ...newSalesOrder(), id: 7, customer_id: 3, line_items: [line()], ...fields }
}

describe('the sales-order page rules', () => {
  it('offers the actions each status allows', () => {
    const cases: [string, SalesOrder, number, ReturnType<typeof orderActions>][] = [
      ['open, nothing invoiced', order(), 0, { edit: true, closeShort: true, cancel: true, invoice: true, remove: true }],
      ['partly invoiced', order({ status: 'partially_invoiced', line_items: [line({ quantity_invoiced: 4 })] }), 1,
        { edit: false, closeShort: true, cancel: true, invoice: true, remove: false }],
      ['fully invoiced', order({ status: 'closed', line_items: [line({ quantity_invoiced: 10 })] }), 1,
        { edit: false, closeShort: false, cancel: false, invoice: false, remove: false }],
      ['cancelled with nothing invoiced', order({ status: 'cancelled' }), 0,
        { edit: false, closeShort: false, cancel: false, invoice: false, remove: true }],
      ['lines clear but an invoice names it', order({ status: 'open' }), 1,
        { edit: true, closeShort: true, cancel: true, invoice: true, remove: false }],
    ]
    for (const [what, o, invoices, expected] of cases) expect(orderActions(o, invoices), what).toEqual(expected)
  })

  it('builds the invoicing request from the quantities above zero, a blank number as none', () => {
    expect(invoiceRequest(7, { 1: 4, 2: 0, 3: -1 }, '2026-03-02', '   ')).toEqual({
      sales_order_id: 7,
      invoice_date: '2026-03-02',
      invoice_number: null,
      lines: [{ sales_order_line_item_id: 1, quantity: 4 }],
    })
    expect(invoiceRequest(7, { 1: 0 }, '2026-03-02', 'INV-9')).toBeNull()
    expect(invoiceRequest(7, { 1: 2 }, '2026-03-02', ' INV-9 ')?.invoice_number).toBe('INV-9')
  })

  it('refuses a form without customer or lines and values the lines without tax', () => {
    expect(formRefusal(order({ customer_id: 0 }))).toBe('Choose a customer.')
    expect(formRefusal(order({ line_items: [] }))).toBe('Add at least one line.')
    expect(formRefusal(order())).toBeNull()
    expect(orderValue([line({ quantity: 3, unit_price: 10, discount_percent: 10, tax_amount: 2.7 })])).toBeCloseTo(27)
  })
})
