/** Records and a router for the product screens' tests. */
import type { Component } from 'vue'
import { mountView, stand, type MountedView } from '@/testing/mountView'
import type { Product, StockAdjustment } from './productModel'

export function product(id: number, fields: Partial<Product> = {}): Product {
  return {
    id,
    sku: `SKU-${id}`,
    name: `Product ${id}`,
    description: null,
    category_id: null,
    unit_price: 10,
    cost_price: 4,
    track_inventory: true,
    quantity_on_hand: 20,
    reorder_point: 5,
    reorder_quantity: 10,
    unit_of_measure: 'each',
    income_account_id: null,
    expense_account_id: null,
    asset_account_id: null,
    tax_rate_id: null,
    vendor_id: null,
    is_taxable: true,
    is_service: false,
    is_active: true,
    created_at: '2024-01-05 15:07:09',
    updated_at: '2024-02-10 09:30:00',
    row_version: 1,
    ...fields,
  }
}

export function adjustment(id: number, fields: Partial<StockAdjustment> = {}): StockAdjustment {
  return {
    id,
    product_id: 7,
    adjustment_type: 'adjustment_add',
    quantity_change: 5,
    quantity_before: 15,
    quantity_after: 20,
    unit_cost: null,
    reference_type: 'manual',
    reference_id: null,
    notes: null,
    adjusted_by: null,
    adjusted_at: '2024-03-01 12:00:00',
    ...fields,
  }
}

/** Mounts the product routes with `view` at its own paths and plain stand-ins for the others. */
export function openAt(path: string, views: { list?: Component; form?: Component; detail?: Component }): Promise<MountedView> {
  return mountView(
    path,
    [
      { path: '/', component: stand('home') },
      { path: '/inventory', component: views.list ?? stand('list') },
      { path: '/inventory/valuation', component: stand('valuation') },
      { path: '/inventory/new', component: views.form ?? stand('new') },
      { path: '/inventory/:id', component: views.detail ?? stand('detail') },
      { path: '/inventory/:id/edit', component: views.form ?? stand('edit') },
    ],
    { from: '/' },
  )
}

/** A promise the test settles itself, to see the screen while a call is still running. */
export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void; reject: (reason: unknown) => void } {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}
