import type { Frequency } from '@/lib/recurrence'
import type { GeneratedRecurringInvoice } from '@/generated/commands'

export interface RecurringInvoiceFilter {
  customer_id?: number
  is_active?: boolean
}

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
