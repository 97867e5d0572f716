import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { expectGrowsToAll, one, q } from '@/testing/byTestid'
import InvoiceListView from './InvoiceListView.vue'
import type { InvoiceFilter, InvoiceSummary } from './types'


let router: Router

function row(id: number, fields: Partial<InvoiceSummary> = {}): InvoiceSummary {
  return {
    id,
    invoice_number: `INV-${1000 + id}`,
    customer_id: 1,
    customer_name: 'Acme Corp',
    invoice_date: '2026-03-01',
    due_date: '2026-03-31',
    status: 'sent',
    total: 100,
    balance_due: 100,
    currency_code: 'USD',
    exchange_rate: 1,
    ...fields,
  }
}

/** A core holding `rows`; the list honours status, search and per_page as the command does. */
function core(rows: InvoiceSummary[], overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_invoices: ({ filter }) => {
      const f = filter as InvoiceFilter
      let list = rows.filter((r) => f.status === undefined || r.status === f.status)
      if (f.search !== undefined) list = list.filter((r) => r.invoice_number.includes(f.search!))
      return f.per_page === undefined ? list : list.slice(0, f.per_page)
    },
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/invoices', [
    { path: '/invoices', name: 'invoices', component: InvoiceListView },
    { path: '/invoices/new', name: 'invoice-new', component: stand('new') },
    { path: '/invoices/:id', name: 'invoice-detail', component: stand('detail') },
  ])
  router = view.router
  return view.wrapper
}

const filters = (calls: Call[]) => callsOf(calls, 'get_invoices').map((a) => a.filter)

setUpViewTests()

describe('the invoice list', () => {
  it('shows the rows with their count and what is outstanding, leaving out drafts and void invoices', async () => {
    core([
      row(1, { status: 'draft', balance_due: 40 }),
      row(2, { status: 'overdue', balance_due: 60.5 }),
      row(3, { status: 'paid', balance_due: 0 }),
      row(4, { status: 'void', balance_due: 0, total: 500 }),
      row(5, { status: 'partial', balance_due: 25, customer_name: '' }),
    ])
    const w = await open()
    // the overdue 60.50 and the partial 25.00; the draft's 40.00 is not owed yet
    expect(one(w, 'invoice-count').text()).toBe('4 invoices | Outstanding: $85.50')
    expect(q(w, 'invoice-row').map((r) => r.findAll('td')[0].text())).toEqual(['INV-1001', 'INV-1002', 'INV-1003', 'INV-1005'])
    const second = q(w, 'invoice-row')[1].findAll('td')
    expect(second.map((c) => c.text())).toEqual(['INV-1002', 'Acme Corp', 'Mar 1, 2026', 'Mar 31, 2026', 'overdue', '$100.00', '$60.50'])
    expect(second[6].classes()).toContain('invoice-owing')

    await one(w, 'invoice-show-voided').setValue(true)
    expect(one(w, 'invoice-count').text()).toBe('5 invoices | Outstanding: $85.50')
  })

  it('shows each invoice in its own currency and what is outstanding in the company\'s', async () => {
    core([
      row(1, { currency_code: 'EUR', exchange_rate: 1.1, total: 1000, balance_due: 400.05 }),
      row(2, { balance_due: 60.5 }),
    ])
    const w = await open()
    const cells = q(w, 'invoice-row').map((r) => r.findAll('td').slice(5).map((c) => c.text()))
    expect(cells).toEqual([['€1,000.00', '€400.05'], ['$100.00', '$60.50']])
    // 400.05 EUR at 1.1 is 440.06 in the books (rounded per invoice), beside the 60.50
    expect(one(w, 'invoice-count').text()).toBe('2 invoices | Outstanding: $500.56')
  })

  it('shows void invoices when the status filter asks for them, starting again from the first page', async () => {
    const calls = core([row(1), row(2, { status: 'void' })])
    const w = await open()
    await one(w, 'invoice-status-filter').setValue('void')
    await flushPromises()
    expect(q(w, 'invoice-row')).toHaveLength(1)
    expect(one(w, 'invoice-count').text()).toContain('1 invoices')
    expect(filters(calls)).toEqual([{ per_page: 100 }, { per_page: 100, status: 'void' }])
  })

  it('searches on Enter and offers more only when a full page came back', async () => {
    const many = Array.from({ length: 150 }, (_, i) => row(i + 1))
    const calls = core(many)
    const w = await open()
    await expectGrowsToAll(w, 'invoice', 100, 150)

    await one(w, 'invoice-search').setValue('INV-110')
    await one(w, 'invoice-search').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(filters(calls).slice(1)).toEqual([{ per_page: 200 }, { per_page: 100, search: 'INV-110' }])
    expect(q(w, 'invoice-row')).toHaveLength(10)
  })

  it.each([
    [100, true],
    [99, false],
  ])('with %i invoices loaded, "Show more invoices" shows: %s', async (n, shown) => {
    core(Array.from({ length: n }, (_, i) => row(i + 1)))
    const w = await open()
    expect(q(w, 'invoice-show-more').length === 1).toBe(shown)
  })

  it('sorts by a clicked heading, numbers ascending first and amounts descending, and remembers it', async () => {
    const calls = core([row(1)])
    const w = await open()
    const heading = (label: string) => w.findAll('th button').find((b) => b.text().startsWith(label))!
    await heading('Invoice #').trigger('click')
    await heading('Invoice #').trigger('click')
    await heading('Total').trigger('click')
    await flushPromises()
    expect(filters(calls).slice(1)).toEqual([
      { per_page: 100, sort_by: 'number', sort_dir: 'asc' },
      { per_page: 100, sort_by: 'number', sort_dir: 'desc' },
      { per_page: 100, sort_by: 'total', sort_dir: 'desc' },
    ])
    expect(JSON.parse(localStorage.getItem('list-sort:invoices')!)).toEqual({ by: 'total', dir: 'desc' })
    localStorage.removeItem('list-sort:invoices')
  })

  it('opens an invoice from its row', async () => {
    core([row(7)])
    const w = await open()
    await q(w, 'invoice-row')[0].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/invoices/7')
  })

  it('says so when nothing is found, and shows a failure instead of an empty list', async () => {
    core([])
    const empty = await open()
    expect(one(empty, 'invoice-empty').text()).toBe('No invoices found')
    empty.unmount()

    core([], {
      get_invoices: () => {
        throw 'Command get_invoices not found'
      },
    })
    const failed = await open()
    expect(one(failed, 'invoice-error').text()).toBe('Error loading invoices: Command get_invoices not found')
    expect(q(failed, 'invoice-empty')).toHaveLength(0)
  })
})
