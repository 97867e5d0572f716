import { describe, expect, it } from 'vitest'
import { product } from './productFixtures'
import {
  formatQuantity,
  listFigures,
  listFilter,
  newProductForm,
  productForSave,
  productFormErrors,
  signedQuantity,
  stockChangeArgs,
  stockStatus,
  stockTypeLabel,
  type ProductForm,
} from './productModel'

describe('stock status', () => {
  it.each([
    ['untracked, even at zero', { track_inventory: false, quantity_on_hand: 0, reorder_point: 5 }, 'Not Tracked'],
    ['nothing left and no reorder point', { quantity_on_hand: 0, reorder_point: 0 }, 'Out of Stock'],
    ['below zero', { quantity_on_hand: -2, reorder_point: 5 }, 'Out of Stock'],
    ['exactly at the reorder point', { quantity_on_hand: 5, reorder_point: 5 }, 'Low Stock'],
    ['just above the reorder point', { quantity_on_hand: 5.01, reorder_point: 5 }, 'In Stock'],
  ])('%s', (_case, fields, label) => {
    expect(stockStatus(product(1, fields)).label).toBe(label)
  })
})

describe('list figures', () => {
  it('counts out-of-stock among the alerts, skips untracked ones there, and values every product listed', () => {
    const figures = listFigures([
      product(1, { quantity_on_hand: 0, reorder_point: 0, unit_price: 3, cost_price: 1 }),
      product(2, { quantity_on_hand: 4, reorder_point: 5, unit_price: 10, cost_price: 2.5 }),
      product(3, { quantity_on_hand: 100, reorder_point: 5, unit_price: 1, cost_price: 0.5 }),
      product(4, { track_inventory: false, quantity_on_hand: 2, reorder_point: 9, unit_price: 7, cost_price: 3 }),
    ])
    expect(figures).toEqual({ count: 4, lowStock: 2, costValue: 10 + 50 + 6, retailValue: 40 + 100 + 14 })
  })
})

describe('the list filter', () => {
  it.each([
    [{ search: '', activeOnly: true, lowStockOnly: false }, { is_active: true, per_page: 100 }],
    [{ search: '', activeOnly: false, lowStockOnly: false }, { per_page: 100 }],
    [{ search: 'a_c', activeOnly: false, lowStockOnly: true }, { search: 'a_c', low_stock: true, per_page: 100 }],
  ])('%j', (choices, sent) => {
    expect(listFilter(choices, 100)).toEqual(sent)
  })
})

function form(fields: Partial<ProductForm>): ProductForm {
  return { ...newProductForm(), name: 'Widget', ...fields }
}

describe('the form check', () => {
  it.each([
    ['a plain product', {}, []],
    ['zero prices', { unit_price: 0, cost_price: 0 }, []],
    ['a name of spaces', { name: '   ' }, ['Product name cannot be empty']],
    ['a negative price', { unit_price: -0.01 }, ['Unit price cannot be negative']],
    ['a negative cost', { cost_price: -1 }, ['Cost price cannot be negative']],
    ['an SKU of 50 characters', { sku: 'x'.repeat(50) }, []],
    ['an SKU of 51 characters', { sku: 'x'.repeat(51) }, ['SKU cannot exceed 50 characters']],
    ['no SKU at all', { sku: null }, []],
    [
      'everything wrong, in the order the core checks',
      { name: '', unit_price: -1, cost_price: -1, sku: 'y'.repeat(60) },
      ['Product name cannot be empty', 'Unit price cannot be negative', 'Cost price cannot be negative', 'SKU cannot exceed 50 characters'],
    ],
  ])('%s', (_case, fields, errors) => {
    expect(productFormErrors(form(fields))).toEqual(errors)
  })
})

describe('the record sent on save', () => {
  it('sends a blank SKU and description as none, trims texts and turns emptied amounts into 0', () => {
    const sent = productForSave(
      form({ name: '  Widget  ', sku: '   ', description: '', unit_price: '', cost_price: 2.5, reorder_point: '' }),
    )
    expect(sent).toMatchObject({ name: 'Widget', sku: null, description: null, unit_price: 0, cost_price: 2.5, reorder_point: 0 })
  })

  it('keeps the fields the form does not show', () => {
    const loaded = { ...product(9, { category_id: 3, tax_rate_id: 2, is_service: true, sku: ' AB-1 ' }) } as ProductForm
    expect(productForSave(loaded)).toEqual({ ...loaded, sku: 'AB-1' })
  })
})

describe('stock changes', () => {
  it.each([
    ['add', 5, ' Restock ', { quantityChange: 5, adjustmentType: 'adjustment_add', notes: 'Restock' }],
    ['remove', 5, '', { quantityChange: -5, adjustmentType: 'adjustment_remove', notes: null }],
    ['remove', -5, '  ', { quantityChange: -5, adjustmentType: 'adjustment_remove', notes: null }],
    ['add', 0.25, 'x', { quantityChange: 0.25, adjustmentType: 'adjustment_add', notes: 'x' }],
  ] as const)('%s %d', (direction, quantity, notes, sent) => {
    expect(stockChangeArgs(7, direction, quantity, notes)).toEqual({ productId: 7, ...sent })
  })

  it.each([
    ['adjustment_add', 'Stock Added'],
    ['adjustment_remove', 'Stock Removed'],
    ['adjustment_set', 'Stock Set'],
    ['sale', 'Sale'],
    ['purchase', 'Purchase'],
    ['return', 'Return'],
    ['manual', 'Manual Adjustment'],
    ['vendor_return', 'vendor_return'],
    ['toString', 'toString'],
  ])('labels %s as %s', (type, label) => {
    expect(stockTypeLabel(type)).toBe(label)
  })

  it.each([
    [5, '+5'],
    [-3, '-3'],
    [0, '0'],
    [1234.56789, '+1,234.568'],
  ])('shows a change of %d as %s', (change, text) => {
    expect(signedQuantity(change)).toBe(text)
  })

  it('groups quantities with at most three decimals', () => {
    expect(formatQuantity(12345.6)).toBe('12,345.6')
    expect(formatQuantity(-0.0001)).toBe('0')
  })
})
