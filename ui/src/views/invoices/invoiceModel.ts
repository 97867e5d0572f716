/**
 * The arithmetic and wording of the invoice screens, kept out of the views so it can be checked on
 * its own: a line's tax and total as the user types, the document figures, a new invoice, due
 * dates from payment terms, and the recipient-address check of the e-mail dialog.
 */
import { addDays } from '@/lib/dates'
import { roundCents } from '@/lib/format'
import { PAYMENT_TERMS as COMPANY_TERMS, type CompanySettings } from '@/views/settings/settingsModel'
import type { Invoice, InvoiceLineItem, InvoiceStatus, LineAttribute, Payment } from './types'

/** A sales-tax rate as the line editor offers it; `rate` is a percentage. */
export interface LineRate {
  id: number
  name: string
  rate: number
}

/** The company's tax rates as lines are figured with them. */
export function toLineRates(rates: readonly { id?: number | null; name: string; rate: number | string }[]): LineRate[] {
  return rates.map((r) => ({ id: Number(r.id), name: r.name, rate: Number(r.rate) }))
}

/** An item the picker puts on a line. */
export type PickedItem =
  | { kind: 'service'; id: number; name: string; description?: string | null; default_price: number; is_taxable?: boolean }
  | { kind: 'product'; id: number; name: string; description?: string | null; unit_price: number; is_taxable?: boolean }

export type EditableLineField = 'description' | 'quantity' | 'unit_price' | 'discount_percent' | 'tax_amount'

/**
 * A number typed into a line cell, or null while the text is not a finished number (nothing is
 * applied then). Empty text is 0.
 */
export function readTypedNumber(text: string): number | null {
  const t = text.trim()
  if (t === '') return 0
  if (t === '-' || t === '.' || t === '-.' || t.endsWith('.')) return null
  const n = Number(t)
  return Number.isFinite(n) ? n : null
}

/**
 * The line's amount before tax: quantity times price less the line's discount, to cents. The
 * core figures it with exactly these operations in this order (recompute_invoice_totals), so the
 * page and the books agree to the cent.
 */
export function lineNet(line: Pick<InvoiceLineItem, 'quantity' | 'unit_price' | 'discount_percent'>): number {
  return roundCents((1 - line.discount_percent / 100) * (line.quantity * line.unit_price))
}

/** Cents as the core's proportional split rounds them (halves away from zero, no nudge). */
function splitCents(amount: number): number {
  const cents = Math.sign(amount) * Math.round(Math.abs(amount * 100))
  return (cents === 0 ? 0 : cents) / 100
}

/**
 * Each line's amount after the document's discount: the discount (`discountPercent` of the
 * subtotal, to cents) spread over the lines in proportion to their amounts, the last line taking
 * what rounding leaves, each line's amount less its share, to cents. The core figures it with the
 * same operations in the same order (discounted_line_amounts and allocate_by_weights); a line's
 * tax is figured on this amount, and freight takes no share.
 */
export function discountedAmounts(
  lines: readonly Pick<InvoiceLineItem, 'quantity' | 'unit_price' | 'discount_percent'>[],
  discountPercent: number,
): number[] {
  const nets = lines.map(lineNet)
  const weights = nets.reduce((sum, n) => sum + n, 0)
  const discount = roundCents((discountPercent / 100) * roundCents(weights))
  if (Math.abs(discount) < 0.005 || nets.length === 0 || Math.abs(weights) < 0.005) return nets
  const whole = splitCents(discount)
  let given = 0
  const shares = nets.map((net, i) => {
    if (i === nets.length - 1) return splitCents(whole - given)
    const share = splitCents((net / weights) * whole)
    given += share
    return share
  })
  return nets.map((net, i) => roundCents(net - shares[i]))
}

/** The tax at the line's rate on `amount`, to cents, or null when the line has no known rate. */
function taxAtRate(line: InvoiceLineItem, amount: number, rates: readonly LineRate[]): number | null {
  if (line.tax_rate_id === null || line.tax_rate_id === undefined) return null
  const rate = rates.find((r) => r.id === line.tax_rate_id)
  if (!rate) return null
  return roundCents((amount * rate.rate) / 100)
}

function withTotal(line: InvoiceLineItem): InvoiceLineItem {
  return { ...line, line_total: roundCents(roundCents(line.tax_amount) + lineNet(line)) }
}

/**
 * The lines with each rated line taxed at its rate on its discounted amount (discountedAmounts),
 * except a line whose tax was typed: that figure stands until another field of the line changes.
 * A line without a known rate keeps its tax.
 */
export function taxLines(
  lines: readonly InvoiceLineItem[],
  discountPercent: number,
  rates: readonly LineRate[],
): InvoiceLineItem[] {
  const amounts = discountedAmounts(lines, discountPercent)
  return lines.map((line, i) => {
    if (line.tax_typed) return line
    const tax = taxAtRate(line, amounts[i], rates)
    return tax === null ? line : withTotal({ ...line, tax_amount: tax })
  })
}

/**
 * Stored lines as the editor takes them up: a rated line whose stored tax is not what its rate
 * gives counts as typed, so editing other lines or the discount leaves it as stored.
 */
export function markTypedTaxes(
  lines: readonly InvoiceLineItem[],
  discountPercent: number,
  rates: readonly LineRate[],
): InvoiceLineItem[] {
  const figured = taxLines(lines, discountPercent, rates)
  return lines.map((line, i) =>
    Math.abs(figured[i].tax_amount - line.tax_amount) < 0.005 ? line : { ...line, tax_typed: true },
  )
}

/**
 * The line after one of its fields changed, taxed at its rate on its own amount; the document's
 * discount comes in through taxLines. A typed tax stands until another field of the line changes.
 */
export function changeLine(
  line: InvoiceLineItem,
  field: EditableLineField,
  value: string | number,
  rates: readonly LineRate[],
): InvoiceLineItem {
  const next = { ...line, [field]: value } as InvoiceLineItem
  if (field === 'tax_amount') {
    next.tax_typed = true
  } else {
    delete next.tax_typed
    const tax = taxAtRate(next, lineNet(next), rates)
    if (tax !== null) next.tax_amount = tax
  }
  return withTotal(next)
}

/** The line with another tax rate: taxed at it, or with "No tax" (null) no tax at all. */
export function chooseLineRate(line: InvoiceLineItem, rateId: number | null, rates: readonly LineRate[]): InvoiceLineItem {
  const next = { ...line, tax_rate_id: rateId }
  delete next.tax_typed
  const tax = rateId === null ? 0 : taxAtRate(next, lineNet(next), rates)
  if (tax !== null) next.tax_amount = tax
  return withTotal(next)
}

/**
 * The line selling a picked service or product at its price. Its tax rate starts as the
 * document's (`taxRateId`, none for a tax-exempt customer) unless the item is known not to be
 * taxable (`is_taxable` false), when it starts as none.
 */
export function pickLineItem(
  line: InvoiceLineItem,
  item: PickedItem,
  rates: readonly LineRate[],
  taxRateId: number | null = null,
): InvoiceLineItem {
  const description = item.description && item.description !== '' ? item.description : item.name
  const next: InvoiceLineItem =
    item.kind === 'service'
      ? { ...line, service_id: item.id, product_id: null, description }
      : { ...line, product_id: item.id, service_id: null, description }
  if (taxRateId !== null) {
    next.tax_rate_id = item.is_taxable === false ? null : taxRateId
    if (next.tax_rate_id === null) next.tax_amount = 0
  }
  const price = item.kind === 'service' ? item.default_price : item.unit_price
  return changeLine(next, 'unit_price', price, rates)
}

/** A blank line; `taxRateId` is the rate a line of the document starts with (none by default). */
export function newLine(count: number, taxRateId: number | null = null): InvoiceLineItem {
  return {
    line_order: count + 1,
    description: '',
    quantity: 1,
    unit_price: 0,
    discount_percent: 0,
    tax_rate_id: taxRateId,
    attributes: [],
    class_id: null,
    product_id: null,
    service_id: null,
    tax_amount: 0,
    line_total: 0,
  }
}

/**
 * The rate a new or newly picked line of a sales document starts with: none for a tax-exempt
 * customer; else the document's own rate (which follows the customer's), else the active rate
 * marked as the default.
 */
export function lineRateDefault(
  exempt: boolean,
  documentRateId: number | null | undefined,
  rates: readonly { id?: number | null; is_default?: boolean | null; is_active?: boolean | null }[],
): number | null {
  if (exempt) return null
  if (documentRateId !== null && documentRateId !== undefined) return documentRateId
  const fallback = rates.find((r) => r.is_default === true && r.is_active !== false)
  return fallback?.id ?? null
}

/** The lines without the one at `index`, numbered again from 1. */
export function removeLine(lines: readonly InvoiceLineItem[], index: number): InvoiceLineItem[] {
  return lines.filter((_, i) => i !== index).map((line, i) => ({ ...line, line_order: i + 1 }))
}

export interface LineTotals {
  subtotal: number
  totalTax: number
  total: number
}

/** The figures of a set of lines, to cents; a document's discount and freight come on top. */
export function lineTotals(lines: readonly InvoiceLineItem[]): LineTotals {
  let nets = 0
  let taxes = 0
  for (const line of lines) {
    nets += lineNet(line)
    taxes += roundCents(line.tax_amount)
  }
  const subtotal = roundCents(nets)
  const totalTax = roundCents(taxes)
  return { subtotal, totalTax, total: roundCents(subtotal + totalTax) }
}

/** An invoice's figures as the core stores them. */
export interface InvoiceFigures {
  subtotal: number
  discount_amount: number
  freight_amount: number
  /** The tax on freight alone; `tax_amount` includes it. */
  freight_tax: number
  tax_amount: number
  late_fee_amount: number
  total: number
  balance_due: number
}

type FiguredInvoice = Pick<
  Invoice,
  'line_items' | 'discount_percent' | 'freight_amount' | 'amount_paid' | 'late_fee_amount'
>

/**
 * The invoice's figures, worked out as the core works them out when it stores the invoice
 * (recompute_invoice_totals, and the late fees an update keeps), each step to cents from the
 * already rounded steps before it: the lines' amounts and taxes; the subtotal; the tax of the
 * lines plus the freight's at `freightRate` (a percentage, or null where freight is not taxed);
 * the discount on the subtotal alone; the total with freight and tax; the balance.
 */
export function invoiceFigures(invoice: FiguredInvoice, freightRate: number | null): InvoiceFigures {
  const lines = lineTotals(invoice.line_items)
  const freight = invoice.freight_amount || 0
  const freightTax = Math.abs(freight) < 0.005 || freightRate === null ? 0 : roundCents((freight * freightRate) / 100)
  let taxes = 0
  for (const line of invoice.line_items) taxes += roundCents(line.tax_amount)
  const taxAmount = roundCents(freightTax + taxes)
  const discountAmount = roundCents((invoice.discount_percent / 100) * lines.subtotal)
  const fees = invoice.late_fee_amount || 0
  const beforeFees = roundCents(lines.subtotal - discountAmount + freight + taxAmount)
  const total = fees === 0 ? beforeFees : roundCents(fees + beforeFees)
  return {
    subtotal: lines.subtotal,
    discount_amount: discountAmount,
    freight_amount: freight,
    freight_tax: freightTax,
    tax_amount: taxAmount,
    late_fee_amount: fees,
    total,
    balance_due: roundCents(total - (invoice.amount_paid || 0)),
  }
}

/** The invoice carrying the figures the core will store for it, its lines' totals included. */
export function withFigures(invoice: Invoice, freightRate: number | null): Invoice {
  const f = invoiceFigures(invoice, freightRate)
  return {
    ...invoice,
    line_items: invoice.line_items.map(({ tax_typed: _typed, ...line }) =>
      withTotal({ ...line, tax_amount: roundCents(line.tax_amount) }),
    ),
    subtotal: f.subtotal,
    tax_amount: f.tax_amount,
    discount_amount: f.discount_amount,
    total: f.total,
    balance_due: f.balance_due,
  }
}

/** The figures a document made into an invoice (an estimate, a sales order) carries. */
interface InvoicedDocument {
  line_items: readonly object[]
  discount_percent: number
  subtotal: number
  tax_amount: number
  discount_amount: number
  total: number
}

/**
 * An estimate or a sales order carrying the figures the core stores for it, which are those of
 * the invoice made from all of it (withFigures): its freight, if any, untaxed, since the invoice
 * decides that.
 */
export function withDocumentFigures<D extends InvoicedDocument>(doc: D, freightAmount: number): D {
  const priced = withFigures(
    { ...doc, freight_amount: freightAmount, amount_paid: 0, late_fee_amount: 0 } as unknown as Invoice,
    null,
  )
  return {
    ...doc,
    line_items: priced.line_items as unknown as D['line_items'],
    subtotal: priced.subtotal,
    tax_amount: priced.tax_amount,
    discount_amount: priced.discount_amount,
    total: priced.total,
  }
}

export { addDays }

export function newInvoice(today: string): Invoice {
  return {
    id: null,
    invoice_number: '',
    customer_id: 0,
    currency_code: 'USD',
    exchange_rate: 1,
    project_id: null,
    tax_rate_id: null,
    invoice_date: today,
    due_date: addDays(today, 30),
    status: 'draft',
    subtotal: 0,
    tax_amount: 0,
    discount_amount: 0,
    discount_percent: 0,
    total: 0,
    amount_paid: 0,
    balance_due: 0,
    freight_amount: 0,
    late_fee_amount: 0,
    reminder_count: 0,
    notes: '',
    terms: '',
    ship_via: '',
    customer_po_number: '',
    expected_date: '',
    bill_to: '',
    ship_to: '',
    footer: '',
    line_items: [],
  }
}

/** The payment-terms choices: the company's usual ones, or none for a due date set by hand. */
export const PAYMENT_TERMS: { value: number | null; label: string }[] = [
  ...COMPANY_TERMS,
  { value: null, label: 'Custom (set due date)' },
]

export function termsLabel(days: number): string {
  return days === 0 ? 'Due on Receipt' : `Net ${days}`
}

/**
 * Freight is taxed as one charge; warn when the lines that carry an amount are partly taxed and
 * partly not, since some states split freight tax between them.
 */
export function mixesTaxedLines(lines: readonly InvoiceLineItem[]): boolean {
  const counted = lines.filter((l) => l.description.trim() !== '' && Math.abs(l.line_total) > 0.005)
  return counted.some((l) => l.tax_amount > 0.005) && counted.some((l) => l.tax_amount <= 0.005)
}

/** A line's details as one text: "Color: Blue;  Size: L" (a detail without a label is its value). */
export function detailText(attributes: readonly LineAttribute[]): string {
  return attributes
    .filter((a) => a.value.trim() !== '')
    .map((a) => (a.label.trim() === '' ? a.value : `${a.label}: ${a.value}`))
    .join(';  ')
}

export const STATUS_OPTIONS: { value: string; label: string }[] = [
  { value: '', label: 'All Statuses' },
  { value: 'draft', label: 'Draft' },
  { value: 'sent', label: 'Sent' },
  { value: 'partial', label: 'Partially Paid' },
  { value: 'paid', label: 'Paid' },
  { value: 'overdue', label: 'Overdue' },
  { value: 'void', label: 'Void' },
]

/** The class of a status badge: one colour per status. */
export function statusClass(status: InvoiceStatus | string): string {
  return `invoice-status invoice-status--${status}`
}

export function statusWord(status: string): string {
  return status.charAt(0).toUpperCase() + status.slice(1)
}

export interface AddressCheck {
  value: string
  ok: boolean
  message: string
}

/** The recipient address of an e-mail, trimmed, or why it will not do. */
export function checkEmailAddress(text: string): AddressCheck {
  const value = text.trim()
  if (value === '') return { value, ok: false, message: 'Enter a recipient email address.' }
  if (/\s/.test(value)) {
    return { value, ok: false, message: 'That address contains a space. Check for a stray character and try again.' }
  }
  if (/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(value)) return { value, ok: true, message: '' }
  return {
    value,
    ok: false,
    message: `“${value}” doesn't look like an email address. It should look like name@example.com.`,
  }
}

export type PostalAddress = Pick<
  CompanySettings,
  'address_line1' | 'address_line2' | 'city' | 'state' | 'postal_code' | 'country'
>

/** An address as printed: its two lines, "City, ST, 12345", and the country unless it is home. */
export function printedAddress(a: PostalAddress): string[] {
  const filled = (s: string | null | undefined): s is string => !!s && s.trim() !== ''
  const cityLine = [a.city, a.state, a.postal_code].filter(filled).join(', ')
  const lines = [a.address_line1, a.address_line2, cityLine].filter(filled)
  const country = a.country?.trim() ?? ''
  if (country !== '' && country.toUpperCase() !== 'US' && country.toUpperCase() !== 'USA') lines.push(country)
  return lines
}

/** Where the payment dialog's last deposit choice is kept on this computer. */
export const DEPOSIT_TARGET_KEY = 'payment:deposit-target'

/** What the payment dialog deposits to: undeposited funds, the default cash account, or a bank account. */
export type DepositTarget = 'undeposited' | 'default' | number

/** The deposit choice last made, when it is still one of the choices; else the first account, else default. */
export function rememberedTarget(stored: string | null, activeAccountIds: readonly number[]): DepositTarget {
  if (stored === 'undeposited' || stored === 'default') return stored
  if (stored !== null && /^\d+$/.test(stored) && activeAccountIds.includes(Number(stored))) return Number(stored)
  return activeAccountIds.length ? activeAccountIds[0] : 'default'
}

/** The payment fields that say where the money went. */
export function depositFields(target: DepositTarget): { to_undeposited_funds: boolean; bank_account_id: number | null } {
  if (target === 'undeposited') return { to_undeposited_funds: true, bank_account_id: null }
  if (target === 'default') return { to_undeposited_funds: false, bank_account_id: null }
  return { to_undeposited_funds: false, bank_account_id: target }
}

/** The action a payment row offers, decided in this order. */
export type PaymentAction = 'returned' | 'none' | 'part-of-larger' | 'undo-return' | 'checks'

export function paymentActionKind(p: Payment, invoiceVoid: boolean): PaymentAction {
  if (p.returned) return 'returned'
  if (p.voided_at || invoiceVoid) return 'none'
  const isReturn = p.returns_payment_id !== null && p.returns_payment_id !== undefined
  if (p.received_payment_id !== null && p.received_payment_id !== undefined && !isReturn) return 'part-of-larger'
  if (isReturn) return 'undo-return'
  return p.amount > 0 ? 'checks' : 'none'
}

/** "Returned check" once the money reached a bank; "Remove" while no deposit holds it. */
export function paymentChecks(p: Payment): { returnedCheck: boolean; remove: boolean } {
  const deposited = p.deposit_id !== null && p.deposit_id !== undefined
  return { returnedCheck: deposited || !p.to_undeposited_funds, remove: !deposited }
}
