/** Products and their stock as the core's commands answer them, and the rules the product screens share. */
import type { StockChange } from '@/types/catalog'
import type { Product, ProductFilterInput, ProductInput, StockAdjustment } from '@/generated/commands'
export type { StockChange } from '@/types/catalog'
export type { Product, StockAdjustment } from '@/generated/commands'

/** A number field of the form: what `v-model.number` leaves behind, the empty text included. */
export type AmountField = number | string

/** The form's copy of a product: the record as loaded, with its number fields as typed. */
export type ProductForm = Omit<
  ProductInput,
  'unit_price' | 'cost_price' | 'quantity_on_hand' | 'reorder_point' | 'reorder_quantity' | 'sku' | 'description'
> & {
  sku: string | null
  description: string | null
  unit_price: AmountField
  cost_price: AmountField
  quantity_on_hand: AmountField
  reorder_point: AmountField
  reorder_quantity: AmountField
  [key: string]: unknown
}

export const SKU_MAX_LENGTH = 50

export const UNIT_CHOICES: readonly { value: string; label: string }[] = [
  { value: 'each', label: 'Each' },
  { value: 'box', label: 'Box' },
  { value: 'case', label: 'Case' },
  { value: 'pack', label: 'Pack' },
  { value: 'lb', label: 'Pound (lb)' },
  { value: 'oz', label: 'Ounce (oz)' },
  { value: 'kg', label: 'Kilogram (kg)' },
  { value: 'g', label: 'Gram (g)' },
  { value: 'gal', label: 'Gallon' },
  { value: 'liter', label: 'Liter' },
  { value: 'ft', label: 'Foot (ft)' },
  { value: 'm', label: 'Meter (m)' },
  { value: 'yd', label: 'Yard (yd)' },
  { value: 'hour', label: 'Hour' },
]

export const STOCK_VALUE_HINT =
  'Stock value at cost now. Inventory → Inventory Valuation values it on any day and posts the month-end entry that puts it on the balance sheet.'

export function newProductForm(): ProductForm {
  return {
    name: '',
    sku: '',
    description: '',
    unit_price: 0,
    cost_price: 0,
    track_inventory: true,
    quantity_on_hand: 0,
    reorder_point: 0,
    reorder_quantity: 0,
    unit_of_measure: 'each',
    is_taxable: true,
    is_service: false,
    is_active: true,
  }
}

/** An emptied number field counts as 0: the core refuses an amount that is not a number. */
export function amountValue(field: AmountField | null | undefined): number {
  if (field === '' || field === null || field === undefined) return 0
  const n = typeof field === 'number' ? field : Number(field)
  return Number.isFinite(n) ? n : 0
}

function codePoints(text: string): number {
  return [...text].length
}

/**
 * What the core would refuse in this form, in the core's own words and order, so the user hears of
 * every problem before the form is sent.
 */
export function productFormErrors(form: ProductForm): string[] {
  const errors: string[] = []
  if ((form.name ?? '').trim() === '') errors.push('Product name cannot be empty')
  if (amountValue(form.unit_price) < 0) errors.push('Unit price cannot be negative')
  if (amountValue(form.cost_price) < 0) errors.push('Cost price cannot be negative')
  if (codePoints((form.sku ?? '').trim()) > SKU_MAX_LENGTH) {
    errors.push(`SKU cannot exceed ${SKU_MAX_LENGTH} characters`)
  }
  return errors
}

function optionalText(text: string | null | undefined): string | null {
  const trimmed = (text ?? '').trim()
  return trimmed === '' ? null : trimmed
}

/**
 * The record sent by create_product and update_product. A blank SKU goes as none: the SKU column is
 * unique, so a stored empty text would block every other product saved without one. Fields the form
 * does not show travel back as they were loaded.
 */
export function productForSave(form: ProductForm): ProductInput & Record<string, unknown> {
  return {
    ...form,
    name: (form.name ?? '').trim(),
    sku: optionalText(form.sku),
    description: optionalText(form.description),
    unit_price: amountValue(form.unit_price),
    cost_price: amountValue(form.cost_price),
    quantity_on_hand: amountValue(form.quantity_on_hand),
    reorder_point: amountValue(form.reorder_point),
    reorder_quantity: amountValue(form.reorder_quantity),
  }
}

export type StockStatusKind = 'untracked' | 'out' | 'low' | 'in'

export interface StockStatus {
  kind: StockStatusKind
  label: string
  /** The badge class of base.css. */
  badge: string
}

type StockFields = Pick<Product, 'track_inventory' | 'quantity_on_hand' | 'reorder_point'>

export function stockStatus(p: StockFields): StockStatus {
  if (!p.track_inventory) return { kind: 'untracked', label: 'Not Tracked', badge: '' }
  if (p.quantity_on_hand <= 0) return { kind: 'out', label: 'Out of Stock', badge: 'badge-danger' }
  if (p.quantity_on_hand <= p.reorder_point) return { kind: 'low', label: 'Low Stock', badge: 'badge-warning' }
  return { kind: 'in', label: 'In Stock', badge: 'badge-success' }
}

/** At or below the reorder point; out-of-stock products count too. */
export function isLowStock(p: StockFields): boolean {
  return p.track_inventory && p.quantity_on_hand <= p.reorder_point
}

export interface ListFigures {
  count: number
  lowStock: number
  costValue: number
  retailValue: number
}

/** The figures over the products listed, tracked or not. */
export function listFigures(products: readonly Product[]): ListFigures {
  const figures: ListFigures = { count: products.length, lowStock: 0, costValue: 0, retailValue: 0 }
  for (const p of products) {
    if (isLowStock(p)) figures.lowStock += 1
    figures.costValue += p.quantity_on_hand * p.cost_price
    figures.retailValue += p.quantity_on_hand * p.unit_price
  }
  return figures
}

export interface ListChoices {
  search: string
  activeOnly: boolean
  lowStockOnly: boolean
}

/** The get_products filter of the list: a box left unticked sets no condition at all. */
export function listFilter(choices: ListChoices, perPage: number): ProductFilterInput {
  const filter: ProductFilterInput = {}
  if (choices.search !== '') filter.search = choices.search
  if (choices.activeOnly) filter.is_active = true
  if (choices.lowStockOnly) filter.low_stock = true
  filter.per_page = perPage
  return filter
}

/** (price − cost) ÷ price × 100; 0 for a product given away. */
export function marginPercent(unitPrice: number, costPrice: number): number {
  return unitPrice === 0 ? 0 : ((unitPrice - costPrice) / unitPrice) * 100
}

const quantityFormat = new Intl.NumberFormat('en-US', { maximumFractionDigits: 3 })

/** 1234.5 → "1,234.5": grouped, at most three decimals. */
export function formatQuantity(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return '0'
  const text = quantityFormat.format(value)
  return text === '-0' ? '0' : text
}

/** "+5" for stock that came in; a removal keeps its own minus sign. */
export function signedQuantity(change: number): string {
  return change > 0 ? `+${formatQuantity(change)}` : formatQuantity(change)
}

const STOCK_TYPE_LABELS: Readonly<Record<string, string>> = {
  adjustment_add: 'Stock Added',
  adjustment_remove: 'Stock Removed',
  adjustment_set: 'Stock Set',
  sale: 'Sale',
  purchase: 'Purchase',
  return: 'Return',
  manual: 'Manual Adjustment',
}

export function stockTypeLabel(type: string): string {
  return Object.hasOwn(STOCK_TYPE_LABELS, type) ? STOCK_TYPE_LABELS[type] : type
}


export type StockDirection = 'add' | 'remove'

/** The adjust_stock arguments: a removal always takes stock away, whatever sign was typed. */
export function stockChangeArgs(
  productId: number,
  direction: StockDirection,
  quantity: number,
  notes: string,
): StockChange {
  const trimmed = notes.trim()
  return direction === 'add'
    ? { productId, quantityChange: quantity, adjustmentType: 'adjustment_add', notes: trimmed || null }
    : { productId, quantityChange: -Math.abs(quantity), adjustmentType: 'adjustment_remove', notes: trimmed || null }
}
