import type { AdjustedTrialBalanceLine, AgingBuckets, AuditLogEntry, BalanceSheetReport, CashFlowLine, CashFlowReport, CustomerIncome, ExpenseByVendorReport, IncomeByCustomerReport, LocationColumn, LocationProfitLossReport, LocationReportRow, PayrollFigures, PayrollSummaryEmployee, ProfitLossReport, ProfitMarginLine, ReportLine, TrialBalanceLine, VendorExpenseTotals } from '@/generated/commands'
import type { PayrollSummaryPaycheck as PayrollSummaryPaycheckRecord } from '@/generated/commands'
import type { Owned } from '@/lib/invoke'

export type AdjustedLine = AdjustedTrialBalanceLine

export type Figures = PayrollFigures

/** An employee's line of the payroll summary: its id and name beside its figures. */
export type EmployeeLine = PayrollSummaryEmployee

export type Paycheck = Owned<PayrollSummaryPaycheckRecord>
