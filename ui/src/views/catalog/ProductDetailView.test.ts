import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import ProductDetailView from './ProductDetailView.vue'
import { adjustment, deferred, openAt, product } from './productFixtures'
import type { Product, StockAdjustment } from './productModel'
import { q } from '@/testing/byTestid'

let router: Router

/**
 * One product and its history, kept the way the core keeps them: adjust_stock moves the quantity
 * of a tracked product and writes a history row, newest first.
 */
function core(start: Product, rows: StockAdjustment[] = [], overrides: Record<string, Handler> = {}): Call[] {
  const stored = { ...start }
  const history = [...rows]
  return answerFrom(invoke, {
    get_product: ({ id }) => {
      if (id !== stored.id) throw `Not found: Product ${String(id)} not found`
      return { ...stored }
    },
    get_stock_history: () => history.map((r) => ({ ...r })),
    adjust_stock: ({ productId, quantityChange, adjustmentType, notes }) => {
      const change = quantityChange as number
      if (stored.track_inventory) {
        history.unshift(
          adjustment(100 + history.length, {
            product_id: productId as number,
            adjustment_type: adjustmentType as string,
            quantity_change: change,
            quantity_before: stored.quantity_on_hand,
            quantity_after: stored.quantity_on_hand + change,
            notes: notes as string | null,
            adjusted_at: '2024-03-02 08:15:00',
          }),
        )
        stored.quantity_on_hand += change
      }
      return { ...stored }
    },
    delete_product: () => null,
    ...overrides,
  })
}

async function open(path: string): Promise<VueWrapper> {
  const opened = await openAt(path, { detail: ProductDetailView })
  router = opened.router
  return opened.wrapper
}

const text = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`).text()
const historyRows = (w: VueWrapper) => q(w, 'stock-history-row').map((r) => r.findAll('td').map((c) => c.text()))
/** A definition list as [term, description] pairs. */
const facts = (w: VueWrapper, id: string) => {
  const dl = w.find(`[data-testid="${id}"] dl`)
  const terms = dl.findAll('dt').map((d) => d.text())
  const values = dl.findAll('dd').map((d) => d.text())
  return terms.map((t, i) => [t, values[i]])
}

const wrench = product(7, {
  name: 'Torque wrench',
  sku: 'TW-7',
  description: 'Half-inch drive\nwith case',
  unit_price: 80,
  cost_price: 50,
  quantity_on_hand: 12,
  reorder_point: 5,
  reorder_quantity: 10,
  unit_of_measure: 'each',
})

const previousTz = process.env.TZ
beforeAll(() => {
  // Stored times are UTC; the screen shows them in this machine's zone, fixed here.
  process.env.TZ = 'UTC'
})
afterAll(() => {
  process.env.TZ = previousTz
})

setUpViewTests()

describe('the product page', () => {
  it('shows the product, its figures, settings and history as the core answers them', async () => {
    const calls = core(wrench, [
      adjustment(3, { adjustment_type: 'sale', quantity_change: -3, quantity_after: 12, notes: null, adjusted_at: '2024-03-01 17:45:00' }),
      adjustment(2, { adjustment_type: 'adjustment_set', quantity_change: 0, quantity_after: 15, notes: 'Count' }),
      adjustment(1, { adjustment_type: 'vendor_return', quantity_change: 2.5, quantity_after: 15 }),
    ])
    const w = await open('/inventory/7')
    expect(callsOf(calls, 'get_product')).toEqual([{ id: 7 }])
    expect(callsOf(calls, 'get_stock_history')).toEqual([{ productId: 7 }])

    expect(text(w, 'product-name')).toBe('Torque wrench')
    expect(text(w, 'product-status')).toBe('In Stock')
    expect(q(w, 'product-inactive')).toHaveLength(0)
    expect(text(w, 'product-sku')).toBe('SKU: TW-7')
    expect(w.find('[data-testid="product-edit"]').attributes('href')).toBe('/inventory/7/edit')

    expect(text(w, 'figure-price')).toBe('$80.00')
    expect(text(w, 'figure-quantity')).toBe('12')
    expect(text(w, 'figure-stock-value')).toBe('$600.00')
    expect(text(w, 'figure-retail')).toBe('Retail: $960.00')
    expect((w.find('[data-testid="product-description"]').element as HTMLElement).textContent).toBe('Half-inch drive\nwith case')
    expect(facts(w, 'product-detail')).toEqual([
      ['Unit of Measure', 'each'],
      ['Type', 'Physical Product'],
      ['Taxable', 'Yes'],
      ['Track Inventory', 'Yes'],
    ])

    expect(historyRows(w)).toEqual([
      ['Mar 1, 2024, 05:45 PM', 'Sale', '-3', '12', '—'],
      ['Mar 1, 2024, 12:00 PM', 'Stock Set', '0', '15', 'Count'],
      ['Mar 1, 2024, 12:00 PM', 'vendor_return', '+2.5', '15', '—'],
    ])
    const changeCells = q(w, 'stock-history-row').map((r) => r.findAll('td')[2].classes())
    expect(changeCells.map((c) => ['prod-stock-out', 'record-faint', 'prod-stock-in'].find((k) => c.includes(k)))).toEqual([
      'prod-stock-out',
      'record-faint',
      'prod-stock-in',
    ])

    expect(facts(w, 'inventory-settings')).toEqual([
      ['Reorder Point', '5'],
      ['Reorder Quantity', '10'],
    ])
    expect(q(w, 'low-stock-alert')).toHaveLength(0)
    expect(facts(w, 'pricing')).toEqual([
      ['Sales Price', '$80.00'],
      ['Cost', '$50.00'],
      ['Profit Margin', '$30.00 (37.5%)'],
    ])
    expect(facts(w, 'record-info')).toEqual([
      ['Created', 'Jan 5, 2024, 03:07 PM'],
      ['Updated', 'Feb 10, 2024, 09:30 AM'],
    ])
  })

  it.each([
    ['low', { quantity_on_hand: 5 }, 'Low Stock', 'prod-stock-low'],
    ['out', { quantity_on_hand: 0, reorder_point: 0 }, 'Out of Stock', 'prod-stock-out'],
  ])('marks %s stock and suggests reordering', async (_case, fields, label, colour) => {
    core({ ...wrench, ...fields })
    const w = await open('/inventory/7')
    expect(text(w, 'product-status')).toBe(label)
    expect(w.find('[data-testid="figure-quantity"]').classes()).toContain(colour)
    expect(text(w, 'low-stock-alert')).toBe(
      'Low Stock Alert Stock is at or below the reorder point. Consider ordering 10 more.',
    )
  })

  it('shows an untracked, inactive service without stock figures, history or settings', async () => {
    const calls = core(product(8, { name: 'Setup', sku: null, track_inventory: false, is_active: false, is_service: true, is_taxable: false, unit_price: 0, cost_price: 5, created_at: null }))
    const w = await open('/inventory/8')
    expect(text(w, 'product-status')).toBe('Not Tracked')
    expect(text(w, 'product-inactive')).toBe('Inactive')
    expect(q(w, 'product-sku')).toHaveLength(0)
    expect(text(w, 'figure-quantity')).toBe('—')
    expect(w.text()).toContain('Not tracked')
    expect(text(w, 'figure-stock-value')).toBe('—')
    expect(q(w, 'stock-history')).toHaveLength(0)
    expect(q(w, 'inventory-settings')).toHaveLength(0)
    expect(facts(w, 'product-detail')).toEqual([
      ['Unit of Measure', 'each'],
      ['Type', 'Service'],
      ['Taxable', 'No'],
      ['Track Inventory', 'No'],
    ])
    expect(facts(w, 'pricing')[2]).toEqual(['Profit Margin', '-$5.00 (0%)'])
    expect(facts(w, 'record-info')[0]).toEqual(['Created', '—'])
    // The history is read even so; the page just does not show it.
    expect(callsOf(calls, 'get_stock_history')).toEqual([{ productId: 8 }])
  })

  it('says when no adjustment is recorded yet', async () => {
    core(wrench)
    const w = await open('/inventory/7')
    expect(text(w, 'stock-history-empty')).toBe('No stock adjustments recorded yet.')
  })

  it.each(['/inventory/abc', '/inventory/0'])('refuses the route %s without asking the core', async (path) => {
    const calls = core(wrench)
    const w = await open(path)
    expect(text(w, 'product-invalid-id')).toBe('Invalid product ID')
    expect(calls).toEqual([])
  })

  it('shows "Loading product..." and then a failure with the way back', async () => {
    const pending = deferred<Product>()
    core(wrench, [], { get_product: () => pending.promise })
    const w = await open('/inventory/7')
    expect(w.text()).toContain('Loading product...')
    pending.reject('Not found: Product 7 not found')
    await flushPromises()
    const failure = w.get('[data-testid="product-load-error"]')
    expect(failure.attributes('role')).toBe('alert')
    expect(failure.text()).toBe('Not found: Product 7 not found')
    const back = w.get('.back-button')
    expect(back.attributes('title')).toBe('Back to Inventory')
    await back.trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/inventory')
  })

  it('still shows the product when only its history fails to load', async () => {
    core(wrench, [], {
      get_stock_history: () => {
        throw 'Database error: disk I/O error'
      },
    })
    const w = await open('/inventory/7')
    expect(text(w, 'product-name')).toBe('Torque wrench')
    expect(text(w, 'product-error')).toBe('Database error: disk I/O error')
  })
})

describe('the stock dialog', () => {
  it('adds the typed quantity with the reason, then shows the new quantity and history row', async () => {
    const calls = core(wrench)
    const w = await open('/inventory/7')
    await w.find('[data-testid="stock-add"]').trigger('click')
    const dialog = w.find('[data-testid="stock-dialog"]')
    expect(dialog.find('h2').text()).toBe('Add Stock')
    expect((dialog.find('[data-testid="stock-quantity"]').element as HTMLInputElement).value).toBe('0')
    expect(dialog.find('[data-testid="stock-submit"]').text()).toBe('Add Stock')

    await dialog.find('[data-testid="stock-quantity"]').setValue('5')
    await dialog.find('[data-testid="stock-notes"]').setValue('  Restock from PO 12 ')
    await dialog.find('form').trigger('submit')
    await flushPromises()

    expect(callsOf(calls, 'adjust_stock')).toEqual([
      { productId: 7, quantityChange: 5, adjustmentType: 'adjustment_add', notes: 'Restock from PO 12' },
    ])
    expect(q(w, 'stock-dialog')).toHaveLength(0)
    expect(callsOf(calls, 'get_product')).toHaveLength(2)
    expect(callsOf(calls, 'get_stock_history')).toHaveLength(2)
    expect(text(w, 'figure-quantity')).toBe('17')
    expect(historyRows(w)).toEqual([['Mar 2, 2024, 08:15 AM', 'Stock Added', '+5', '17', 'Restock from PO 12']])
  })

  it('removes stock as a negative change, with no notes sent as none', async () => {
    const calls = core(wrench)
    const w = await open('/inventory/7')
    for (const typed of ['5', '2.25']) {
      await w.find('[data-testid="stock-remove"]').trigger('click')
      const dialog = w.find('[data-testid="stock-dialog"]')
      expect(dialog.find('h2').text()).toBe('Remove Stock')
      expect(dialog.find('[data-testid="stock-submit"]').text()).toBe('Remove Stock')
      await dialog.find('[data-testid="stock-quantity"]').setValue(typed)
      await dialog.find('form').trigger('submit')
      await flushPromises()
    }
    expect(callsOf(calls, 'adjust_stock')).toEqual([
      { productId: 7, quantityChange: -5, adjustmentType: 'adjustment_remove', notes: null },
      { productId: 7, quantityChange: -2.25, adjustmentType: 'adjustment_remove', notes: null },
    ])
    expect(text(w, 'figure-quantity')).toBe('4.75')
    expect(text(w, 'product-status')).toBe('Low Stock')
    expect(historyRows(w).map((r) => [r[1], r[2], r[3]])).toEqual([
      ['Stock Removed', '-2.25', '4.75'],
      ['Stock Removed', '-5', '7'],
    ])
  })

  it.each([
    ['stock-add', '0'],
    ['stock-add', ''],
    ['stock-add', '-2'],
    ['stock-remove', '-2'],
  ])('%s asks for a quantity above 0 instead of sending %j', async (button, typed) => {
    const calls = core(wrench)
    const w = await open('/inventory/7')
    await w.find(`[data-testid="${button}"]`).trigger('click')
    await w.find('[data-testid="stock-quantity"]').setValue(typed)
    await w.find('#stock-adjust-form').trigger('submit')
    await flushPromises()
    expect(text(w, 'stock-error')).toBe('Enter a quantity greater than 0.')
    expect(q(w, 'stock-dialog')).toHaveLength(1)
    expect(callsOf(calls, 'adjust_stock')).toEqual([])
  })

  it('keeps the dialog open with the core’s text when the change is refused', async () => {
    const calls = core(wrench, [], {
      adjust_stock: () => {
        throw 'Not found: Product 7 not found'
      },
    })
    const w = await open('/inventory/7')
    await w.find('[data-testid="stock-add"]').trigger('click')
    await w.find('[data-testid="stock-quantity"]').setValue('3')
    await w.find('#stock-adjust-form').trigger('submit')
    await flushPromises()
    expect(text(w, 'stock-error')).toBe('Not found: Product 7 not found')
    expect(q(w, 'stock-dialog')).toHaveLength(1)
    expect(callsOf(calls, 'get_product')).toHaveLength(1)
    expect(text(w, 'figure-quantity')).toBe('12')
  })

  it('says "Saving..." and cannot be dismissed while the change runs', async () => {
    const pending = deferred<Product>()
    core(wrench, [], { adjust_stock: () => pending.promise })
    const w = await open('/inventory/7')
    await w.find('[data-testid="stock-remove"]').trigger('click')
    await w.find('[data-testid="stock-quantity"]').setValue('1')
    await w.find('#stock-adjust-form').trigger('submit')
    await flushPromises()
    expect(text(w, 'stock-submit')).toBe('Saving...')
    await w.find('.app-modal-backdrop').trigger('click')
    expect(q(w, 'stock-dialog')).toHaveLength(1)
    pending.resolve({ ...wrench, quantity_on_hand: 11 })
    await flushPromises()
    expect(q(w, 'stock-dialog')).toHaveLength(0)
  })

  it('closes on Cancel and on a click on the shaded background without changing anything', async () => {
    const calls = core(wrench)
    const w = await open('/inventory/7')
    await w.find('[data-testid="stock-add"]').trigger('click')
    await w.findAll('.app-modal__actions button').find((b) => b.text() === 'Cancel')!.trigger('click')
    expect(q(w, 'stock-dialog')).toHaveLength(0)
    await w.find('[data-testid="stock-add"]').trigger('click')
    await w.find('.app-modal-backdrop').trigger('click')
    expect(q(w, 'stock-dialog')).toHaveLength(0)
    expect(callsOf(calls, 'adjust_stock')).toEqual([])
  })
})

describe('deleting from the product page', () => {
  it('asks with the product’s name, deletes on yes and goes back to the list', async () => {
    const calls = core(wrench)
    const w = await open('/inventory/7')
    await w.find('[data-testid="product-delete"]').trigger('click')
    expect(dialogQueue.map((d) => d.message)).toEqual([
      'Are you sure you want to delete "Torque wrench"? This action cannot be undone.',
    ])
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_product')).toEqual([{ id: 7 }])
    expect(router.currentRoute.value.path).toBe('/inventory')
  })

  it('stays on the page with the refusal, and does nothing when the user says no', async () => {
    const refusal = 'Validation error: Cannot delete product with existing history. Deactivate it instead.'
    const calls = core(wrench, [], {
      delete_product: () => {
        throw refusal
      },
    })
    const w = await open('/inventory/7')
    await w.find('[data-testid="product-delete"]').trigger('click')
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'delete_product')).toEqual([])

    await w.find('[data-testid="product-delete"]').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(text(w, 'product-error')).toBe(refusal)
    expect(router.currentRoute.value.path).toBe('/inventory/7')
  })
})
