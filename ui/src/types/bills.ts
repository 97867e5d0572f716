import type { Frequency } from '@/lib/recurrence'
import type { GeneratedBill, PayableBill, VendorPaymentLine, BillInput, BillLineItemInput, BillDiscountOffer, VendorPayment } from '@/generated/commands'
import type { StoredRecord } from './stored'
import type { BillSummary, BillPayment } from '@/generated/commands'
import type { PayBillsInput, BillFilterInput } from '@/generated/commands'

export type BillStatus = 'unpaid' | 'partial' | 'paid' | 'void'

/** A bill's line as the bill form holds and sends it. */
export type BillLineForm = BillLineItemInput

/** A bill as the bill form holds and sends it: its status as a word and its lines as they are edited. */
export type BillForm = StoredRecord<Omit<BillInput, 'status' | 'line_items'>, 'currency_code' | 'exchange_rate'> & {
  status: BillStatus
  line_items: BillLineForm[]
}

export type BillFilter = BillFilterInput

export type { BillDiscountOffer }

export type { PayableBill }

export type { VendorPaymentLine }

export type { VendorPayment }

export type PayBillsRequest = PayBillsInput

/** A bank account as `get_bank_accounts` answers it; the fields the payment forms read. */
export interface PayingAccount {
  id: number
  name: string
  account_type?: string | null
  is_active?: boolean | null
}

/** A recurring bill as its form holds it: the stored record, or a new one before it is saved. */
export interface RecurringBillForm {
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
  lines: BillLineForm[]
  is_active: boolean
  total?: number
  created_at?: string | null
  updated_at?: string | null
}

export type GeneratedRecurringBill = GeneratedBill

export type { BillSummary, BillPayment }
