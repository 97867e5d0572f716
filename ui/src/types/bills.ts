import type { Frequency } from '@/lib/recurrence'
import type { GeneratedBill, PayableBill, VendorPaymentLine, BillInput, BillLineItemInput, BillDiscountOffer, VendorPayment } from '@/generated/commands'
import type { StoredRecord } from './stored'

export type BillStatus = 'unpaid' | 'partial' | 'paid' | 'void'

export type BillLineItem = BillLineItemInput

export type Bill = StoredRecord<Omit<BillInput, 'status' | 'line_items'>, 'currency_code' | 'exchange_rate'> & {
  status: BillStatus
  line_items: BillLineItem[]
}

export interface BillSummary {
  id: number
  bill_number: string
  vendor_id: number
  vendor_name: string
  bill_date: string
  due_date: string
  status: BillStatus
  total: number
  balance_due: number
  /** The total and balance are in this currency; at this rate to the company's. */
  currency_code: string
  exchange_rate: number
}

export interface BillFilter {
  vendor_id?: number
  status?: string
  date_from?: string
  date_to?: string
}

export interface BillPayment {
  id?: number | null
  bill_id: number
  payment_date: string
  amount: number
  payment_method?: string | null
  reference_number?: string | null
  bank_account_id?: number | null
  discount_amount: number
  notes?: string | null
  journal_entry_id?: number | null
  created_at?: string | null
  vendor_payment_id?: number | null
  voids_payment_id?: number | null
  voided?: boolean
}

export type { BillDiscountOffer }

export type { PayableBill }

export type { VendorPaymentLine }

export type { VendorPayment }

export interface PayBillsRequest {
  payment_date: string
  bank_account_id: number | null
  payment_method: string
  first_check_number: string | null
  memo: string | null
  bills: { bill_id: number; amount: number; discount: number }[]
}

/** A bank account as `get_bank_accounts` answers it; the fields the payment forms read. */
export interface PayingAccount {
  id: number
  name: string
  account_type?: string | null
  is_active?: boolean | null
}

export interface RecurringBill {
  id?: number | null
  name: string
  vendor_id: number
  vendor_name?: string | null
  frequency: Frequency
  interval_count: number
  next_run_date: string
  end_date: string | null
  last_run_date?: string | null
  due_days: number | null
  reference_number: string | null
  notes: string | null
  tax_amount: number
  lines: BillLineItem[]
  is_active: boolean
  total?: number
  created_at?: string | null
  updated_at?: string | null
}

export type GeneratedRecurringBill = GeneratedBill


