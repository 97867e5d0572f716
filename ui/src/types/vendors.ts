/** A vendor as `get_vendor` answers it and `create_vendor` / `update_vendor` take it. */
import type { VendorSummary } from '@/generated/commands'

export interface Vendor {
  id?: number
  vendor_number?: string | null
  company_name: string
  contact_name?: string | null
  email?: string | null
  phone?: string | null
  website?: string | null
  address_line1?: string | null
  address_line2?: string | null
  city?: string | null
  state?: string | null
  postal_code?: string | null
  country?: string | null
  tax_id?: string | null
  is_1099_eligible: boolean
  tax_id_type: string
  default_expense_account_id?: number | null
  payment_terms?: number | null
  discount_percent?: number | null
  discount_days?: number | null
  notes?: string | null
  w9_received: boolean
  w9_received_date?: string | null
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
  row_version?: number
}

/** One row of the vendor list. */
export type { VendorSummary }

export interface VendorFilter {
  search?: string
  is_active?: boolean
}
