import type { EfileMandateStatus, EmployerSutaRateInput, NewHireReportRow, ParsedTaxTableRow, StateTaxBracketInput, WithholdingOwed, WorkersCompClass, WorkersCompReportLine, CertificateField, Efw2Result, StateCertificate, TaxTableImportResult, W2Box12Entry, W2Box14Entry } from '@/generated/commands'
import type { CertificateChoice, DirectDepositEmployee, DirectDepositFile, DirectDepositSettings, EmployerSutaRate, Filing, FinalPayPlan, Garnishment, LocalTaxDefinition, ParsedTaxTableFile, PrevailingWageReport, ReportLine, StateTaxBracket, StateTaxTable, TaxPayment, W2Employee, W2Report, WorkersCompReport } from '@/generated/commands'
import type {
  PrevailingWageLine as PrevailingWageLineRecord,
  PrevailingWageTotals as PrevailingWageTotalsRecord,
  TaxLiabilitySummary as TaxLiabilitySummaryRecord,
  TaxLiabilityPeriod as TaxLiabilityPeriodRecord,
} from '@/generated/commands'
import type { Owned } from '@/lib/invoke'

export type { TaxTableImportResult }

export type LocalTaxType = 'flat' | 'graduated'

export type { ParsedTaxTableRow }

export type StateTaxType = 'no_tax' | 'flat_rate' | 'bracketed' | 'federal_percentage'

export type { StateCertificate }

export type { CertificateField }

/** A tax year's summary, its periods as far as the liability screen reads them. */
export type TaxYearSummary = Omit<Owned<TaxLiabilitySummaryRecord>, 'quarters' | 'ytd_totals'> & {
  quarters: TaxPeriodFigures[]
  ytd_totals: TaxPeriodFigures
}

export type { WithholdingOwed }

/** One period's payroll tax figures, as far as the liability screen reads them (the return's own wage lines it leaves to the forms). */
export type TaxPeriodFigures = Omit<
  Owned<TaxLiabilityPeriodRecord>,
  'tips' | 'pretax_retirement' | 'sec125' | 'ss_taxable_wages' | 'medicare_taxable_wages'
>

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

export type Amounts = Owned<PrevailingWageTotalsRecord>

export interface EmployeeFigures extends Amounts {
  employee_id: number
  employee_name: string
  projects: Line[]
}

export type Line = Owned<PrevailingWageLineRecord>

export type { Efw2Result }

export type { W2Box12Entry }

export type { W2Box14Entry }

export type { EfileMandateStatus }

export type { CertificateChoice, DirectDepositEmployee, DirectDepositFile, DirectDepositSettings, EmployerSutaRate, Filing, FinalPayPlan, Garnishment, LocalTaxDefinition, ParsedTaxTableFile, PrevailingWageReport, ReportLine, StateTaxBracket, StateTaxTable, TaxPayment, W2Employee, W2Report, WorkersCompReport }
