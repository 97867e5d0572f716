import { todayIso } from '@/lib/dates'
import { withDocumentFigures } from '@/views/invoices/invoiceModel'
import type { InvoiceFromOrderRequest, SalesOrder, SalesOrderLineItem, SalesOrderStatus } from './types'

export const STATUS_LABELS: Record<SalesOrderStatus, string> = {
  open: 'Open',
  partially_invoiced: 'Partly Invoiced',
  closed: 'Closed',
  cancelled: 'Cancelled',
}

export function statusLabel(status: string): string {
  return STATUS_LABELS[status as SalesOrderStatus] ?? status
}

export function statusBadgeClass(status: string): string {
  const colour: Record<string, string> = {
    open: 'badge-info',
    partially_invoiced: 'badge-warning',
    closed: 'badge-success',
    cancelled: '',
  }
  return `badge ${colour[status] ?? ''}`.trim()
}

export function newSalesOrder(): SalesOrder {
  return {
    order_number: '',
    customer_id: 0,
    order_date: todayIso(),
    expected_date: '',
    status: 'open',
    customer_po_number: '',
    subtotal: 0,
    tax_amount: 0,
    discount_percent: 0,
    discount_amount: 0,
    total: 0,
    freight_amount: 0,
    notes: '',
    terms: '',
    ship_via: '',
    bill_to: '',
    ship_to: '',
    line_items: [],
  }
}

/** What is still to invoice on a line: never below nothing. */
export function remainingOf(line: Pick<SalesOrderLineItem, 'quantity' | 'quantity_invoiced'>): number {
  return Math.max(0, (line.quantity ?? 0) - (line.quantity_invoiced ?? 0))
}

/** The form's "Order value": the lines' net amounts, without tax, freight or the order discount. */
export function orderValue(lines: readonly { quantity: number; unit_price: number; discount_percent?: number | null }[]): number {
  return lines.reduce((sum, l) => sum + l.quantity * l.unit_price * (1 - (l.discount_percent ?? 0) / 100), 0)
}

/** The order carrying the figures the core will store for it, the page's marks left off its lines. */
export function withOrderFigures(order: SalesOrder): SalesOrder {
  return withDocumentFigures(order, order.freight_amount)
}

/** The refusal the form shows before asking the core, if any. */
export function formRefusal(order: SalesOrder): string | null {
  if (!order.customer_id) return 'Choose a customer.'
  if (order.line_items.length === 0) return 'Add at least one line.'
  return null
}

/** The order page's actions for a status and what has been invoiced. */
export function orderActions(order: SalesOrder, invoiceCount: number) {
  const live = order.status === 'open' || order.status === 'partially_invoiced'
  const nothingInvoiced = invoiceCount === 0 && order.line_items.every((l) => (l.quantity_invoiced ?? 0) <= 0)
  return {
    edit: order.status === 'open',
    closeShort: live,
    cancel: live,
    invoice: live,
    remove: order.status !== 'closed' && nothingInvoiced,
  }
}

/** The invoicing request from the quantities typed per line, or null when none is above zero. */
export function invoiceRequest(
  orderId: number,
  quantities: Record<number, number>,
  invoiceDate: string,
  invoiceNumber: string,
): InvoiceFromOrderRequest | null {
  const lines = Object.entries(quantities)
    .filter(([, q]) => Number(q) > 0)
    .map(([id, q]) => ({ sales_order_line_item_id: Number(id), quantity: Number(q) }))
  if (lines.length === 0) return null
  const number = invoiceNumber.trim()
  return { sales_order_id: orderId, invoice_date: invoiceDate, invoice_number: number === '' ? null : number, lines }
}

/** A line's details as the order page lists them: "Label: value" pairs joined by "; ". */
export function attributeText(line: SalesOrderLineItem): string {
  return (line.attributes ?? [])
    .filter((a) => (a.value ?? '').trim() !== '')
    .map((a) => ((a.label ?? '').trim() === '' ? a.value : `${a.label}: ${a.value}`))
    .join(';  ')
}
