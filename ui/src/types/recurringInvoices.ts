import type { Frequency } from '@/lib/recurrence'
import type { GeneratedRecurringInvoice } from '@/generated/commands'

/** One template as the core keeps it; `template_data` is the invoice template as JSON text. */
export interface RecurringInvoice {
  id?: number | null
  customer_id: number
  customer_name?: string | null
  frequency: Frequency
  interval_count: number
  start_date: string
  end_date?: string | null
  next_run_date: string
  last_run_date?: string | null
  template_data: string
  auto_send: boolean
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
  row_version?: number
}

export interface RecurringInvoiceListRow {
  id: number
  customer_id: number
  customer_name: string
  frequency: Frequency
  interval_count: number
  next_run_date: string
  last_run_date: string | null
  auto_send: boolean
  is_active: boolean
}

export interface RecurringInvoiceFilter {
  customer_id?: number
  is_active?: boolean
}

export type { GeneratedRecurringInvoice }

export interface TemplateLine {
  description: string
  quantity: number
  unit_price: number
  service_id?: number | null
  product_id?: number | null
}

export interface InvoiceTemplate {
  line_items: TemplateLine[]
  notes: string
  terms: string
  footer: string
  discount_percent: number
  tax_rate_id?: number | null
}

/** What the detail page reads of a preview. */
export interface InvoicePreview {
  line_items: { description: string; quantity: number; unit_price: number; line_total: number }[]
  subtotal: number
  discount_amount: number
  tax_amount: number
  total: number
  notes?: string | null
  terms?: string | null
}

/** The core states these records but not yet their frequency; the page reads it as `Frequency`. */
export interface RecurringInvoiceReplies {
}
