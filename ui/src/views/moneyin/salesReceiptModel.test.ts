import { describe, expect, it } from 'vitest'
import type { InvoiceLineItem } from '@/views/invoices/types'
import {
  defaultRateId,
  figure,
  fromEditorLines,
  lineAmount,
  lineTax,
  linesReady,
  linesToSend,
  receiptFigures,
  toEditorLines,
  type ReceiptLine,
  type ReceiptRate,
} from './salesReceiptModel'

const line = (over: Partial<ReceiptLine> = {}): ReceiptLine => ({
  product_id: null,
  service_id: null,
  description: 'Widget',
  quantity: 1,
  unit_price: 0,
  tax_rate_id: null,
  class_id: null,
  ...over,
})

const RATES: ReceiptRate[] = [
  { id: 1, name: 'State', rate: 8.25, is_default: true, is_active: true },
  { id: 2, name: 'City', rate: 2.5, is_default: false, is_active: true },
  { id: 3, name: 'Old', rate: 50, is_default: false, is_active: false },
]

describe('figure', () => {
  it.each<[unknown, number]>([
    [3, 3],
    ['2.5', 2.5],
    ['', 0],
    ['abc', 0],
    [NaN, 0],
    [Infinity, 0],
    [null, 0],
    [undefined, 0],
  ])('%j reads %s', (v, n) => expect(figure(v)).toBe(n))
})

describe('defaultRateId', () => {
  it.each<[ReceiptRate[], number | null]>([
    [RATES, 1],
    [[{ id: 4, rate: 5, is_default: true, is_active: false }, { id: 5, rate: 6, is_default: false }], null],
    [[{ id: 4, rate: 5, is_default: false }, { id: 7, rate: 6, is_default: true }], 7],
    [[], null],
  ])('from %j is %s', (rates, id) => expect(defaultRateId(rates)).toBe(id))
})

describe('a line’s amount and tax', () => {
  it.each<[Partial<ReceiptLine>, number, number]>([
    [{ quantity: 3, unit_price: 19.99 }, 59.97, 0],
    [{ quantity: 3, unit_price: 19.99, tax_rate_id: 1 }, 59.97, 4.95],
    [{ quantity: 1, unit_price: 0.1 + 0.2, tax_rate_id: 2 }, 0.3, 0.01],
    [{ quantity: 1.5, unit_price: 1.005 }, 1.51, 0],
    [{ quantity: 2, unit_price: 10, tax_rate_id: 3 }, 20, 0],
    [{ quantity: 2, unit_price: 10, tax_rate_id: 99 }, 20, 0],
    [{ quantity: 2, unit_price: NaN as unknown as number, tax_rate_id: 1 }, 0, 0],
  ])('%j is %s with %s tax', (over, amount, tax) => {
    expect(lineAmount(line(over))).toBe(amount)
    expect(lineTax(line(over), RATES)).toBe(tax)
  })
})

describe('receiptFigures', () => {
  it.each<[ReceiptLine[], { subtotal: number; tax: number; total: number }]>([
    [[], { subtotal: 0, tax: 0, total: 0 }],
    [
      [line({ quantity: 3, unit_price: 19.99, tax_rate_id: 1 }), line({ quantity: 1, unit_price: 5 })],
      { subtotal: 64.97, tax: 4.95, total: 69.92 },
    ],
    // Each line's tax is rounded on its own before the sum: 0.0825 + 0.0825 rounds to 0.08 twice, not 0.17.
    [
      [line({ quantity: 1, unit_price: 1, tax_rate_id: 1 }), line({ quantity: 1, unit_price: 1, tax_rate_id: 1 })],
      { subtotal: 2, tax: 0.16, total: 2.16 },
    ],
    [
      [line({ quantity: 2, unit_price: 10, tax_rate_id: 2 }), line({ quantity: 1, unit_price: -4 })],
      { subtotal: 16, tax: 0.5, total: 16.5 },
    ],
  ])('%j', (lines, expected) => expect(receiptFigures(lines, RATES)).toEqual(expected))

  it('charges a tax-exempt customer no tax, as the core records the receipt', () => {
    const lines = [line({ quantity: 3, unit_price: 19.99, tax_rate_id: 1 }), line({ quantity: 1, unit_price: 5 })]
    expect(receiptFigures(lines, RATES, true)).toEqual({ subtotal: 64.97, tax: 0, total: 64.97 })
    expect(toEditorLines(lines, RATES, true).map((l) => [l.tax_amount, l.line_total])).toEqual([
      [0, 59.97],
      [0, 5],
    ])
  })
})

describe('linesReady', () => {
  it.each<[string, ReceiptLine[], number, boolean]>([
    ['no lines', [], 10, false],
    ['one described line', [line({ unit_price: 10 })], 10, true],
    ['a blank description', [line({ unit_price: 10 }), line({ description: '   ', unit_price: 1 })], 11, false],
    ['a zero quantity', [line({ quantity: 0, unit_price: 10 })], 10, false],
    ['a negative quantity', [line({ quantity: -1, unit_price: 10 })], 10, false],
    ['a zero total', [line({ unit_price: 0 })], 0, false],
    ['a negative total', [line({ unit_price: -5 })], -5, false],
  ])('%s', (_, lines, total, ready) => expect(linesReady(lines, total)).toBe(ready))
})

describe('linesToSend', () => {
  it.each<[string, ReceiptLine, number | null, ReceiptLine]>([
    [
      'a product line takes the receipt’s class',
      line({ product_id: 4, description: '  Bolt  ', quantity: 2, unit_price: 1.5, tax_rate_id: 1 }),
      7,
      { product_id: 4, service_id: null, description: 'Bolt', quantity: 2, unit_price: 1.5, tax_rate_id: 1, class_id: 7 },
    ],
    [
      'a service line without a number price sends 0',
      line({ service_id: 9, description: 'Setup', unit_price: 'x' as unknown as number }),
      null,
      { product_id: null, service_id: 9, description: 'Setup', quantity: 1, unit_price: 0, tax_rate_id: null, class_id: null },
    ],
    [
      'a line with its own class keeps it',
      line({ class_id: 3 }),
      7,
      { product_id: null, service_id: null, description: 'Widget', quantity: 1, unit_price: 0, tax_rate_id: null, class_id: 3 },
    ],
  ])('%s', (_, l, cls, expected) => expect(linesToSend([l], cls)).toEqual([expected]))
})

describe('the line editor bridge', () => {
  const taxable = (id: number) => id === 10
  const edited = (lines: ReceiptLine[], over: Partial<InvoiceLineItem>[]): InvoiceLineItem[] =>
    toEditorLines(lines, RATES).map((l, i) => ({ ...l, ...(over[i] ?? {}) }))

  it('shows each line with its tax and total', () => {
    expect(toEditorLines([line({ quantity: 3, unit_price: 19.99, tax_rate_id: 1 })], RATES)).toEqual([
      expect.objectContaining({ line_order: 1, quantity: 3, unit_price: 19.99, tax_amount: 4.95, line_total: 64.92, discount_percent: 0 }),
    ])
  })

  it.each<[string, ReceiptLine[], Partial<InvoiceLineItem>[], number | null, (number | null)[]]>([
    ['choosing a taxable product presets the default rate', [line()], [{ product_id: 10 }], 1, [1]],
    ['choosing an untaxed product keeps the line’s rate', [line({ tax_rate_id: 2 })], [{ product_id: 11 }], 1, [2]],
    ['choosing a service keeps the line’s rate', [line()], [{ service_id: 10 }], 1, [null]],
    ['without a default rate nothing is preset', [line()], [{ product_id: 10 }], null, [null]],
    ['a rate chosen after the product stands', [line({ product_id: 10, tax_rate_id: 1 })], [{ tax_rate_id: null }], 1, [null]],
    ['another field changing leaves the rate alone', [line({ product_id: 10, tax_rate_id: 2 })], [{ quantity: 4 }], 1, [2]],
  ])('%s', (_, before, over, def, expected) => {
    const after = fromEditorLines(edited(before, over), before, taxable, def)
    expect(after.map((l) => l.tax_rate_id)).toEqual(expected)
  })

  it('removing a line presets nothing on the lines that move up', () => {
    const before = [line({ product_id: 11 }), line({ product_id: 10, tax_rate_id: null })]
    const after = fromEditorLines(toEditorLines(before, RATES).slice(1), before, taxable, 1)
    expect(after).toEqual([line({ product_id: 10, tax_rate_id: null })])
  })

  it('drops a typed discount and tax, keeping what the receipt carries', () => {
    const before = [line({ quantity: 2, unit_price: 10, tax_rate_id: 2 })]
    const after = fromEditorLines(edited(before, [{ discount_percent: 50, tax_amount: 9 }]), before, taxable, 1)
    expect(after).toEqual(before)
    expect(receiptFigures(after, RATES)).toEqual({ subtotal: 20, tax: 0.5, total: 20.5 })
  })
})
