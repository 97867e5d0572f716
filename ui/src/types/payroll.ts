import type { EfileMandateStatus, EmployerSutaRateInput, NewHireReportRow, ParsedTaxTableRow, StateTaxBracketInput, WithholdingOwed, WorkersCompClass, WorkersCompReportLine, CertificateField, Efw2Result, StateCertificate, TaxTableImportResult, W2Box12Entry, W2Box14Entry } from '@/generated/commands'

export type EmployerSutaRate = EmployerSutaRateInput

export interface LocalTaxDefinition {
  id?: number | null
  name: string
  description?: string | null
  jurisdiction?: string | null
  tax_type: LocalTaxType
  default_rate: number
  wage_base_limit?: number | null
  is_employer_paid: boolean
  is_active: boolean
  display_order: number
  created_at?: string | null
  updated_at?: string | null
  bracket_count?: number | null
}

export interface ParsedTaxTableFile {
  state_code: string | null
  tax_year: number | null
  tax_type: StateTaxType | null
  flat_rate: number | null
  standard_deduction: number | null
  rows: ParsedTaxTableRow[]
  errors: string[]
  warnings: string[]
}

export type StateTaxBracket = StateTaxBracketInput

export interface StateTaxTable {
  id?: number | null
  state_code: string
  tax_year: number | string
  tax_type: StateTaxType
  flat_rate?: number | string | null
  standard_deduction_single: number | string
  standard_deduction_married: number | string
  standard_deduction_married_separately: number | string
  standard_deduction_head_of_household: number | string
  allowance_value: number | string
  additional_exemption: number | string
  additional_allowance_value: number | string
  minimum_withholding_threshold: number | string
  supplemental_rate?: number | string | null
  notes?: string | null
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
}

export type { TaxTableImportResult }

export type LocalTaxType = 'flat' | 'graduated'

export type { ParsedTaxTableRow }

export type StateTaxType = 'no_tax' | 'flat_rate' | 'bracketed' | 'federal_percentage'

export interface FinalPayPlan {
  termination_date: string
  paid_through: string | null
  period_start: string
  period_end: string
  regular_hours: number
  overtime_hours: number
  double_time_hours: number
  hours_from: string
  vacation_balance: number
  vacation_payout: number
}

export type { StateCertificate }

export type { CertificateField }

export interface CertificateChoice {
  value: string
  label: string
}

export interface DirectDepositFile {
  id: number
  kind: string
  effective_date: string
  entry_count: number
  created_at: string
}

export interface DirectDepositSettings {
  bank_account_id: number | null
  odfi_routing: string
  odfi_name: string
  company_name: string
  company_identification: string
  immediate_origin: string
  immediate_origin_name: string
  entry_description: string
  balanced: boolean
  offset_routing: string | null
  offset_account?: string | null
  offset_account_last_four: string | null
  offset_account_type: string
  complete: boolean
}

export interface TaxPayment {
  id: number
  tax_type: string
  payment_date: string
  amount: number
  period_start: string
  period_end: string
  reference_number: string | null
  notes: string | null
  bank_account_id: number | null
  journal_entry_id: number | null
  created_at?: string | null
}

export interface TaxYearSummary {
  year: number
  quarters: TaxPeriodFigures[]
  ytd_totals: TaxPeriodFigures
}

export type { WithholdingOwed }

/** One period's payroll tax figures as `get_tax_liability_summary` answers them. */
export interface TaxPeriodFigures {
  period: string
  period_start: string
  period_end: string
  total_gross_wages: number
  social_security: number
  medicare: number
  futa: number
  suta: number
  total_employer_taxes: number
  employee_federal_tax: number
  employee_state_tax: number
  employee_social_security: number
  employee_medicare: number
  total_federal_liability: number
  total_state_liability: number
  total_liability: number
  pay_run_count: number
}

export type Prior = Record<string, number | string | null | undefined> & { id?: number; tax_year: number; as_of: string }

export interface Assignment {
  local_tax_id: number
  tax_name: string | null
  tax_jurisdiction: string | null
  rate_override: number | null
  default_rate: number | null
}

export type { WorkersCompClass }

export interface WorkersCompReport {
  lines: ReportLine[]
  total_reportable: number
  total_premium: number
}

export type ReportLine = WorkersCompReportLine

export interface Garnishment {
  id?: number
  employee_id: number
  garnishment_type: string
  description: string | null
  method: string
  amount: number
  percent: number
  max_percent: number
  priority: number
  is_active: boolean
}

export type NewHireRow = NewHireReportRow

export interface LedgerRow {
  id: number
  entry_date: string
  leave_type: string
  kind: string
  hours: number
  balance_after: number
  note: string | null
}

export interface PrevailingWageReport {
  start_date: string
  end_date: string
  employees: EmployeeFigures[]
  totals: Amounts
}

export interface Amounts {
  total_hours: number
  total_base_pay: number
  health_welfare_to_plan: number
  health_welfare_as_cash: number
  pension_to_plan: number
  pension_as_cash: number
  training_to_plan: number
  training_as_cash: number
  other_fringe_to_plan: number
  other_fringe_as_cash: number
  total_fringe_to_plan: number
  total_fringe_as_cash: number
  total_package: number
}

export interface EmployeeFigures extends Amounts {
  employee_id: number
  employee_name: string
  projects: Line[]
}

export interface Line {
  project_id: number | null
  project_name: string
  work_state: string | null
  hours: number
  base_rate: number
  base_pay: number
  health_welfare_rate: number
  health_welfare_to_plan: boolean
  pension_rate: number
  pension_to_plan: boolean
  training_rate: number
  training_to_plan: boolean
  other_fringe_rate: number
  other_fringe_to_plan: boolean
  total_package_rate: number
  total_amount: number
}

export interface W2Report {
  tax_year: number
  employer_ein: string | null
  employer_name: string | null
  employer_address: string | null
  employees: W2Employee[]
  total_wages: number
  total_federal_tax: number
  total_ss_tax: number
  total_medicare_tax: number
  total_state_tax: number
}

export interface Filing {
  id: number
  form_type: string
  tax_year: number
  channel: string
  status: string
  file_name: string | null
  record_count: number | null
  total_wages: number | null
  generated_at: string | null
  marked_submitted_at: string | null
}

export type { Efw2Result }

export type { W2Box12Entry }

export type { W2Box14Entry }

export interface W2Employee {
  employee_id: number
  tax_year: number
  employee_ssn: string | null
  employee_first_name: string
  employee_last_name: string
  employee_address: string | null
  employee_city: string | null
  employee_state: string | null
  employee_zip: string | null
  box1_wages: number
  box2_federal_tax: number
  box3_ss_wages: number
  box4_ss_tax: number
  box5_medicare_wages: number
  box6_medicare_tax: number
  box7_ss_tips: number
  box16_state_wages: number
  box17_state_tax: number
  state_code: string | null
  box12: W2Box12Entry[]
  box13_retirement_plan: boolean
  box14: W2Box14Entry[]
  box15_employer_state_id: string | null
  box18_local_wages: number
  box19_local_tax: number
  box20_locality: string | null
}

export type { EfileMandateStatus }

export interface DirectDepositEmployee {
  employee_id: number
  employee_name: string
  account_type: string
  account_last_four: string | null
  prenote_date: string | null
}
