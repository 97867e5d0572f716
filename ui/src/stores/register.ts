import { invokeCommand } from '@/lib/invoke'

type Args = Record<string, unknown>

/**
 * The register and statement-reconciliation screens' way to the core, with the check dialogs they
 * open. Nothing is kept here; each screen holds what it shows.
 */
export const registerCommands = {
  getBankAccount: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_account', args),
  getBankAccounts: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_accounts', args),
  getBankRegister: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_register', args),
  getBankRegisterEntry: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_register_entry', args),
  getLastRegisterEntryForPayee: <T = unknown>(args?: Args) => invokeCommand<T>('get_last_register_entry_for_payee', args),
  getRegisterPayees: <T = unknown>(args?: Args) => invokeCommand<T>('get_register_payees', args),
  createBankRegisterEntry: <T = unknown>(args?: Args) => invokeCommand<T>('create_bank_register_entry', args),
  updateBankRegisterEntry: <T = unknown>(args?: Args) => invokeCommand<T>('update_bank_register_entry', args),
  getNextCheckNumber: <T = unknown>(args?: Args) => invokeCommand<T>('get_next_check_number', args),
  voidCheck: <T = unknown>(args?: Args) => invokeCommand<T>('void_check', args),
  getAccounts: <T = unknown>(args?: Args) => invokeCommand<T>('get_accounts', args),
  getCustomers: <T = unknown>(args?: Args) => invokeCommand<T>('get_customers', args),
  getVendors: <T = unknown>(args?: Args) => invokeCommand<T>('get_vendors', args),
  getClasses: <T = unknown>(args?: Args) => invokeCommand<T>('get_classes', args),
  getLocations: <T = unknown>(args?: Args) => invokeCommand<T>('get_locations', args),
  getCompanySettings: <T = unknown>(args?: Args) => invokeCommand<T>('get_company_settings', args),
  writeTextFile: <T = unknown>(args?: Args) => invokeCommand<T>('write_text_file', args),
  writeOdsFile: <T = unknown>(args?: Args) => invokeCommand<T>('write_ods_file', args),
  startBankReconciliation: <T = unknown>(args?: Args) => invokeCommand<T>('start_bank_reconciliation', args),
  getBankReconciliations: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_reconciliations', args),
  setReconciliationLineCleared: <T = unknown>(args?: Args) => invokeCommand<T>('set_reconciliation_line_cleared', args),
  setReconciliationNotes: <T = unknown>(args?: Args) => invokeCommand<T>('set_reconciliation_notes', args),
  finalizeBankReconciliation: <T = unknown>(args?: Args) => invokeCommand<T>('finalize_bank_reconciliation', args),
  reopenBankReconciliation: <T = unknown>(args?: Args) => invokeCommand<T>('reopen_bank_reconciliation', args),
  deleteBankReconciliation: <T = unknown>(args?: Args) => invokeCommand<T>('delete_bank_reconciliation', args),
  getReconciliationWorksheet: <T = unknown>(args?: Args) => invokeCommand<T>('get_reconciliation_worksheet', args),
  getReconciliationReport: <T = unknown>(args?: Args) => invokeCommand<T>('get_reconciliation_report', args),
}
