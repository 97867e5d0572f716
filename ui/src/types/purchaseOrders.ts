/** The purchase-order records as the core reads and writes them. */
import type { PurchaseOrderInput, PurchaseOrderLineItemInput, LineAttribute } from '@/generated/commands'
import type { StoredRecord } from './stored'
import type { Owned } from '@/lib/invoke'
import type { Stored } from '@/lib/rows'
import type { PurchaseOrderReceiptItem } from '@/generated/commands'
import type { PurchaseOrderSummary, PurchaseOrderReceipt } from '@/generated/commands'

export type PurchaseOrderStatus = 'draft' | 'sent' | 'partial' | 'received' | 'cancelled'

export type { LineAttribute }

/** A line as the order form holds it: the line the core takes, in its place on the order. */
export type PurchaseOrderLine = Omit<PurchaseOrderLineItemInput, 'attributes' | 'row_version'> & {
  attributes?: LineAttribute[]
  line_order: number
}

/** An order as the order form holds and sends it. */
export type PurchaseOrderForm = StoredRecord<Omit<PurchaseOrderInput, 'status' | 'line_items'>> & {
  status: PurchaseOrderStatus
  line_items: PurchaseOrderLine[]
}

export interface PurchaseOrderFilter {
  vendor_id?: number
  status?: string
  date_from?: string
  date_to?: string
}

export interface ReceiveItemsRequest {
  purchase_order_id: number
  receipt_date: string
  received_by?: string
  notes?: string
  items: { line_item_id: number; quantity_received: number }[]
}

export interface BillFromOrderRequest {
  purchase_order_id: number
  bill_date: string
  due_date: string
  reference_number: string
  receive: boolean
  lines: { line_item_id: number; quantity: number }[]
}

export interface ConvertToBillRequest {
  purchase_order_id: number
  bill_date: string
  due_date: string
  reference_number?: string
}

export type { PurchaseOrderSummary, PurchaseOrderReceipt }

/** A receipt of goods as the order page lists it: a stored row, its lines stored rows too. */
export type StoredReceipt = Stored<Owned<PurchaseOrderReceipt>> & { items: Stored<Owned<PurchaseOrderReceiptItem>>[] }
