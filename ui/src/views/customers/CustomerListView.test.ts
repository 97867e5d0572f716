import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { useTerminology } from '@/composables/useTerminology'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import CustomerListView from './CustomerListView.vue'
import type { CustomerFilter, CustomerListRow } from './types'
import { q, one, expectGrowsToAll } from '@/testing/byTestid'

let router: Router

function row(id: number, name: string, fields: Partial<CustomerListRow> = {}): CustomerListRow {
  return { id, customer_number: null, display_name: name, email: null, phone: null, balance_due: 0, is_active: true, ...fields }
}

/** A core holding `rows`: the list honours search, is_active and per_page as the command does. */
function core(rows: CustomerListRow[], overrides: Record<string, Handler> = {}, entityType = 'llc'): Call[] {
  const calls = answerFrom(invoke, {
    get_company_settings: () => ({ entity_type: entityType }),
    get_customers: ({ filter }) => {
      const f = filter as CustomerFilter
      let list = rows.filter((r) => f.is_active === undefined || r.is_active === f.is_active)
      if (f.search !== undefined) {
        const needle = f.search.toLowerCase()
        list = list.filter((r) => r.display_name.toLowerCase().includes(needle))
      }
      return f.per_page === undefined ? list : list.slice(0, f.per_page)
    },
    delete_customer: ({ id }) => {
      const i = rows.findIndex((r) => r.id === id)
      if (i >= 0) rows.splice(i, 1)
      return null
    },
    ...overrides,
  })
  void useTerminology().refresh()
  return calls
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/customers', [
    { path: '/customers', component: CustomerListView },
    { path: '/customers/new', component: stand('new') },
    { path: '/customers/:id', component: stand('detail') },
  ])
  router = view.router
  return view.wrapper
}

const rowTexts = (w: VueWrapper) => q(w, 'customer-row').map((r) => r.findAll('td').slice(1).map((c) => c.text()))
const listFilters = (calls: Call[]) => callsOf(calls, 'get_customers').map((a) => a.filter)

async function tick(w: VueWrapper, names: string[]) {
  for (const name of names) {
    await q(w, 'customer-row')
      .find((r) => r.text().includes(name))!
      .get('[data-testid="customer-select"]')
      .setValue(true)
  }
}

async function search(w: VueWrapper, text: string) {
  await one(w, 'customer-search').setValue(text)
  await one(w, 'customer-search').trigger('keydown', { key: 'Enter' })
  await flushPromises()
}

setUpViewTests()

describe('the customer list', () => {
  it('shows each customer as the core lists it', async () => {
    core([
      row(1, 'Acme Corp', { customer_number: 'C-001', email: 'ap@acme.test', phone: '555-0100', balance_due: 1250.5 }),
      row(2, 'Smith', { is_active: false, balance_due: 0 }),
    ])
    const w = await open()
    expect(w.get('h1').text()).toBe('Customers')
    expect(one(w, 'customer-count').text()).toBe('2 customers')
    expect(rowTexts(w)).toEqual([
      ['Acme CorpC-001', 'ap@acme.test', '555-0100', '$1,250.50', 'Active'],
      ['Smith', '-', '-', '$0.00', 'Inactive'],
    ])
    expect(q(w, 'customer-row')[0].get('.customer-number').text()).toBe('C-001')
    expect(q(w, 'customer-row')[1].find('.customer-number').exists()).toBe(false)
    const [owing, settled] = q(w, 'customer-row').map((r) => r.findAll('td')[4])
    expect(owing.classes()).toContain('customer-owing')
    expect(settled.classes()).not.toContain('customer-owing')
    expect(q(w, 'customer-row')[0].get('[data-testid="customer-select"]').attributes('aria-label')).toBe('Select Acme Corp')
  })

  it('asks for one page at a time and grows it on request', async () => {
    const many = Array.from({ length: 130 }, (_, i) => row(i + 1, `Customer ${String(i + 1).padStart(3, '0')}`))
    const calls = core(many)
    const w = await open()
    await expectGrowsToAll(w, 'customer', 100, 130)
    expect(listFilters(calls)).toEqual([{ per_page: 100 }, { per_page: 200 }])
  })

  it('searches on Enter only, and filters by status', async () => {
    const calls = core([row(1, 'Acme Corp'), row(2, 'Beta LLC', { is_active: false }), row(3, 'Gamma')])
    const w = await open()
    await one(w, 'customer-search').setValue('acme')
    await flushPromises()
    expect(listFilters(calls)).toHaveLength(1)

    await one(w, 'customer-search').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(rowTexts(w).map((r) => r[0])).toEqual(['Acme Corp'])
    expect(one(w, 'customer-count').text()).toBe('1 customer')

    await search(w, 'zzz')
    expect(one(w, 'customer-empty').text()).toBe('No customers found')
    expect(one(w, 'customer-count').text()).toBe('0 customers')

    await search(w, '')
    await one(w, 'customer-status-filter').setValue('inactive')
    await flushPromises()
    expect(rowTexts(w).map((r) => r[0])).toEqual(['Beta LLC'])
    expect(listFilters(calls)).toEqual([
      { per_page: 100 },
      { per_page: 100, search: 'acme' },
      { per_page: 100, search: 'zzz' },
      { per_page: 100 },
      { per_page: 100, is_active: false },
    ])
  })

  it('says it is loading until the core answers', async () => {
    let answer: (rows: CustomerListRow[]) => void = () => {}
    core([], { get_customers: () => new Promise((resolve) => (answer = resolve)) })
    const w = await open()
    expect(one(w, 'customer-loading').text()).toBe('Loading...')
    answer([row(1, 'Acme Corp')])
    await flushPromises()
    expect(q(w, 'customer-loading')).toHaveLength(0)
    expect(q(w, 'customer-row')).toHaveLength(1)
  })

  it('opens a customer from its row, but a tick only selects', async () => {
    core([row(7, 'Acme Corp')])
    const w = await open()
    await q(w, 'customer-row')[0].get('[data-testid="customer-select"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/customers')
    expect(one(w, 'customer-bulk-bar').text()).toContain('1 selected')
    await q(w, 'customer-row')[0].findAll('td')[1].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/customers/7')
  })

  it('ticks every listed customer with Select all, and none on a second click', async () => {
    core([row(1, 'A'), row(2, 'B'), row(3, 'C')])
    const w = await open()
    await tick(w, ['B'])
    expect((one(w, 'customer-select-all').element as HTMLInputElement).checked).toBe(false)
    await one(w, 'customer-select-all').setValue(true)
    expect(one(w, 'customer-bulk-bar').text()).toContain('3 selected')
    expect((one(w, 'customer-select-all').element as HTMLInputElement).checked).toBe(true)
    await one(w, 'customer-select-all').trigger('change')
    expect(q(w, 'customer-bulk-bar')).toHaveLength(0)
  })

  it('uses the words of a non-profit in its headings', async () => {
    core([row(1, 'Friends of the Park')], {}, 'nonprofit')
    const w = await open()
    await flushPromises()
    expect(w.get('h1').text()).toBe('Donors')
    expect(w.findAll('th')[1].text()).toBe('Donor')
    expect(one(w, 'customer-add').text()).toBe('Add Donor')
    expect(one(w, 'customer-count').text()).toBe('1 customer')
  })
})

describe('bulk deletion', () => {
  it('deletes in the order ticked, skips the refused one and names it', async () => {
    const rows = [row(1, 'Acme Corp'), row(2, 'Beta LLC'), row(3, 'Gamma')]
    const calls = core(rows, {
      delete_customer: ({ id }) => {
        if (id === 2) throw 'Validation error: Cannot delete customer with existing history. Deactivate it instead.'
        rows.splice(
          rows.findIndex((r) => r.id === id),
          1,
        )
        return null
      },
    })
    const w = await open()
    await tick(w, ['Gamma', 'Beta LLC', 'Acme Corp'])
    await one(w, 'customer-bulk-delete').trigger('click')
    const dialog = w.get('[role="alertdialog"]')
    expect(dialog.get('h2').text()).toBe('Delete selected customers?')
    expect(dialog.get('p').element.textContent).toBe(
      "You're about to permanently delete 3 customers. This cannot be undone.\n\n" +
        "Customers that have invoices or other history can't be deleted and will be skipped — deactivate those instead.",
    )
    await dialog.findAll('button').find((b) => b.text() === 'Delete')!.trigger('click')
    await flushPromises()

    expect(callsOf(calls, 'delete_customer')).toEqual([{ id: 3 }, { id: 2 }, { id: 1 }])
    expect(w.find('[role="alertdialog"]').exists()).toBe(false)
    expect(q(w, 'customer-bulk-bar')).toHaveLength(0)
    expect(one(w, 'customer-bulk-note').find('p').text()).toBe(
      'Deleted 2. 1 could not be deleted because they have invoices or other history — deactivate those instead.',
    )
    expect(one(w, 'customer-bulk-failures').text()).toBe(
      'Beta LLC: Validation error: Cannot delete customer with existing history. Deactivate it instead.',
    )
    expect(rowTexts(w).map((r) => r[0])).toEqual(['Beta LLC'])
  })

  it.each([
    [1, 'Deleted 1 customer.', 'You\'re about to permanently delete 1 customer. This'],
    [2, 'Deleted 2 customers.', 'You\'re about to permanently delete 2 customers. This'],
  ])('reports %i deletions that all went through', async (n, note, question) => {
    core([row(1, 'A'), row(2, 'B'), row(3, 'C')])
    const w = await open()
    await tick(w, ['A', 'B'].slice(0, n))
    await one(w, 'customer-bulk-delete').trigger('click')
    expect(w.get('[role="alertdialog"] p').text()).toContain(question)
    await w.findAll('[role="alertdialog"] button').find((b) => b.text() === 'Delete')!.trigger('click')
    await flushPromises()
    expect(one(w, 'customer-bulk-note').text()).toBe(note)
    expect(q(w, 'customer-bulk-failures')).toHaveLength(0)
    expect(q(w, 'customer-row')).toHaveLength(3 - n)
  })

  it('keeps the applied search when the list comes back after deleting', async () => {
    const calls = core([row(1, 'Acme Corp'), row(2, 'Acme Labs'), row(3, 'Gamma')])
    const w = await open()
    await search(w, 'acme')
    await tick(w, ['Acme Labs'])
    await one(w, 'customer-bulk-delete').trigger('click')
    await w.findAll('[role="alertdialog"] button').find((b) => b.text() === 'Delete')!.trigger('click')
    await flushPromises()
    expect(rowTexts(w).map((r) => r[0])).toEqual(['Acme Corp'])
    expect(listFilters(calls).at(-1)).toEqual({ per_page: 100, search: 'acme' })
  })
})
