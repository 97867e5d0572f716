/** The purchase-order records as the core reads and writes them. */
import type { PurchaseOrderInput, LineAttribute } from '@/generated/commands'
import type { StoredRecord } from './stored'


export type PurchaseOrderStatus = 'draft' | 'sent' | 'partial' | 'received' | 'cancelled'

export type { LineAttribute }

export interface PurchaseOrderLine {
  id?: number | null
  purchase_order_id?: number | null
  product_id?: number | null
  product_name?: string | null
  description: string
  vendor_item_number?: string | null
  attributes?: LineAttribute[]
  quantity: number
  unit_price: number
  received_quantity: number
  billed_quantity?: number
  line_total: number
  line_order: number
}

export type PurchaseOrder = StoredRecord<Omit<PurchaseOrderInput, 'status' | 'line_items'>> & {
  status: PurchaseOrderStatus
  line_items: PurchaseOrderLine[]
}

export interface PurchaseOrderFilter {
  vendor_id?: number
  status?: string
  date_from?: string
  date_to?: string
}

export interface PurchaseOrderSummary {
  id: number
  po_number: string
  vendor_id: number
  vendor_name: string
  order_date: string
  expected_date: string | null
  status: string
  total: number
  items_received: number
  items_ordered: number
}

export interface PurchaseOrderReceipt {
  id: number
  purchase_order_id: number
  receipt_date: string
  received_by: string | null
  notes: string | null
  bill_id: number | null
  created_at: string | null
  items: { id: number; line_item_id: number; quantity_received: number; description: string | null }[]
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
