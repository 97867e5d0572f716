import type { CustomerListRow } from '@/generated/commands'
import type { CustomerFilterInput } from '@/generated/commands'
import type { GivenFilter } from '@/lib/rows'

/** One row of the customer list. */
export type { CustomerListRow }

/** What `get_customers` takes; every key is optional. */
export type CustomerFilter = GivenFilter<CustomerFilterInput>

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
