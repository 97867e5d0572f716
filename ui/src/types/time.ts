import type { TimeEntryTotals } from '@/generated/commands'
import type { TimeEntryFilterInput } from '@/generated/commands'

export type ProjectStatus = 'active' | 'completed' | 'on_hold' | 'cancelled'

export type TimeEntryFilter = TimeEntryFilterInput

export interface EmployeeChoice {
  id: number
  full_name: string
}

/** Projects and time, as their commands answer them. */
