import type { VendorSummary } from '@/generated/commands'

/** One row of the vendor list. */
export type { VendorSummary }

export interface VendorFilter {
  search?: string
  is_active?: boolean
}
