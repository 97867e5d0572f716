import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { keysRest, typeOnFakeClock } from '@/testing/typing'
import ProductListView from './ProductListView.vue'
import { deferred, openAt, product } from './productFixtures'
import type { Product } from './productModel'
import { q } from '@/testing/byTestid'

interface Filter {
  search?: string
  is_active?: boolean
  low_stock?: boolean
  per_page?: number
}

/** get_products answered the way the core filters, including its case-blind LIKE on three fields. */
function listing(stock: Product[]): Handler {
  return ({ filter }) => {
    const f = (filter ?? {}) as Filter
    const term = f.search?.toLowerCase()
    const rows = stock.filter(
      (p) =>
        (term === undefined || [p.name, p.sku, p.description].some((t) => t?.toLowerCase().includes(term))) &&
        (f.is_active === undefined || p.is_active === f.is_active) &&
        (!f.low_stock || (p.track_inventory && p.quantity_on_hand <= p.reorder_point)),
    )
    return f.per_page === undefined ? rows : rows.slice(0, f.per_page)
  }
}

const catalog = [
  product(1, { name: 'Anvil', sku: 'AN-1', description: 'Heavy', unit_price: 120, cost_price: 80, quantity_on_hand: 3, reorder_point: 5, unit_of_measure: 'each' }),
  product(2, { name: 'Bolt', sku: null, unit_price: 0.25, cost_price: 0.1, quantity_on_hand: 1000.5, reorder_point: 100, unit_of_measure: 'box' }),
  product(3, { name: 'Consulting kit', track_inventory: false, unit_price: 50, cost_price: 20, quantity_on_hand: 2 }),
  product(4, { name: 'Drill', is_active: false, quantity_on_hand: 0, reorder_point: 0, unit_price: 90, cost_price: 60 }),
]

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, { get_products: listing(catalog), delete_product: () => null, ...overrides })
}

async function open(): Promise<VueWrapper> {
  return (await openAt('/inventory', { list: ProductListView })).wrapper
}

/** Each row's name and its figure cells; the description and the action links are read apart. */
const rows = (w: VueWrapper) =>
  q(w, 'product-row').map((r) => {
    const cells = r.findAll('td')
    return [cells[0].find('a').text(), ...cells.slice(1, 6).map((c) => c.text())]
  })
const figures = (w: VueWrapper) =>
  ['figure-count', 'figure-low-stock', 'figure-cost-value', 'figure-retail-value'].map((id) => q(w, id)[0].text())
const sentFilters = (calls: Call[]) => callsOf(calls, 'get_products').map((a) => a.filter)

setUpViewTests()

describe('the product list', () => {
  it('shows the active products with prices, stock and status, and the figures over them', async () => {
    const calls = core()
    const w = await open()
    expect(sentFilters(calls)).toEqual([{ is_active: true, per_page: 100 }])
    expect(rows(w)).toEqual([
      ['Anvil', 'AN-1', '$120.00', '$80.00', '3 each', 'Low Stock'],
      ['Bolt', '—', '$0.25', '$0.10', '1,000.5 box', 'In Stock'],
      ['Consulting kit', 'SKU-3', '$50.00', '$20.00', '—', 'Not Tracked'],
    ])
    const first = q(w, 'product-row')[0]
    expect(first.find('.prod-desc').text()).toBe('Heavy')
    expect(q(w, 'product-row')[1].find('.prod-desc').exists()).toBe(false)
    expect(first.findAll('a').map((a) => [a.text(), a.attributes('href')])).toEqual([
      ['Anvil', '/inventory/1'],
      ['View', '/inventory/1'],
      ['Edit', '/inventory/1/edit'],
    ])
    // 3×80 + 1000.5×0.1 + 2×20 at cost; the untracked kit counts in the values but not the alerts.
    expect(figures(w)).toEqual(['3', '1', '$380.05', '$710.13'])
    expect(q(w, 'figure-low-stock')[0].classes()).toContain('prod-stock-low')
    expect(q(w, 'product-figures-partial')).toHaveLength(0)
    expect(q(w, 'product-show-more')).toHaveLength(0)
  })

  it('reloads on every change of search and boxes, and the figures follow the rows listed', async () => {
    typeOnFakeClock()
    const calls = core()
    const w = await open()
    await q(w, 'product-active-only')[0].setValue(false)
    await flushPromises()
    expect(rows(w).map((r) => r[0])).toEqual(['Anvil', 'Bolt', 'Consulting kit', 'Drill'])
    expect(rows(w)[3][5]).toBe('Out of Stock')

    await q(w, 'product-low-stock-only')[0].setValue(true)
    await flushPromises()
    expect(rows(w).map((r) => r[0])).toEqual(['Anvil', 'Drill'])
    expect(figures(w)).toEqual(['2', '2', '$240.00', '$360.00'])

    await q(w, 'product-search')[0].setValue('heavy')
    await keysRest()
    await flushPromises()
    expect(rows(w).map((r) => r[0])).toEqual(['Anvil'])

    await q(w, 'product-search')[0].setValue('')
    await keysRest()
    await flushPromises()
    expect(sentFilters(calls)).toEqual([
      { is_active: true, per_page: 100 },
      { per_page: 100 },
      { low_stock: true, per_page: 100 },
      { search: 'heavy', low_stock: true, per_page: 100 },
      { low_stock: true, per_page: 100 },
    ])
  })

  it('keeps the answer to the latest search when an earlier one arrives late', async () => {
    typeOnFakeClock()
    const slow = deferred<Product[]>()
    core({
      get_products: ({ filter }) =>
        (filter as Filter).search === 'a' ? slow.promise : listing(catalog)({ filter }),
    })
    const w = await open()
    await q(w, 'product-search')[0].setValue('a')
    await keysRest()
    await q(w, 'product-search')[0].setValue('bolt')
    await keysRest()
    await flushPromises()
    expect(rows(w).map((r) => r[0])).toEqual(['Bolt'])
    slow.resolve(catalog)
    await flushPromises()
    expect(rows(w).map((r) => r[0])).toEqual(['Bolt'])
  })

  it('pages a long catalog and says the figures cover only what is shown', async () => {
    typeOnFakeClock()
    const many = Array.from({ length: 150 }, (_, i) => product(i + 1, { name: `Item ${i + 1}`, quantity_on_hand: 1, cost_price: 1 }))
    const calls = core({ get_products: listing(many) })
    const w = await open()
    expect(q(w, 'product-row')).toHaveLength(100)
    expect(figures(w)[0]).toBe('100')
    expect(q(w, 'product-figures-partial')[0].text()).toBe(
      'The figures add up the 100 products shown; more match. Show more to include them.',
    )
    await q(w, 'product-show-more')[0].trigger('click')
    await flushPromises()
    expect(q(w, 'product-row')).toHaveLength(150)
    expect(figures(w)[0]).toBe('150')
    expect(q(w, 'product-figures-partial')).toHaveLength(0)

    // A new search starts from the first page again.
    await q(w, 'product-search')[0].setValue('Item')
    await keysRest()
    await flushPromises()
    expect(sentFilters(calls).map((f) => (f as Filter).per_page)).toEqual([100, 200, 100])
  })

  it('says when nothing is on file, and shows a failure to load', async () => {
    core({ get_products: () => [] })
    let w = await open()
    expect(q(w, 'product-empty')[0].text()).toBe('No products foundGet started by adding your first product.Add Product')
    expect(q(w, 'product-empty')[0].find('a').attributes('href')).toBe('/inventory/new')
    w.unmount()

    core({
      get_products: () => {
        throw 'Database error: no such table: products'
      },
    })
    w = await open()
    expect(q(w, 'product-list-error')[0].text()).toBe('Database error: no such table: products')
  })

  it('shows "Loading products..." until the core answers', async () => {
    const slow = deferred<Product[]>()
    core({ get_products: () => slow.promise })
    const w = await open()
    expect(w.text()).toContain('Loading products...')
    slow.resolve([catalog[0]])
    await flushPromises()
    expect(w.text()).not.toContain('Loading products...')
    expect(q(w, 'product-row')).toHaveLength(1)
  })
})

describe('deleting from the list', () => {
  it('asks first, deletes on yes and lists again; does nothing on no', async () => {
    const calls = core()
    const w = await open()
    await q(w, 'product-delete')[1].trigger('click')
    expect(dialogQueue.map((d) => d.message)).toEqual(['Are you sure you want to delete "Bolt"?'])
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'delete_product')).toEqual([])

    await q(w, 'product-delete')[1].trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_product')).toEqual([{ id: 2 }])
    expect(callsOf(calls, 'get_products')).toHaveLength(2)
  })

  it('shows the refusal of a product with history and keeps it listed', async () => {
    const refusal = 'Validation error: Cannot delete product with existing history. Deactivate it instead.'
    const calls = core({
      delete_product: () => {
        throw refusal
      },
    })
    const w = await open()
    await q(w, 'product-delete')[0].trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual([refusal])
    expect(callsOf(calls, 'get_products')).toHaveLength(1)
    expect(q(w, 'product-row')).toHaveLength(3)
  })
})
