/** The pay-run screens' records, as the core's payroll commands read and answer them. */
import type { PaycheckReissue, PayrollLocalTax, PrintedPaycheck, ReclassPeriod, UnresolvedPaycheck, VoidedPaycheck, DirectDepositRequestInput } from '@/generated/commands'

export type PayRunStatus = 'draft' | 'approved' | 'processed' | 'void'

/** What a run's list row and the run itself both carry. */
interface PayRunHead {
  id: number
  pay_run_number: string
  pay_period_start: string
  pay_period_end: string
  pay_date: string
  status: PayRunStatus
  total_gross_pay: number
  total_net_pay: number
}

/** One row of `get_pay_runs`. */
export interface PayRunSummary extends PayRunHead {
  employee_count: number
}

export interface PayRunFilter {
  status?: string
  date_from?: string
  date_to?: string
  page?: number
  per_page?: number
}

/** One paycheck of a run (only the fields the screens read). */
export interface PayrollItem {
  id: number | null
  pay_run_id: number | null
  employee_id: number
  employee_name: string | null
  regular_hours: number
  overtime_hours: number
  double_time_hours: number
  vacation_hours: number
  sick_hours: number
  regular_pay: number
  overtime_pay: number
  double_time_pay: number
  vacation_pay: number
  sick_pay: number
  bonus_pay: number
  commission_pay: number
  tips: number
  cash_tips: number
  reimbursements: number
  advance_amount: number
  advance_repayment: number
  gross_pay: number
  federal_tax: number
  state_tax: number
  social_security: number
  medicare: number
  other_deductions: number
  retirement_employee: number
  retirement_employer: number
  health_insurance: number
  dental_insurance: number
  vision_insurance: number
  hsa_contribution: number
  garnishment_amount: number
  total_deductions: number
  net_pay: number
  employer_social_security: number
  employer_medicare: number
  employer_futa: number
  employer_suta: number
  employer_fringe_cost: number
  work_state: string | null
  supplemental_flat: boolean
  check_number: string | null
  check_bank_account_id: number | null
  direct_deposit_file_id: number | null
  /** The stored allocations, in the order they were entered. */
  wage_allocations: WageAllocationInput[]
}

export interface PayRun extends PayRunHead {
  total_deductions: number
  total_employer_taxes: number
  journal_entry_id: number | null
  approved_at: string | null
  processed_at: string | null
  run_type: string
  voided_at: string | null
  void_reason: string | null
  items: PayrollItem[]
  row_version?: number
}

/** The figures of every paycheck of a run as the core sums them, in whole cents. */
export interface PayRunCoreTotals {
  employees: number
  gross: number
  deductions: number
  net: number
  employer_taxes: number
}

/** A stretch of a run's paychecks with the run (its items left empty) and the totals of them all. */
export interface PayRunWindow {
  run: PayRun
  totals: PayRunCoreTotals
  offset: number
  items: PayrollItem[]
}

export interface WageAllocationInput {
  project_id: number | null
  description: string | null
  work_state: string | null
  hours: number
  base_rate: number
  health_welfare_rate: number
  health_welfare_as_cash: boolean
  pension_rate: number
  pension_as_cash: boolean
  training_rate: number
  training_as_cash: boolean
  other_fringe_rate: number
  other_fringe_as_cash: boolean
}

/** What the editor sends as `input` of `update_payroll_item`. */
export interface PayrollInput {
  regular_hours: number
  overtime_hours: number
  double_time_hours: number
  bonus: number
  commission: number
  tips: number
  cash_tips: number
  reimbursements: number
  advance_amount: number
  advance_repayment: number
  ytd_gross_wages: number
  vacation_hours: number
  sick_hours: number
  wage_allocations: WageAllocationInput[]
  work_state: string | null
  supplemental_flat: boolean
}

export interface TrackedHours {
  employee_id: number
  rule: string
  days_worked: number
  total_hours: number
  split: { regular: number; overtime: number; double_time: number }
}

export interface PayrollItemSplit {
  class_id: number | null
  account_id: number | null
  hours: number
}

export type { PayrollLocalTax }

export interface EmployeeChoice {
  id: number
  /** As the employee list gives it: first and last name together. */
  full_name: string
  pay_type?: string
  pay_frequency?: string
  is_active?: boolean
}

/** The words the core answers a line's state with; it declares the member as text, so a line holds any text. */
export type DirectDepositStatus = 'voided' | 'in_file' | 'paid_by_check' | 'no_net_pay' | 'ready' | 'no_bank_details'

export interface DirectDepositLine {
  employee_id: number
  employee_name: string
  net_pay: number
  bank_name: string | null
  account_type: string
  account_last_four: string | null
  status: DirectDepositStatus | (string & {})
  file_id: number | null
  prenote_date: string | null
}

export interface DirectDepositFile {
  id: number
  pay_run_id: number | null
  kind: string
  file_name: string | null
  effective_date: string
  entry_count: number
  total_amount: number
  created_at?: string
}

export interface DirectDepositPreview {
  pay_run_id: number
  pay_date: string
  settings_complete: boolean
  lines: DirectDepositLine[]
  files: DirectDepositFile[]
}

export type { PrintedPaycheck }

export type { PaycheckReissue }

export interface BankAccountChoice {
  id: number
  name: string
  account_type?: string | null
}

export type { ReclassPeriod }

export type ReclassUnresolved = UnresolvedPaycheck

export interface ReclassNotice {
  acknowledged: boolean
  periods: ReclassPeriod[]
  total_state: number
  total_federal: number
  unresolved: ReclassUnresolved[]
}

export type { VoidedPaycheck }

export interface PrintPaychecksRequest {
  pay_run_id: number
  bank_account_id: number
  first_check_number: string
  employee_ids: number[]
  renumber: boolean
}

export type DirectDepositRequest = DirectDepositRequestInput

export interface ReissuePaycheckRequest {
  pay_run_id: number
  employee_id: number
  new_check_number: string
  date: string
  reason?: string
}

export interface PayRunReplies {
  get_pay_run: PayRun | PayRunWindow
}
