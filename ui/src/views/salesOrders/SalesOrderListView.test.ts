import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call } from '@/testing/commandCore'
import SalesOrderListView from './SalesOrderListView.vue'
import type { SalesOrderFilter, SalesOrderSummary } from './types'
import { q } from '@/testing/byTestid'

function row(id: number, fields: Partial<SalesOrderSummary> = {}): SalesOrderSummary {
  return {
    id,
    order_number: `SO-${1000 + id}`,
    customer_id: 1,
    customer_name: 'Acme Corp',
    order_date: '2026-03-01',
    expected_date: null,
    status: 'open',
    total: 100,
    uninvoiced_total: 100,
    ...fields,
  }
}

function core(rows: SalesOrderSummary[]): Call[] {
  return answerFrom(invoke, {
    get_sales_orders: ({ filter }) => {
      const f = filter as SalesOrderFilter
      return f.open_only ? rows.filter((r) => r.status === 'open' || r.status === 'partially_invoiced') : rows
    },
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/sales-orders', [
    { path: '/sales-orders', name: 'sales-orders', component: SalesOrderListView },
    { path: '/sales-orders/new', name: 'sales-order-new', component: stand('new') },
    { path: '/sales-orders/:id', name: 'sales-order-detail', component: stand('detail') },
  ])
  return view.wrapper
}

const filters = (calls: Call[]) => callsOf(calls, 'get_sales_orders').map((a) => a.filter)

setUpViewTests()

describe('the sales-order list', () => {
  it('shows status labels and what is left, a dash when nothing is', async () => {
    core([
      row(1, { status: 'partially_invoiced', uninvoiced_total: 29.7 }),
      row(2, { status: 'closed', uninvoiced_total: 0 }),
      row(3, { status: 'cancelled', uninvoiced_total: 12 }),
    ])
    const w = await open()
    expect(q(w, 'so-status').map((s) => s.text())).toEqual(['Partly Invoiced', 'Closed', 'Cancelled'])
    expect(q(w, 'so-left').map((s) => s.text())).toEqual(['$29.70', '—', '$12.00'])
  })

  it('sends only open_only at first, then the remembered sort, and the box narrows the list', async () => {
    const calls = core([row(1), row(2, { status: 'closed' })])
    const w = await open()
    expect(filters(calls)).toEqual([{ open_only: false }])
    const customerHeader = w.findAll('th button').find((b) => b.text().startsWith('Customer'))!
    await customerHeader.trigger('click')
    await flushPromises()
    await customerHeader.trigger('click')
    await flushPromises()
    expect(filters(calls).slice(1)).toEqual([
      { open_only: false, sort_by: 'customer', sort_dir: 'asc' },
      { open_only: false, sort_by: 'customer', sort_dir: 'desc' },
    ])
    expect(JSON.parse(localStorage.getItem('list-sort:sales-orders')!)).toEqual({ by: 'customer', dir: 'desc' })
    await w.get('[data-testid="so-open-only"]').setValue(true)
    await flushPromises()
    expect(filters(calls).at(-1)).toEqual({ open_only: true, sort_by: 'customer', sort_dir: 'desc' })
    expect(q(w, 'so-row')).toHaveLength(1)
  })
})
