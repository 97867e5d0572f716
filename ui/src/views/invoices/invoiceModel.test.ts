import { describe, expect, it } from 'vitest'
import { threshold1099 } from '@/composables/useTaxRules'
import {
  addDays,
  changeLine,
  checkEmailAddress,
  chooseLineRate,
  depositFields,
  discountedAmounts,
  lineTotals,
  markTypedTaxes,
  mixesTaxedLines,
  newLine,
  paymentActionKind,
  paymentChecks,
  pickLineItem,
  printedAddress,
  readTypedNumber,
  rememberedTarget,
  removeLine,
  taxLines,
  withFigures,
  invoiceFigures,
  newInvoice,
  type LineRate,
} from './invoiceModel'
import type { Invoice, InvoiceLineItem, Payment } from './types'

const RATES: LineRate[] = [
  { id: 7, name: 'County', rate: 8.25 },
  { id: 9, name: 'State', rate: 5 },
]

function line(fields: Partial<InvoiceLineItem> = {}): InvoiceLineItem {
  return { ...newLine(0), description: 'Widget', ...fields }
}

describe('reading a number typed into a line cell', () => {
  it.each([
    ['', 0],
    ['  ', 0],
    ['-', null],
    ['.', null],
    ['-.', null],
    ['1.', null],
    ['abc', null],
    ['1e400', null],
    [' 12.5 ', 12.5],
    ['-3', -3],
    ['.5', 0.5],
  ])('%j reads as %j', (text, expected) => {
    expect(readTypedNumber(text)).toBe(expected)
  })
})

describe('taxing lines after the invoice discount', () => {
  const priced = (amounts: number[], rate: number | null = 7) =>
    amounts.map((p, n) => changeLine(line({ line_order: n + 1, tax_rate_id: rate }), 'unit_price', p, RATES))

  it.each([
    ['no discount leaves each amount as it is', [60, 40], 0, [60, 40]],
    ['a discount spreads by amount', [60, 40, 50], 10, [54, 36, 45]],
    ['the last line takes what rounding leaves', [33.33, 33.33, 33.34], 10, [30, 30, 30]],
    ['a third of a cent each way', [0.1, 0.1, 0.1], 33.3, [0.07, 0.07, 0.06]],
    ['a credit line takes a negative share', [100, -30], 15, [85, -25.5]],
    ['lines that cancel out share nothing', [50, -50], 10, [50, -50]],
  ])('%s', (_name, amounts, percent, expected) => {
    expect(discountedAmounts(priced(amounts), percent)).toEqual(expected)
  })

  it('taxes a $100 sale under a 10% discount on $90, and its untaxed lines not at all', () => {
    const lines = taxLines([...priced([60, 40]), ...priced([50], null)], 10, RATES)
    // 54.00 and 36.00 at 8.25%: 4.455 rounds away from zero.
    expect(lines.map((l) => l.tax_amount)).toEqual([4.46, 2.97, 0])
    expect(lines.map((l) => l.line_total)).toEqual([64.46, 42.97, 50])
    const figures = invoiceFigures({ ...newInvoice('2024-06-01'), line_items: lines, discount_percent: 10 }, null)
    expect(figures).toMatchObject({ subtotal: 150, discount_amount: 15, tax_amount: 7.43, total: 142.43 })
  })

  it('keeps a typed tax through the discount, and a stored one that is not the rate\'s', () => {
    const [a, b] = priced([60, 40])
    const typed = changeLine(b, 'tax_amount', 5, RATES)
    expect(taxLines([a, typed], 10, RATES).map((l) => l.tax_amount)).toEqual([4.46, 5])
    // Stored before the rule: taxed on the whole 60 and 40. Those taxes stand until a line changes.
    const stored = [{ ...a, tax_amount: 4.95 }, { ...b, tax_amount: 2.97 }]
    const opened = markTypedTaxes(stored, 10, RATES)
    expect(opened.map((l) => l.tax_typed === true)).toEqual([true, false])
    expect(taxLines(opened, 20, RATES).map((l) => l.tax_amount)).toEqual([4.95, 2.64])
    // What is sent carries no mark of the page's own.
    const sent = withFigures({ ...newInvoice('2024-06-01'), line_items: opened, discount_percent: 10 }, null)
    expect(sent.line_items.some((l) => 'tax_typed' in l)).toBe(false)
  })
})

describe('working out a line', () => {
  it('figures a rated line as the books do: its amount, tax and total each to cents', () => {
    let l = line({ tax_rate_id: 7 })
    l = changeLine(l, 'quantity', 3, RATES)
    l = changeLine(l, 'unit_price', 19.99, RATES)
    l = changeLine(l, 'discount_percent', 10, RATES)
    // 53.973 is 53.97 on the line; 8.25% of it is 4.452525.
    expect(l.tax_amount).toBe(4.45)
    expect(l.line_total).toBe(58.42)
    expect(lineTotals([l])).toEqual({ subtotal: 53.97, totalTax: 4.45, total: 58.42 })
  })

  it('keeps a tax typed by hand until another field of a rated line changes', () => {
    let l = changeLine(line({ tax_rate_id: 7, quantity: 3 }), 'unit_price', 19.99, RATES)
    l = changeLine(l, 'tax_amount', 2, RATES)
    expect(l.tax_amount).toBe(2)
    expect(l.line_total).toBe(61.97)
    l = changeLine(l, 'description', 'Widget, blue', RATES)
    expect(l.tax_amount).toBe(4.95)
  })

  it('leaves the tax of a line without a known rate as it is', () => {
    const l = changeLine(line({ tax_rate_id: 99, tax_amount: 1.5 }), 'unit_price', 10, RATES)
    expect(l.tax_amount).toBe(1.5)
    expect(l.line_total).toBe(11.5)
  })

  it('takes the tax off when "No tax" is chosen, keeps a tax typed afterwards, and computes it when a rate is', () => {
    const taxed = changeLine(line({ tax_rate_id: 7, quantity: 3, discount_percent: 10 }), 'unit_price', 19.99, RATES)
    const untaxed = chooseLineRate(taxed, null, RATES)
    expect(untaxed).toMatchObject({ tax_rate_id: null, tax_amount: 0, line_total: 53.97 })
    const typed = changeLine(untaxed, 'tax_amount', 1.25, RATES)
    expect(taxLines([typed], 10, RATES)[0]).toMatchObject({ tax_rate_id: null, tax_amount: 1.25, line_total: 55.22 })
    expect(changeLine(typed, 'quantity', 4, RATES).tax_amount).toBe(1.25)
    expect(chooseLineRate(typed, 9, RATES).tax_amount).toBe(2.7)
  })

  it('carries fields it does not edit through every change', () => {
    const l = line({
      location_id: 4,
      sales_order_line_item_id: 12,
      attributes: [{ label: 'Color', value: 'Blue' }],
      id: 3,
    })
    const changed = changeLine(l, 'quantity', 2, RATES)
    expect(changed).toMatchObject({ location_id: 4, sales_order_line_item_id: 12, id: 3, quantity: 2 })
    expect(changed.attributes).toEqual([{ label: 'Color', value: 'Blue' }])
  })

  it('fills a line from a picked item and taxes it at its new price', () => {
    const rated = line({ tax_rate_id: 9, product_id: 5, quantity: 2 })
    const service = pickLineItem(rated, { kind: 'service', id: 8, name: 'Install', description: '', default_price: 100 }, RATES)
    expect(service).toMatchObject({ service_id: 8, product_id: null, description: 'Install', unit_price: 100, tax_amount: 10 })
    const product = pickLineItem(
      service,
      { kind: 'product', id: 6, name: 'Bolt', description: 'Steel bolt', unit_price: 2.5 },
      RATES,
    )
    expect(product).toMatchObject({ product_id: 6, service_id: null, description: 'Steel bolt', tax_amount: 0.25, line_total: 5.25 })
  })

  it('numbers the lines again after one is removed', () => {
    const lines = [line({ line_order: 1, description: 'a' }), line({ line_order: 2, description: 'b' }), line({ line_order: 3, description: 'c' })]
    expect(removeLine(lines, 1).map((l) => [l.line_order, l.description])).toEqual([
      [1, 'a'],
      [2, 'c'],
    ])
  })
})

describe('the invoice figures', () => {
  const priced = (fields: Partial<Invoice>): Invoice => ({
    ...newInvoice('2026-03-01'),
    line_items: [line({ unit_price: 200, tax_amount: 16, line_total: 216 })],
    ...fields,
  })

  it('take the discount off the subtotal alone, then add freight and the tax of the lines and the freight', () => {
    const inv = priced({ discount_percent: 10, amount_paid: 20, freight_amount: 15 })
    expect(invoiceFigures(inv, 10)).toEqual({
      subtotal: 200,
      discount_amount: 20,
      freight_amount: 15,
      freight_tax: 1.5,
      tax_amount: 17.5,
      late_fee_amount: 0,
      total: 212.5,
      balance_due: 192.5,
    })
    // Where the jurisdiction does not tax freight, the freight comes in untaxed.
    expect(withFigures(inv, null)).toMatchObject({ subtotal: 200, tax_amount: 16, discount_amount: 20, total: 211, balance_due: 191 })
  })

  it('keep the late fees an edited invoice carries in its total', () => {
    expect(invoiceFigures(priced({ late_fee_amount: 12.5 }), null)).toMatchObject({ total: 228.5, late_fee_amount: 12.5 })
  })

  it('start a new invoice due thirty days out, across a month end', () => {
    expect(newInvoice('2026-01-31').due_date).toBe('2026-03-02')
    expect(addDays('2026-12-20', 15)).toBe('2027-01-04')
  })

  it('warn of freight tax only when counted lines are partly taxed', () => {
    const taxed = line({ tax_amount: 1, line_total: 11 })
    const untaxed = line({ tax_amount: 0, line_total: 10 })
    const blank = line({ description: '  ', tax_amount: 0, line_total: 10 })
    const zero = line({ tax_amount: 0, line_total: 0 })
    expect(mixesTaxedLines([taxed, untaxed])).toBe(true)
    expect(mixesTaxedLines([taxed, blank, zero])).toBe(false)
    expect(mixesTaxedLines([untaxed])).toBe(false)
  })
})

describe('the recipient address check', () => {
  it.each([
    ['  ap@acme.test  ', true, ''],
    ['', false, 'Enter a recipient email address.'],
    ['ap @acme.test', false, 'That address contains a space. Check for a stray character and try again.'],
    ['ap.acme.test', false, "“ap.acme.test” doesn't look like an email address. It should look like name@example.com."],
    ['ap@acme', false, "“ap@acme” doesn't look like an email address. It should look like name@example.com."],
  ])('%j', (text, ok, message) => {
    const check = checkEmailAddress(text)
    expect(check).toEqual({ value: text.trim(), ok, message })
  })
})

describe('the 1099 threshold', () => {
  it('is 600 through 2025 and 2000 from 2026', () => {
    expect([threshold1099(2025), threshold1099(2026), threshold1099(2030)]).toEqual([600, 2000, 2000])
  })
})

function payment(fields: Partial<Payment> = {}): Payment {
  return { id: 1, invoice_id: 3, payment_date: '2026-03-01', amount: 50, to_undeposited_funds: false, returned: false, ...fields }
}

describe('what a payment row offers', () => {
  it.each<[string, Partial<Payment>, boolean, string]>([
    ['a returned payment', { returned: true }, false, 'returned'],
    ['a voided payment', { voided_at: '2026-03-05 10:00:00' }, false, 'none'],
    ['any payment of a void invoice', {}, true, 'none'],
    ['a share of a larger payment', { received_payment_id: 4 }, false, 'part-of-larger'],
    ['a return entry', { returns_payment_id: 2, amount: -50, received_payment_id: 4 }, false, 'undo-return'],
    ['a plain payment', {}, false, 'checks'],
  ])('%s', (_, fields, invoiceVoid, expected) => {
    expect(paymentActionKind(payment(fields), invoiceVoid)).toBe(expected)
  })

  it.each<[string, Partial<Payment>, { returnedCheck: boolean; remove: boolean }]>([
    ['in a deposit', { deposit_id: 8, to_undeposited_funds: true }, { returnedCheck: true, remove: false }],
    ['held in undeposited funds', { to_undeposited_funds: true }, { returnedCheck: false, remove: true }],
    ['straight to a bank account', { bank_account_id: 2 }, { returnedCheck: true, remove: true }],
  ])('a payment %s', (_, fields, expected) => {
    expect(paymentChecks(payment(fields))).toEqual(expected)
  })
})

describe('the deposit target', () => {
  it('comes back as remembered while it is still offered', () => {
    expect(rememberedTarget('undeposited', [3])).toBe('undeposited')
    expect(rememberedTarget('default', [])).toBe('default')
    expect(rememberedTarget('3', [2, 3])).toBe(3)
  })

  it('falls back to the first active account, else the default account', () => {
    expect(rememberedTarget('5', [2, 3])).toBe(2)
    expect(rememberedTarget(null, [])).toBe('default')
    expect(rememberedTarget('garbage', [])).toBe('default')
  })

  it('never names a bank account for money held in undeposited funds', () => {
    expect(depositFields('undeposited')).toEqual({ to_undeposited_funds: true, bank_account_id: null })
    expect(depositFields(4)).toEqual({ to_undeposited_funds: false, bank_account_id: 4 })
  })
})

describe('a printed address', () => {
  it('joins city, state and postal code and leaves out blanks and the home country', () => {
    expect(printedAddress({ address_line1: '1 Main St', address_line2: ' ', city: 'Austin', state: 'TX', postal_code: '78701', country: 'USA' })).toEqual([
      '1 Main St',
      'Austin, TX, 78701',
    ])
    expect(printedAddress({ city: 'Toronto', postal_code: 'M5V', country: 'Canada' })).toEqual(['Toronto, M5V', 'Canada'])
  })
})
