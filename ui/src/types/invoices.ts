/** The invoice records in the forms the core sends and takes. */
import type { LateFeeResult, ReminderResult, LateFeeRunResult, LineAttribute, ReminderRunResult, WaiveResult } from '@/generated/commands'

export type InvoiceStatus = 'draft' | 'sent' | 'viewed' | 'partial' | 'paid' | 'overdue' | 'void'

/** A free label/value detail printed on a document line (colour, size, imprint). */
export type { LineAttribute }

export interface InvoiceLineItem {
  id?: number | null
  invoice_id?: number | null
  product_id?: number | null
  service_id?: number | null
  line_order: number
  description: string
  quantity: number
  unit_price: number
  discount_percent: number
  tax_rate_id?: number | null
  attributes: LineAttribute[]
  sales_order_line_item_id?: number | null
  class_id?: number | null
  location_id?: number | null
  tax_amount: number
  line_total: number
  /** The page's own mark of a tax typed over the rate's; never sent. */
  tax_typed?: boolean
}

export interface Invoice {
  id?: number | null
  invoice_number: string
  customer_id: number
  currency_code: string
  exchange_rate: number
  estimate_id?: number | null
  sales_order_id?: number | null
  project_id?: number | null
  tax_rate_id?: number | null
  invoice_date: string
  due_date: string
  status: InvoiceStatus
  subtotal: number
  tax_amount: number
  discount_amount: number
  discount_percent: number
  total: number
  amount_paid: number
  balance_due: number
  freight_amount: number
  notes?: string | null
  terms?: string | null
  ship_via?: string | null
  customer_po_number?: string | null
  expected_date?: string | null
  bill_to?: string | null
  ship_to?: string | null
  footer?: string | null
  sent_at?: string | null
  viewed_at?: string | null
  paid_at?: string | null
  journal_entry_id?: number | null
  line_items: InvoiceLineItem[]
  customer_name?: string | null
  last_reminder_sent_at?: string | null
  reminder_count: number
  next_reminder_date?: string | null
  late_fee_amount: number
  late_fee_applied_at?: string | null
  created_at?: string | null
  updated_at?: string | null
  row_version?: number
}

/** One row of the invoice list. */
export interface InvoiceSummary {
  id: number
  invoice_number: string
  customer_id: number
  customer_name: string | null
  invoice_date: string
  due_date: string
  status: InvoiceStatus
  total: number
  balance_due: number
  /** The total and balance are in this currency; at this rate to the company's. */
  currency_code: string
  exchange_rate: number
}

/** What `get_invoices` takes; every key is optional. */
export interface InvoiceFilter {
  status?: string
  customer_id?: number
  date_from?: string
  date_to?: string
  search?: string
  overdue_only?: boolean
  page?: number
  per_page?: number
  sort_by?: string
  sort_dir?: string
}

export type PaymentMethod = 'cash' | 'check' | 'credit_card' | 'bank_transfer' | 'other'

export interface Payment {
  id?: number | null
  invoice_id: number
  payment_date: string
  amount: number
  payment_method?: string | null
  reference_number?: string | null
  notes?: string | null
  bank_account_id?: number | null
  to_undeposited_funds: boolean
  deposit_id?: number | null
  deposit_number?: string | null
  journal_entry_id?: number | null
  created_at?: string | null
  voided_at?: string | null
  received_payment_id?: number | null
  returns_payment_id?: number | null
  returned: boolean
}

/** One fee charged by a late-fee run. */
export type { LateFeeResult }

export type { LateFeeRunResult }

export type { WaiveResult }

export type { ReminderRunResult }

export type { ReminderResult }
