/** A customer as the core stores, sends and takes it. */
import type { CustomerListRow } from '@/generated/commands'

export interface Customer {
  id?: number | null
  customer_number?: string | null
  company_name?: string | null
  first_name?: string | null
  last_name?: string | null
  email?: string | null
  phone?: string | null
  mobile?: string | null
  billing_address_line1?: string | null
  billing_address_line2?: string | null
  billing_city?: string | null
  billing_state?: string | null
  billing_postal_code?: string | null
  billing_country?: string | null
  shipping_address_line1?: string | null
  shipping_address_line2?: string | null
  shipping_city?: string | null
  shipping_state?: string | null
  shipping_postal_code?: string | null
  shipping_country?: string | null
  shipping_contact_name?: string | null
  shipping_same_as_billing: boolean
  payment_terms?: number | null
  credit_limit?: number | null
  tax_rate_id?: number | null
  tax_exempt: boolean
  notes?: string | null
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
  row_version?: number
}

/** One row of the customer list. */
export type { CustomerListRow }

/** What `get_customers` takes; every key is optional. */
export interface CustomerFilter {
  search?: string
  is_active?: boolean
  page?: number
  per_page?: number
}

export interface CustomerContact {
  id?: number | null
  customer_id?: number | null
  name: string
  title?: string | null
  email?: string | null
  phone?: string | null
  notes?: string | null
  is_primary: boolean
  created_at?: string | null
  updated_at?: string | null
}

/** The fields of an invoice that the customer page shows. */
export interface CustomerInvoice {
  id: number
  invoice_number: string
  invoice_date: string | null
  due_date: string | null
  status: string
  total: number
  balance_due: number
}

export interface CustomerEstimate {
  id: number
  estimate_number: string
  estimate_date: string | null
  expiry_date: string | null
  status: string
  total: number
}

export interface CustomerSalesOrder {
  id: number
  order_number: string
  order_date: string | null
  expected_date: string | null
  status: string
  total: number
  uninvoiced_total: number
}

export interface CustomerPayment {
  id: number
  invoice_id: number
  invoice_number: string | null
  payment_date: string | null
  payment_method: string | null
  reference_number: string | null
  amount: number
  voided_at: string | null
}

/** One line of a merge preview: a table and how many of the duplicate's rows it holds. */
export type MergePreviewLine = [table: string, count: number]
