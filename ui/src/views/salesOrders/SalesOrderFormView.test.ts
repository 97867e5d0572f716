import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call } from '@/testing/commandCore'
import { salesFormLookups } from '@/testing/lineItemsForm'
import SalesOrderFormView from './SalesOrderFormView.vue'
import { newSalesOrder } from './salesOrderModel'
import type { SalesOrder } from './types'
import { one } from '@/testing/byTestid'

const line = (n: number, description: string, quantity: number, unit_price: number, rate: number | null, tax: number) => ({
  id: 40 + n,
  line_order: n,
  description,
  attributes: [],
  quantity,
  quantity_invoiced: 0,
  unit_price,
  discount_percent: 0,
  tax_rate_id: rate,
  tax_amount: tax,
  line_total: Math.round((quantity * unit_price + tax) * 100) / 100,
})

// The order of tests/sales_orders/discounted_tax_test.cpp as the core stores it: 123.51 at 8.25%
// taxed 9.17 on what is left after its 12.35 share of the 10% discount, and 35.00 untaxed.
const stored: SalesOrder = {
  ...newSalesOrder(),
  id: 5,
  order_number: 'SO-1005',
  customer_id: 1,
  discount_percent: 10,
  subtotal: 158.51,
  discount_amount: 15.85,
  tax_amount: 9.17,
  total: 151.83,
  line_items: [line(1, 'Panels', 3, 41.17, 7, 9.17), line(2, 'Set-up', 1, 35, null, 0)],
}

function core(order: SalesOrder = stored): Call[] {
  return answerFrom(invoke, {
    ...salesFormLookups,
    get_sales_order: () => structuredClone(order),
    update_sales_order: ({ order }) => order,
  })
}

async function open(): Promise<VueWrapper> {
  const form = { component: SalesOrderFormView }
  const view = await mountView(
    '/sales-orders/5/edit',
    [
      { path: '/sales-orders', name: 'sales-orders', component: stand('list') },
      { path: '/sales-orders/:id/edit', name: 'sales-order-edit', ...form },
      { path: '/sales-orders/:id', name: 'sales-order-detail', component: stand('detail') },
    ],
    { from: '/sales-orders' },
  )
  return view.wrapper
}


setUpViewTests({ now: new Date(2026, 2, 10, 12) })

describe('a discounted sales order', () => {
  it('shows the stored total, and re-taxes a changed line after its share of the discount', async () => {
    const calls = core()
    const w = await open()
    await flushPromises()
    expect(one(w, 'so-discount').text()).toContain('-$15.85')
    expect(one(w, 'so-total').text()).toContain('$151.83')
    // Four panels: 164.68 of 199.68, so 16.47 of the 19.97 discount, leaving 148.21 taxed 12.23
    // (13.59 before the discount).
    const quantity = w.findAll('[data-testid="lie-quantity"]')[0]
    await quantity.trigger('focus')
    await quantity.setValue('4')
    await flushPromises()
    expect(one(w, 'so-total').text()).toContain('$191.94')
    await one(w, 'so-save').trigger('click')
    await flushPromises()
    const [sent] = callsOf(calls, 'update_sales_order')
    const order = sent.order as SalesOrder
    expect(order).toMatchObject({ subtotal: 199.68, discount_amount: 19.97, tax_amount: 12.23, total: 191.94 })
    expect(order.line_items.map((l) => l.tax_amount)).toEqual([12.23, 0])
    expect(order.line_items.some((l) => 'tax_typed' in l)).toBe(false)
  })
})

describe('the order’s own fields', () => {
  it('shows the stored reference and dates in their boxes and sends what is typed there', async () => {
    const calls = core({ ...stored, customer_po_number: 'PO-77', order_date: '2026-03-01', expected_date: null })
    const w = await open()
    await flushPromises()
    const box = (id: string) => one(w, id).element as HTMLInputElement
    expect([box('so-po').value, box('so-date').value, box('so-expected').value]).toEqual(['PO-77', '2026-03-01', ''])
    expect([box('so-po').type, box('so-date').type, box('so-expected').type]).toEqual(['text', 'date', 'date'])
    await one(w, 'so-po').setValue('PO-78')
    await one(w, 'so-expected').setValue('2026-03-20')
    await one(w, 'so-save').trigger('click')
    await flushPromises()
    const order = callsOf(calls, 'update_sales_order')[0].order as SalesOrder
    expect(order).toMatchObject({ customer_po_number: 'PO-78', order_date: '2026-03-01', expected_date: '2026-03-20' })
  })
})
