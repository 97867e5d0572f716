import type { ReplyOf } from '@/lib/invoke'
import type { InvoiceFromOrderLineInput } from '@/generated/commands'

/** An order as the core answers it; the form's copy leaves out what only the core fills. */
type StoredOrder = ReplyOf<'get_sales_order'>
type StoredLine = StoredOrder['line_items'][number]
type Editing<T, Filled extends keyof T> = Omit<T, Filled> & Partial<Pick<T, Filled>>

export type SalesOrderStatus = StoredOrder['status']

/** A line as the order form holds and sends it. */
export type SalesOrderLineForm = Editing<StoredLine, 'id' | 'sales_order_id' | 'product_id' | 'service_id' | 'tax_rate_id'>

/** An order as the order form holds and sends it. */
export type SalesOrderForm = Editing<
  Omit<StoredOrder, 'line_items'>,
  'id' | 'customer_name' | 'estimate_id' | 'project_id' | 'created_at' | 'updated_at' | 'row_version'
> & { line_items: SalesOrderLineForm[] }

/** One row of the order list, as the caller holds it. */
export type SalesOrderListRow = ReplyOf<'get_sales_orders'>[number]

export interface SalesOrderFilter {
  open_only: boolean
  customer_id?: number
  sort_by?: string
  sort_dir?: string
}

export type InvoiceFromOrderLine = InvoiceFromOrderLineInput

export interface InvoiceFromOrderRequest {
  sales_order_id: number
  invoice_date: string
  invoice_number: string | null
  lines: InvoiceFromOrderLine[]
}
