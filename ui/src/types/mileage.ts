/** The driving log's records as the core sends and takes them. */
export type MileageStatus = 'pending' | 'approved' | 'reimbursed'

export interface MileageEntry {
  id?: number | null
  entry_date: string
  starting_location: string
  ending_location: string
  distance: number
  purpose?: string | null
  vehicle_id?: number | null
  is_billable: boolean
  customer_id?: number | null
  project_id?: number | null
  expense_account_id?: number | null
  rate_per_mile: number
  total_amount: number
  status: MileageStatus
  notes?: string | null
  created_at?: string | null
  updated_at?: string | null
  vehicle_name?: string | null
  customer_name?: string | null
  project_name?: string | null
  expense_account_name?: string | null
}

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

export interface MileageSummary {
  total_entries: number
  total_miles: number
  total_amount: number
  pending_count: number
  approved_count: number
  reimbursed_count: number
}

export interface MileageGroupSummary {
  group_id: number
  group_name: string
  total_entries: number
  total_miles: number
  total_amount: number
}

export type Grouping = 'vehicle' | 'project' | 'customer'

export interface MileageRate {
  id?: number | null
  effective_date: string
  rate_per_mile: number
  rate_type: 'standard' | 'custom'
  notes?: string | null
  created_at?: string | null
}

export interface Vehicle {
  id?: number | null
  name: string
  description?: string | null
  year?: number | null
  make?: string | null
  model?: string | null
  license_plate?: string | null
  odometer_start: number
  is_active: boolean
  created_at?: string | null
}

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
