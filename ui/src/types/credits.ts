/** A credit as either kind's list answers it; the fields of the other kind are absent. */
export interface PartyCredit extends CreditAmounts {
  id: number
  credit_number: string
  credit_date: string
  amount: number
  applied_amount: number
  refunded_amount: number
  status: string
  voided_at?: string | null
  notes?: string | null
  customer_id?: number
  customer_name?: string | null
  refund_date?: string | null
  is_write_off?: boolean
  vendor_id?: number
  vendor_name?: string | null
  lines?: { description: string; quantity: number }[]
  is_prepayment?: boolean
  reference_number?: string | null
  row_version: number
}

export interface CreditAmounts {
  amount?: number | null
  applied_amount?: number | null
  refunded_amount?: number | null
  status?: string | null
  voided_at?: string | null
}
