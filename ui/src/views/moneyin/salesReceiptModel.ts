/**
 * The itemized sales receipt: its lines as the form keeps them, the figures the page shows, the
 * lines the core takes, and the bridge to and from the shared line editor's invoice lines.
 */
import type { InvoiceLineItem } from '@/views/invoices/types'
import { cents } from './moneyInModel'

/** One line of what was sold, as the receipt carries it. */
export interface ReceiptLine {
  product_id: number | null
  service_id: number | null
  description: string
  quantity: number
  unit_price: number
  tax_rate_id: number | null
  class_id: number | null
}

/** A sales-tax rate as the core lists it; `rate` is a percentage. */
export interface ReceiptRate {
  id: number
  name?: string
  rate: number
  is_default?: boolean | null
  is_active?: boolean | null
}

/** A figure typed or stored; anything that is not a finite number counts as 0. */
export const figure = (v: unknown): number => {
  if (typeof v === 'string' && v.trim() === '') return 0
  const n = typeof v === 'number' ? v : typeof v === 'string' ? Number(v) : NaN
  return Number.isFinite(n) ? n : 0
}

const isActive = (r: ReceiptRate): boolean => r.is_active !== false

/** The active rate marked as the default, or none. */
export function defaultRateId(rates: readonly ReceiptRate[]): number | null {
  return rates.find((r) => r.is_default === true && isActive(r))?.id ?? null
}

/** The line's amount: quantity times price, in cents. */
export const lineAmount = (l: Pick<ReceiptLine, 'quantity' | 'unit_price'>): number =>
  cents(figure(l.quantity) * figure(l.unit_price))

/**
 * The line's sales tax at its rate, in cents; nothing without an active rate, and nothing for a
 * tax-exempt customer, whose receipt the core records untaxed whatever rate a line names.
 */
export function lineTax(
  l: Pick<ReceiptLine, 'quantity' | 'unit_price' | 'tax_rate_id'>,
  rates: readonly ReceiptRate[],
  exempt = false,
): number {
  if (exempt || l.tax_rate_id === null || l.tax_rate_id === undefined) return 0
  const rate = rates.find((r) => r.id === l.tax_rate_id && isActive(r))
  if (!rate) return 0
  return cents((lineAmount(l) * figure(rate.rate)) / 100)
}

export interface ReceiptFigures {
  subtotal: number
  tax: number
  total: number
}

/** The receipt's subtotal, sales tax (each line's tax rounded, then summed) and total. */
export function receiptFigures(lines: readonly ReceiptLine[], rates: readonly ReceiptRate[], exempt = false): ReceiptFigures {
  const subtotal = cents(lines.reduce((s, l) => s + lineAmount(l), 0))
  const tax = cents(lines.reduce((s, l) => s + lineTax(l, rates, exempt), 0))
  return { subtotal, tax, total: cents(subtotal + tax) }
}

/** Whether the itemized lines may be recorded: at least one, each described with a quantity above zero, and a total above zero. */
export function linesReady(lines: readonly ReceiptLine[], total: number): boolean {
  return (
    lines.length > 0 &&
    lines.every((l) => typeof l.description === 'string' && l.description.trim() !== '' && figure(l.quantity) > 0) &&
    total > 0
  )
}

/** The lines as the core takes them; a line without its own class takes the receipt's. */
export function linesToSend(lines: readonly ReceiptLine[], receiptClassId: number | null): ReceiptLine[] {
  return lines.map((l) => ({
    product_id: l.product_id ?? null,
    service_id: l.service_id ?? null,
    description: l.description.trim(),
    quantity: figure(l.quantity),
    unit_price: figure(l.unit_price),
    tax_rate_id: l.tax_rate_id ?? null,
    class_id: l.class_id ?? receiptClassId,
  }))
}

/** The receipt's lines as the shared line editor shows them, with each line's tax and total. */
export function toEditorLines(lines: readonly ReceiptLine[], rates: readonly ReceiptRate[], exempt = false): InvoiceLineItem[] {
  return lines.map((l, i) => {
    const amount = lineAmount(l)
    const tax = lineTax(l, rates, exempt)
    return {
      line_order: i + 1,
      product_id: l.product_id,
      service_id: l.service_id,
      description: l.description,
      quantity: figure(l.quantity),
      unit_price: figure(l.unit_price),
      discount_percent: 0,
      tax_rate_id: l.tax_rate_id,
      attributes: [],
      class_id: l.class_id,
      tax_amount: tax,
      line_total: cents(amount + tax),
    }
  })
}

/**
 * The editor's lines back as the receipt's. A line whose product has just been chosen takes the
 * default rate when that product is taxable; when a line was removed nothing is preset.
 */
export function fromEditorLines(
  edited: readonly InvoiceLineItem[],
  before: readonly ReceiptLine[],
  taxableProduct: (id: number) => boolean,
  defaultRate: number | null,
): ReceiptLine[] {
  const sameCount = edited.length === before.length
  return edited.map((l, i) => {
    const product = l.product_id ?? null
    let rate = l.tax_rate_id ?? null
    const picked = product !== null && (i >= before.length || (sameCount && before[i].product_id !== product))
    if (picked && defaultRate !== null && taxableProduct(product)) rate = defaultRate
    return {
      product_id: product,
      service_id: l.service_id ?? null,
      description: l.description ?? '',
      quantity: figure(l.quantity),
      unit_price: figure(l.unit_price),
      tax_rate_id: rate,
      class_id: l.class_id ?? null,
    }
  })
}
