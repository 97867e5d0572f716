export type Employee = Record<string, any> & {
  id?: number
  first_name: string
  last_name: string
  pay_type: string
  pay_rate: number | string | null
  pay_frequency: string
  row_version?: number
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
