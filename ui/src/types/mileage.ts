/** The driving log's records as the core sends and takes them. */
import type { MileageEntryInput, MileageSummary, MileageGroupSummary } from '@/generated/commands'

export type MileageStatus = 'pending' | 'approved' | 'reimbursed'

export interface MileageEntryFilter {
  vehicle_id?: number
  customer_id?: number
  project_id?: number
  status?: string
  is_billable?: boolean
  date_from?: string
  date_to?: string
  page?: number
  per_page?: number
}

export type Grouping = 'vehicle' | 'project' | 'customer'

export interface VehicleFilter {
  is_active?: boolean
  search?: string
}

export interface ReimburseRequest {
  entry_ids: number[]
  date: string
  bank_account_id: number
  reference: string | null
}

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
