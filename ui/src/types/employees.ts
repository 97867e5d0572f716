import type { EmployeeInput } from '@/generated/commands'
import type { StoredRecord } from './stored'

/**
 * An employee as the employee form holds it: what `create_employee` / `update_employee` take, with
 * the pay rate as typed (its box may hold the empty text) and the id of a stored employee.
 */
export type EmployeeForm = StoredRecord<Omit<EmployeeInput, 'pay_rate' | 'id' | 'pay_lines'>, 'pay_type' | 'pay_frequency'> & {
  id?: number
  pay_rate: number | string | null
  /** The wage split by class and account, as the form's rows edit it. */
  pay_lines?: { class_id: number | null; account_id: number | null }[]
}

export interface EmployeeRow {
  id: number
  full_name: string
  email: string | null
  department: string | null
  job_title: string | null
  pay_type: string
  pay_rate: number
  is_active: boolean
  employment_type?: string | null
  employee_number?: string | null
  pay_frequency?: string
  termination_date?: string | null
}
