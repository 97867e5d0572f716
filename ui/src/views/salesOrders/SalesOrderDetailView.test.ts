import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { heldAnswer } from '@/testing/heldAnswer'
import SalesOrderDetailView from './SalesOrderDetailView.vue'
import { newSalesOrder } from './salesOrderModel'
import type { SalesOrder } from './types'
import { q } from '@/testing/byTestid'

const ORDER: SalesOrder = {
  ...newSalesOrder(),
  id: 4,
  order_number: 'SO-1004',
  customer_id: 1,
  customer_name: 'Harbor Supply',
  order_date: '2026-03-01',
  total: 250,
  line_items: [
    {
      id: 41,
      line_order: 0,
      description: 'Steel shelving',
      attributes: [],
      quantity: 10,
      quantity_invoiced: 0,
      unit_price: 25,
      discount_percent: 0,
      tax_amount: 0,
      line_total: 250,
    },
  ],
}

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_sales_order: () => ORDER,
    get_sales_order_invoice_refs: () => [],
    create_invoice_from_sales_order: () => ({ id: 9 }),
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/sales-orders/4', [
    { path: '/sales-orders', component: stand('list') },
    { path: '/sales-orders/:id', component: SalesOrderDetailView },
    { path: '/invoices/:id', component: stand('invoice') },
    { path: '/customers/:id', component: stand('customer') },
  ])
  return view.wrapper
}


setUpViewTests()

describe('the sales order screen', () => {
  it('offers its quantities to invoice only once they are filled in, and invoices what is typed', async () => {
    // The order comes at once and its invoices late: a box shown before them took what was typed
    // and then lost it to the remainder, so the whole order was invoiced.
    const invoices = heldAnswer()
    const calls = core({ get_sales_order_invoice_refs: () => invoices.hold([]) })
    const w = await open()
    expect(q(w, 'so-invoice-now')).toHaveLength(0)
    expect(q(w, 'so-detail-loading')).toHaveLength(1)

    await invoices.releaseLast()
    const [box] = q(w, 'so-invoice-now')
    expect((box.element as HTMLInputElement).value).toBe('10')
    await box.trigger('focus')
    await box.setValue('5')
    await box.trigger('blur')
    await w.get('[data-testid="so-create-invoice"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'create_invoice_from_sales_order').map((a) => (a.request as { lines: unknown }).lines)).toEqual([
      [{ sales_order_line_item_id: 41, quantity: 5 }],
    ])
  })
})
