/** The driving log's records as the core sends and takes them. */
import type { MileageEntryInput, MileageSummary, MileageGroupSummary } from '@/generated/commands'
import type { MileageEntryFilterInput, ReimburseMileageRequestInput } from '@/generated/commands'

export type MileageStatus = 'pending' | 'approved' | 'reimbursed'

export type MileageEntryFilter = MileageEntryFilterInput

export type Grouping = 'vehicle' | 'project' | 'customer'

export interface VehicleFilter {
  is_active?: boolean
  search?: string
}

export type ReimburseRequest = ReimburseMileageRequestInput

/** A choice of a form's list: what it is called on screen. */
export interface Choice {
  id: number
  name: string
}

export interface AccountChoice {
  id: number
  account_number: string
  name: string
  category?: string | null
  account_type_id?: number | null
}

export interface BankChoice {
  id: number
  name: string
  is_active: boolean
}
