import type { EfileMandateStatus, EmployerSutaRateInput, NewHireReportRow, ParsedTaxTableRow, StateTaxBracketInput, WithholdingOwed, WorkersCompClass, WorkersCompReportLine, CertificateField, Efw2Result, StateCertificate, TaxTableImportResult, W2Box12Entry, W2Box14Entry } from '@/generated/commands'
import type { CertificateChoice, DirectDepositEmployee, DirectDepositFile, DirectDepositSettings, EmployerSutaRate, Filing, FinalPayPlan, Garnishment, LocalTaxDefinition, ParsedTaxTableFile, PrevailingWageReport, ReportLine, StateTaxBracket, StateTaxTable, TaxPayment, W2Employee, W2Report, WorkersCompReport } from '@/generated/commands'

export type { TaxTableImportResult }

export type LocalTaxType = 'flat' | 'graduated'

export type { ParsedTaxTableRow }

export type StateTaxType = 'no_tax' | 'flat_rate' | 'bracketed' | 'federal_percentage'

export type { StateCertificate }

export type { CertificateField }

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

export type { Efw2Result }

export type { W2Box12Entry }

export type { W2Box14Entry }

export type { EfileMandateStatus }

export type { CertificateChoice, DirectDepositEmployee, DirectDepositFile, DirectDepositSettings, EmployerSutaRate, Filing, FinalPayPlan, Garnishment, LocalTaxDefinition, ParsedTaxTableFile, PrevailingWageReport, ReportLine, StateTaxBracket, StateTaxTable, TaxPayment, W2Employee, W2Report, WorkersCompReport }
