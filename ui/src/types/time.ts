import type { TimeEntryTotals } from '@/generated/commands'

export type ProjectStatus = 'active' | 'completed' | 'on_hold' | 'cancelled'

export interface TimeEntryFilter {
  project_id?: number
  customer_id?: number
  employee_id?: number
  date_from?: string
  date_to?: string
  is_billable?: boolean
  is_billed?: boolean
  page?: number
  per_page?: number
}

export interface EmployeeChoice {
  id: number
  full_name: string
}

/** Projects and time, as their commands answer them. */
