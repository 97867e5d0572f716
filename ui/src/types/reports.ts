import type { AdjustedTrialBalanceLine, AgingBuckets, CustomerIncome, PayrollFigures, ProfitMarginLine, TrialBalanceLine, VendorExpenseTotals, AuditLogEntry, BalanceSheetReport, CashFlowLine, CashFlowReport, ExpenseByVendorReport, IncomeByCustomerReport, LocationColumn, LocationProfitLossReport, LocationReportRow, ProfitLossReport, ReportLine } from '@/generated/commands'

export type { ComparativeColumn, ComparativeLine, ComparativeReport, ComparativeSection } from '@/generated/commands'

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

export interface ProfitMarginReport {
  start_date: string
  end_date: string
  products: ProfitMarginLine[]
  services: ProfitMarginLine[]
  total_revenue: number
  total_cost: number
  total_profit: number
  overall_margin_pct: number
}

export type { ProfitMarginLine }

export type { CashFlowReport }

export type { CashFlowLine }

export type { BalanceSheetReport }

export type { LocationProfitLossReport }

export type { LocationColumn }

export type { LocationReportRow }

export type { AuditLogEntry }

export type { IncomeByCustomerReport }

export type { CustomerIncome }

export type { ProfitLossReport }

export type { ExpenseByVendorReport }

export interface VendorExpenseRow {
  date: string
  kind: string
  number: string | null
  memo: string | null
  amount: number
  paid: number
  outstanding: number
}

export type { VendorExpenseTotals }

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

export interface AdjustedTrialBalance {
  as_of_date: string
  fiscal_year_start: string
  accounts: AdjustedLine[]
  adjusting_entry_count: number
  total_unadjusted_debit: number
  total_unadjusted_credit: number
  total_adjustment_debit: number
  total_adjustment_credit: number
  total_adjusted_debit: number
  total_adjusted_credit: number
}

export interface TrialBalance {
  as_of_date: string
  accounts: TrialBalanceLine[]
  total_debits: number
  total_credits: number
}

export type AdjustedLine = AdjustedTrialBalanceLine

export type { TrialBalanceLine }

export interface PayrollSummary {
  start_date: string
  end_date: string
  employees: EmployeeLine[]
  totals: Figures
  paychecks: Paycheck[]
}

export type Figures = PayrollFigures

export interface EmployeeLine extends Figures {
  employee_id: number
  employee_name: string
}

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
    get_payroll_summary: PayrollSummary
  }
}

/** One line of a statement, as the profit and loss and the balance sheet send it. */
export type { ReportLine }

export interface AgingReport {
  as_of_date: string
  items: AgingRow[]
  totals: AgingBuckets
}

export type { AgingBuckets }

export interface AgingRow extends AgingBuckets {
  id: number
  name: string
}
