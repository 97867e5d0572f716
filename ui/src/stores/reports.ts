import { invokeCommand } from '@/lib/invoke'

type Args = Record<string, unknown>

/**
 * The report screens' way to the core: one function per command they call, taking the arguments
 * as the page sends them. Nothing is kept here; each screen holds what it shows.
 */
export const reportsCommands = {
  getAccounts: <T = unknown>(args?: Args) => invokeCommand<T>('get_accounts', args),
  getAdjustedTrialBalance: <T = unknown>(args?: Args) => invokeCommand<T>('get_adjusted_trial_balance', args),
  getAuditLog: <T = unknown>(args?: Args) => invokeCommand<T>('get_audit_log', args),
  getAccountsPayableAging: <T = unknown>(args?: Args) => invokeCommand<T>('get_accounts_payable_aging', args),
  getAccountsReceivableAging: <T = unknown>(args?: Args) => invokeCommand<T>('get_accounts_receivable_aging', args),
  getBalanceSheet: <T = unknown>(args?: Args) => invokeCommand<T>('get_balance_sheet', args),
  getCashFlow: <T = unknown>(args?: Args) => invokeCommand<T>('get_cash_flow', args),
  getClasses: <T = unknown>(args?: Args) => invokeCommand<T>('get_classes', args),
  getComparativeBalanceSheet: <T = unknown>(args?: Args) => invokeCommand<T>('get_comparative_balance_sheet', args),
  getComparativeProfitLoss: <T = unknown>(args?: Args) => invokeCommand<T>('get_comparative_profit_loss', args),
  getCustomTransactionReport: <T = unknown>(args?: Args) => invokeCommand<T>('get_custom_transaction_report', args),
  getExpenseByVendor: <T = unknown>(args?: Args) => invokeCommand<T>('get_expense_by_vendor', args),
  getGeneralLedger: <T = unknown>(args?: Args) => invokeCommand<T>('get_general_ledger', args),
  getIncomeByCustomer: <T = unknown>(args?: Args) => invokeCommand<T>('get_income_by_customer', args),
  getProducts: <T = unknown>(args?: Args) => invokeCommand<T>('get_products', args),
  getPayrollSummary: <T = unknown>(args?: Args) => invokeCommand<T>('get_payroll_summary', args),
  getProfitLoss: <T = unknown>(args?: Args) => invokeCommand<T>('get_profit_loss', args),
  getProfitLossByLocation: <T = unknown>(args?: Args) => invokeCommand<T>('get_profit_loss_by_location', args),
  getProfitMarginReport: <T = unknown>(args?: Args) => invokeCommand<T>('get_profit_margin_report', args),
  getTrialBalanceReport: <T = unknown>(args?: Args) => invokeCommand<T>('get_trial_balance_report', args),
  getVendorExpenseTransactions: <T = unknown>(args?: Args) => invokeCommand<T>('get_vendor_expense_transactions', args),
  writeOdsFile: <T = unknown>(args?: Args) => invokeCommand<T>('write_ods_file', args),
  writeTextFile: <T = unknown>(args?: Args) => invokeCommand<T>('write_text_file', args),
}
