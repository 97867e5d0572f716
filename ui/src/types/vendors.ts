import type { VendorSummary, VendorInput } from '@/generated/commands'
import type { StoredRecord } from './stored'

/** A vendor as `get_vendor` answers it and `create_vendor` / `update_vendor` take it. */
export type Vendor = StoredRecord<VendorInput, 'is_1099_eligible' | 'tax_id_type' | 'w9_received'>

/** One row of the vendor list. */
export type { VendorSummary }

export interface VendorFilter {
  search?: string
  is_active?: boolean
}
