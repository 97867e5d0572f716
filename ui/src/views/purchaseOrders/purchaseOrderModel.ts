import { figurePurchase, figurePurchaseLines } from '@/composables/documentLines'
import { parseIsoDate, toIsoDate } from '@/lib/dates'
import type {
  BillFromOrderRequest,
  PurchaseOrder,
  PurchaseOrderLine,
  PurchaseOrderSummary,
  ReceiveItemsRequest,
} from './types'

/** Quantities billed or left to bill count as something only above this. */
export const BILL_SLACK = 0.0005

/** "YYYY-MM-DD" `days` calendar days after `date`, in the local calendar. */
export function daysAfter(date: string, days: number): string {
  const d = parseIsoDate(date)
  d.setDate(d.getDate() + days)
  return toIsoDate(d)
}

/** The status word with its first letter in capitals: "Draft", "Partial". */
export function statusLabel(status: string): string {
  return status ? status.charAt(0).toUpperCase() + status.slice(1) : ''
}

/** Grey for draft and any unknown word, blue sent, yellow partial, green received, red cancelled. */
export function statusClass(status: string): string {
  switch (status) {
    case 'sent':
      return 'badge-info'
    case 'partial':
      return 'badge-warning'
    case 'received':
      return 'badge-success'
    case 'cancelled':
      return 'badge-danger'
    default:
      return ''
  }
}

export function blankLine(): PurchaseOrderLine {
  return {
    product_id: null,
    description: '',
    vendor_item_number: '',
    quantity: 1,
    unit_price: 0,
    received_quantity: 0,
    line_total: 0,
    line_order: 0,
  }
}

/** A new order: the vendor of the route when given, today, expected in 14 days, one blank line. */
export function newOrder(vendorId: number, today: string): PurchaseOrder {
  return {
    po_number: '',
    vendor_id: vendorId,
    order_date: today,
    expected_date: '',
    status: 'draft',
    subtotal: 0,
    tax_amount: 0,
    total: 0,
    shipping_address: '',
    shipping_method: '',
    terms: '',
    notes: '',
    line_items: [blankLine()],
  }
}

/** A line's total from its quantity and price, then the order's subtotal and total. No rounding. */
export function recomputeLine(order: PurchaseOrder, line: PurchaseOrderLine): void {
  figurePurchaseLines(order, undefined, [line])
}

export function recomputeTotals(order: PurchaseOrder): void {
  figurePurchase(order)
}

/** The form's checks, in the order they are shown. */
export function validateOrder(order: PurchaseOrder): string[] {
  const errors: string[] = []
  if (!order.vendor_id) errors.push('Vendor is required')
  if (!order.po_number || !order.po_number.trim()) errors.push('PO number is required')
  if (!order.order_date) errors.push('Order date is required')
  if (!order.line_items.some((l) => l.description !== '')) errors.push('At least one line item with a description is required')
  return errors
}

/** What is saved: the lines with a description, numbered from 0. */
export function orderToSave(order: PurchaseOrder): PurchaseOrder {
  const lines = order.line_items.filter((l) => l.description !== '').map((l, i) => ({ ...l, line_order: i }))
  return { ...order, line_items: lines }
}

export function canBill(order: PurchaseOrder): boolean {
  return order.line_items.some((l) => l.quantity - (l.billed_quantity ?? 0) > BILL_SLACK)
}

/** The share of the ordered quantity received, 0 to 100 (0 when nothing was ordered). */
export function receivedPercent(order: PurchaseOrder): number {
  const ordered = order.line_items.reduce((s, l) => s + l.quantity, 0)
  if (ordered === 0) return 0
  return (order.line_items.reduce((s, l) => s + l.received_quantity, 0) / ordered) * 100
}

/** Which actions the detail screen offers for the order. */
export function orderActions(order: PurchaseOrder): { markSent: boolean; receive: boolean; bill: boolean } {
  return {
    markSent: order.status === 'draft',
    receive: order.status === 'sent' || order.status === 'partial',
    bill: canBill(order) && order.status !== 'draft' && order.status !== 'cancelled',
  }
}

export interface ReceiveRow {
  line_item_id: number
  description: string
  ordered: number
  already_received: number
  remaining: number
  quantity_received: number
}

export function receiveRows(order: PurchaseOrder): ReceiveRow[] {
  return order.line_items
    .filter((l) => l.id != null)
    .map((l) => {
      const remaining = l.quantity - l.received_quantity
      return {
        line_item_id: l.id as number,
        description: l.description,
        ordered: l.quantity,
        already_received: l.received_quantity,
        remaining,
        quantity_received: Math.max(0, remaining),
      }
    })
}

/** The receive request, or null when no row has a quantity above 0. */
export function receiveRequest(
  orderId: number,
  form: { receipt_date: string; received_by: string; notes: string },
  rows: ReceiveRow[],
): ReceiveItemsRequest | null {
  const items = rows
    .filter((r) => Number(r.quantity_received) > 0)
    .map((r) => ({ line_item_id: r.line_item_id, quantity_received: Number(r.quantity_received) }))
  if (items.length === 0) return null
  const request: ReceiveItemsRequest = { purchase_order_id: orderId, receipt_date: form.receipt_date, items }
  if (form.received_by) request.received_by = form.received_by
  if (form.notes) request.notes = form.notes
  return request
}

export interface BillRow {
  line_item_id: number
  description: string
  ordered: number
  already_billed: number
  quantity: number
}

export function billRows(order: PurchaseOrder): BillRow[] {
  return order.line_items
    .filter((l) => l.id != null && l.quantity - (l.billed_quantity ?? 0) > BILL_SLACK)
    .map((l) => ({
      line_item_id: l.id as number,
      description: l.description,
      ordered: l.quantity,
      already_billed: l.billed_quantity ?? 0,
      quantity: l.quantity - (l.billed_quantity ?? 0),
    }))
}

export function billRequest(
  orderId: number,
  form: { bill_date: string; due_date: string; reference_number: string; receive: boolean },
  rows: BillRow[],
): BillFromOrderRequest {
  return {
    purchase_order_id: orderId,
    bill_date: form.bill_date,
    due_date: form.due_date,
    reference_number: form.reference_number ?? '',
    receive: form.receive,
    lines: rows
      .filter((r) => Number(r.quantity) > 0)
      .map((r) => ({ line_item_id: r.line_item_id, quantity: Number(r.quantity) })),
  }
}

/** The list's four figures over the rows shown. */
export function listFigures(rows: PurchaseOrderSummary[]): { draft: number; sent: number; partial: number; openValue: number } {
  let draft = 0
  let sent = 0
  let partial = 0
  let openValue = 0
  for (const r of rows) {
    if (r.status === 'draft') draft++
    if (r.status === 'sent') sent++
    if (r.status === 'partial') partial++
    if (r.status === 'sent' || r.status === 'partial') openValue += r.total
  }
  return { draft, sent, partial, openValue }
}

/** A sent or partial order whose expected date is before today. */
export function isLate(row: PurchaseOrderSummary, today: string): boolean {
  return (row.status === 'sent' || row.status === 'partial') && !!row.expected_date && row.expected_date < today
}
