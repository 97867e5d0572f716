import type { AdjustedTrialBalanceLine, AgingBuckets, CustomerIncome, PayrollFigures, ProfitMarginLine, TrialBalanceLine, VendorExpenseTotals } from '@/generated/commands'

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

export interface CashFlowReport {
  start_date: string
  end_date: string
  operating_activities: CashFlowLine[]
  total_operating: number
  investing_activities: CashFlowLine[]
  total_investing: number
  financing_activities: CashFlowLine[]
  total_financing: number
  net_cash_change: number
  beginning_cash: number
  ending_cash: number
}

export interface CashFlowLine {
  description: string
  amount: number
}

export interface BalanceSheetReport {
  as_of_date: string
  assets: ReportLine[]
  total_assets: number
  liabilities: ReportLine[]
  total_liabilities: number
  equity: ReportLine[]
  total_equity: number
  basis: string
}

export interface LocationProfitLossReport {
  start_date: string
  end_date: string
  columns: LocationColumn[]
  revenue: LocationReportRow[]
  expenses: LocationReportRow[]
  total_revenue: number[]
  total_expenses: number[]
  net_income: number[]
  grand_total_revenue: number
  grand_total_expenses: number
  grand_net_income: number
  basis: string
  undated_settlement_count: number
}

export interface LocationColumn {
  location_id: number | null
  name: string
}

export interface LocationReportRow {
  account_number: string
  account_name: string
  amounts: number[]
  total: number
}

export interface AuditLogEntry {
  id: number
  table_name: string
  record_id: number
  action: string
  old_values: string | null
  new_values: string | null
  user_id: string | null
  timestamp: string
}

export interface IncomeByCustomerReport {
  start_date: string
  end_date: string
  customers: CustomerIncome[]
  total_income: number
  basis: string
}

export type { CustomerIncome }

export interface ProfitLossReport {
  start_date: string
  end_date: string
  revenue: ReportLine[]
  total_revenue: number
  expenses: ReportLine[]
  total_expenses: number
  net_income: number
  basis: string
  undated_settlement_count: number
}

export interface ExpenseByVendorReport {
  start_date: string
  end_date: string
  vendors: VendorExpenseTotals[]
  total_expenses: number
  basis: string
}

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
export interface ReportLine {
  account_number: string
  account_name: string
  balance: number
}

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
