import type { TimeEntryTotals } from '@/generated/commands'

export type ProjectStatus = 'active' | 'completed' | 'on_hold' | 'cancelled'

export interface Project {
  id: number | null
  customer_id: number | null
  name: string
  description: string | null
  status: ProjectStatus
  budget_hours: number | null
  budget_amount: number | null
  hourly_rate: number | null
  start_date: string | null
  end_date: string | null
  is_billable: boolean
  customer_name?: string | null
  total_hours?: number | null
  total_amount?: number | null
  created_at?: string | null
  updated_at?: string | null
  row_version?: number
}

export interface ProjectEmployee {
  id: number | null
  project_id: number
  employee_id: number
  hourly_rate: number | null
  is_active: boolean
  assigned_at?: string | null
  employee_name?: string | null
  project_name?: string | null
}

export interface TimeEntry {
  id: number
  project_id: number | null
  customer_id: number | null
  employee_id: number | null
  entry_date: string
  start_time: string | null
  end_time: string | null
  duration_minutes: number
  description: string | null
  is_billable: boolean
  is_billed: boolean
  hourly_rate: number | null
  invoice_id: number | null
  invoice_line_item_id: number | null
  project_name: string | null
  customer_name: string | null
  employee_name: string | null
  created_at?: string | null
  updated_at?: string | null
}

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

export type { TimeEntryTotals }

export interface ActiveTimer {
  id: number
  project_id: number | null
  employee_id: number | null
  description: string | null
  status: 'running' | 'paused'
  started_at: string
  paused_at: string | null
  total_paused_seconds: number
  is_billable: boolean
  created_at: string | null
  project_name: string | null
  employee_name: string | null
  elapsed_seconds: number | null
}

export interface EmployeeChoice {
  id: number
  full_name: string
}

/** Projects and time, as their commands answer them. */
