import type { AdjustedTrialBalanceLine, AgingBuckets, AuditLogEntry, BalanceSheetReport, CashFlowLine, CashFlowReport, CustomerIncome, ExpenseByVendorReport, IncomeByCustomerReport, LocationColumn, LocationProfitLossReport, LocationReportRow, PayrollFigures, PayrollSummaryEmployee, ProfitLossReport, ProfitMarginLine, ReportLine, TrialBalanceLine, VendorExpenseTotals } from '@/generated/commands'

export type AdjustedLine = AdjustedTrialBalanceLine

export type Figures = PayrollFigures

/** An employee's line of the payroll summary: its id and name beside its figures. */
export type EmployeeLine = PayrollSummaryEmployee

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
