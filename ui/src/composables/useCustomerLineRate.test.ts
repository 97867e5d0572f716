import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Component } from 'vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom } from '@/testing/commandCore'
import { pickProduct as pick } from '@/testing/lineItemsForm'
import EstimateFormView from '@/views/estimates/EstimateFormView.vue'
import SalesOrderFormView from '@/views/salesOrders/SalesOrderFormView.vue'

setUpViewTests({ now: new Date(2026, 2, 10, 12) })

/** Acme is taxed at County (7), Beta is exempt though it has a rate on file; Shelf is taxable, the gift card not. */
function core(): void {
  answerFrom(invoke, {
    get_customers: () => [
      { id: 1, display_name: 'Acme Corp' },
      { id: 2, display_name: 'Beta LLC' },
    ],
    get_customer: ({ id }) =>
      id === 2 ? { id: 2, tax_rate_id: 7, tax_exempt: true } : { id: 1, tax_rate_id: 7, tax_exempt: false },
    get_tax_rates: () => [
      { id: 7, name: 'County', rate: 8.25, is_active: true },
      { id: 8, name: 'State', rate: 6, is_active: true, is_default: true },
    ],
    get_services: () => [],
    get_products: () => [
      { id: 5, name: 'Shelf', sku: 'SH', unit_price: 40, is_taxable: true, is_service: false, is_active: true },
      { id: 6, name: 'Gift card', sku: 'GC', unit_price: 25, is_taxable: false, is_service: false, is_active: true },
    ],
    get_classes: () => [],
  })
}

const forms: { name: string; path: string; component: Component; customer: string }[] = [
  { name: 'estimate', path: '/estimates/new', component: EstimateFormView, customer: 'ef-customer' },
  { name: 'sales order', path: '/sales-orders/new', component: SalesOrderFormView, customer: 'so-customer' },
]

describe.each(forms)('a new $name', ({ path, component, customer }) => {
  async function open(): Promise<VueWrapper> {
    const list = path.replace('/new', '')
    const view = await mountView(path, [
      { path: list, component: stand('list') },
      { path, component },
    ])
    return view.wrapper
  }


  const rates = (w: VueWrapper) => w.findAll('[data-testid="lie-rate"]').map((r) => (r.element as HTMLSelectElement).value)
  const taxes = (w: VueWrapper) => w.findAll('[data-testid="lie-tax"]').map((t) => (t.element as HTMLInputElement).value)

  it('starts a taxable product at the customer’s rate and a non-taxable one at none', async () => {
    core()
    const w = await open()
    await w.get(`[data-testid="${customer}"]`).setValue('1')
    await flushPromises()
    await w.get('[data-testid="lie-add"]').trigger('click')
    await w.get('[data-testid="lie-add"]').trigger('click')
    await pick(w, 0, 'Shelf')
    await pick(w, 1, 'Gift card')
    expect(rates(w)).toEqual(['7', ''])
    expect(taxes(w)).toEqual(['3.3', '0'])
  })

  it('starts every line of a tax-exempt customer at none, and follows a change of customer', async () => {
    core()
    const w = await open()
    await w.get(`[data-testid="${customer}"]`).setValue('2')
    await flushPromises()
    await w.get('[data-testid="lie-add"]').trigger('click')
    await pick(w, 0, 'Shelf')
    expect(rates(w)).toEqual([''])
    expect(taxes(w)).toEqual(['0'])

    // The exempt customer's lines keep what they have; new ones take the taxed customer's rate.
    await w.get(`[data-testid="${customer}"]`).setValue('1')
    await flushPromises()
    await w.get('[data-testid="lie-add"]').trigger('click')
    await pick(w, 1, 'Shelf')
    expect(rates(w)).toEqual(['', '7'])
  })
})
