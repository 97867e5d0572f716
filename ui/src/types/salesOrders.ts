import type { LineAttribute } from '@/types/invoices'

export type SalesOrderStatus = 'open' | 'partially_invoiced' | 'closed' | 'cancelled'

export interface SalesOrderLineItem {
  id?: number | null
  sales_order_id?: number | null
  product_id?: number | null
  service_id?: number | null
  line_order: number
  description: string
  attributes: LineAttribute[]
  quantity: number
  quantity_invoiced: number
  unit_price: number
  discount_percent: number
  tax_rate_id?: number | null
  tax_amount: number
  line_total: number
}

export interface SalesOrder {
  id?: number | null
  order_number: string
  customer_id: number
  customer_name?: string | null
  estimate_id?: number | null
  project_id?: number | null
  order_date: string
  expected_date: string | null
  status: SalesOrderStatus
  customer_po_number: string | null
  subtotal: number
  tax_amount: number
  discount_percent: number
  discount_amount: number
  total: number
  freight_amount: number
  notes: string | null
  terms: string | null
  ship_via: string | null
  bill_to: string | null
  ship_to: string | null
  line_items: SalesOrderLineItem[]
  created_at?: string | null
  updated_at?: string | null
  row_version?: number
}

export interface SalesOrderSummary {
  id: number
  order_number: string
  customer_id: number
  customer_name: string
  order_date: string
  expected_date: string | null
  status: SalesOrderStatus
  total: number
  uninvoiced_total: number
}

export interface SalesOrderFilter {
  open_only: boolean
  customer_id?: number
  sort_by?: string
  sort_dir?: string
}

export interface InvoiceFromOrderLine {
  sales_order_line_item_id: number
  quantity: number
}

export interface InvoiceFromOrderRequest {
  sales_order_id: number
  invoice_date: string
  invoice_number: string | null
  lines: InvoiceFromOrderLine[]
}
