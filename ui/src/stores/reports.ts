import { commandCaller } from '@/lib/invoke'
import { stretchCaller } from '@/lib/windows'

/**
 * The report screens' way to the core: one function per command they call, taking the arguments
 * as the page sends them. Nothing is kept here; each screen holds what it shows.
 */
export const reportsCommands = {
  getAccounts: commandCaller('get_accounts'),
  getAdjustedTrialBalance: commandCaller('get_adjusted_trial_balance'),
  getAuditLog: commandCaller('get_audit_log'),
  getAccountsPayableAging: commandCaller('get_accounts_payable_aging'),
  getAccountsReceivableAging: commandCaller('get_accounts_receivable_aging'),
  getBalanceSheet: commandCaller('get_balance_sheet'),
  getCashFlow: commandCaller('get_cash_flow'),
  getClasses: commandCaller('get_classes'),
  getComparativeBalanceSheet: commandCaller('get_comparative_balance_sheet'),
  getComparativeProfitLoss: commandCaller('get_comparative_profit_loss'),
  getCustomTransactionReport: stretchCaller('get_custom_transaction_report'),
  getExpenseByVendor: commandCaller('get_expense_by_vendor'),
  getGeneralLedger: stretchCaller('get_general_ledger'),
  getIncomeByCustomer: commandCaller('get_income_by_customer'),
  getProducts: commandCaller('get_products'),
  getPayrollSummary: commandCaller('get_payroll_summary'),
  getProfitLoss: commandCaller('get_profit_loss'),
  getProfitLossByLocation: commandCaller('get_profit_loss_by_location'),
  getProfitMarginReport: commandCaller('get_profit_margin_report'),
  getTrialBalanceReport: commandCaller('get_trial_balance_report'),
  getVendorExpenseTransactions: commandCaller('get_vendor_expense_transactions'),
  writeOdsFile: commandCaller('write_ods_file'),
  writeTextFile: commandCaller('write_text_file'),
}

