import type { AdjustedTrialBalanceLine, AgingBuckets, AuditLogEntry, BalanceSheetReport, CashFlowLine, CashFlowReport, CustomerIncome, ExpenseByVendorReport, IncomeByCustomerReport, LocationColumn, LocationProfitLossReport, LocationReportRow, PayrollFigures, PayrollSummary, ProfitLossReport, ProfitMarginLine, ReportLine, TrialBalanceLine, VendorExpenseTotals } from '@/generated/commands'

export interface GeneralLedgerWindow {
  start_date: string
  end_date: string
  total_rows: number
  offset: number
  rows: GeneralLedgerRow[]
}

/** One row of the screen: "account" (the heading), "opening", "entry" or "closing". */
export interface GeneralLedgerRow {
  kind: 'account' | 'opening' | 'entry' | 'closing'
  account_number: string
  account_name: string
  entry: GeneralLedgerEntry | null
  balance: number | null
}

export interface GeneralLedgerEntry {
  entry_date: string
  entry_number: string
  description: string
  debit: number
  credit: number
  running_balance: number
  source_type: string | null
  source_id: number | null
  class_name: string | null
}

/** A stretch of the custom transaction report's screen rows, with the whole report's figures. */
export interface CustomTransactionWindow {
  start_date: string
  end_date: string
  total_rows: number
  offset: number
  rows: CustomTransactionWindowRow[]
  total_debit: number
  total_credit: number
  /** Whether any line of the report has a class. */
  classed: boolean
  /** The source words of the report's lines, sorted. */
  sources: string[]
}

/** A "group" heading over a run of lines of one label, with the run's sums, or a "line". */
export interface CustomTransactionWindowRow {
  kind: 'group' | 'line'
  group: string
  debit: number | null
  credit: number | null
  line: CustomTransactionRow | null
}

export interface CustomTransactionRow {
  entry_date: string
  account_number: string
  account_name: string
  description: string
  source_type: string
  debit: number
  credit: number
  class_name: string | null
  group: string
}

export type AdjustedLine = AdjustedTrialBalanceLine

export type Figures = PayrollFigures

export interface EmployeeLine extends Figures {
  employee_id: number
  employee_name: string
}

/** The payroll summary as the page reads it: each employee's line is written flat, beside its figures. */
export type PayrollSummaryReport = Omit<PayrollSummary, 'employees'> & { readonly employees: readonly EmployeeLine[] }

export interface Paycheck {
  payroll_item_id: number
  pay_run_id: number
  pay_run_number: string
  pay_date: string
  employee_name: string
  paid_by: 'check' | 'direct_deposit' | 'not_printed' | string
  check_number: string | null
  bank_account: string | null
  gross_pay: number
  total_deductions: number
  net_pay: number
}

declare module '@/types/replies' {
  interface PageReplies {
    get_audit_log: AuditLogEntry[]
    get_custom_transaction_report: CustomTransactionWindow
    get_general_ledger: GeneralLedgerWindow
    get_payroll_summary: PayrollSummaryReport
  }
}
