import { invokeCommand } from '@/lib/invoke'

type Args = Record<string, unknown>

/**
 * The banking screens' way to the core: one function per command they call (bank accounts, lines,
 * import, matching, categorizing, rules, and the few of other subsystems they read). Nothing is
 * kept here; each screen holds what it shows.
 */
export const bankingCommands = {
  categorizeBankTransaction: <T = unknown>(args?: Args) => invokeCommand<T>('categorize_bank_transaction', args),
  categorizeBankTransfer: <T = unknown>(args?: Args) => invokeCommand<T>('categorize_bank_transfer', args),
  excludeBankTransaction: <T = unknown>(args?: Args) => invokeCommand<T>('exclude_bank_transaction', args),
  matchBankTransaction: <T = unknown>(args?: Args) => invokeCommand<T>('match_bank_transaction', args),
  reconcileBankTransaction: <T = unknown>(args?: Args) => invokeCommand<T>('reconcile_bank_transaction', args),
  unmatchBankTransaction: <T = unknown>(args?: Args) => invokeCommand<T>('unmatch_bank_transaction', args),
  applyBankRules: <T = unknown>(args?: Args) => invokeCommand<T>('apply_bank_rules', args),
  createBankAccount: <T = unknown>(args?: Args) => invokeCommand<T>('create_bank_account', args),
  deleteBankAccount: <T = unknown>(args?: Args) => invokeCommand<T>('delete_bank_account', args),
  deleteBankRule: <T = unknown>(args?: Args) => invokeCommand<T>('delete_bank_rule', args),
  findTransactionMatches: <T = unknown>(args?: Args) => invokeCommand<T>('find_transaction_matches', args),
  getAccounts: <T = unknown>(args?: Args) => invokeCommand<T>('get_accounts', args),
  getBankAccount: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_account', args),
  getBankAccounts: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_accounts', args),
  getBankRules: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_rules', args),
  getBankTransactions: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_transactions', args),
  getBankTransactionTotals: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_transaction_totals', args),
  getClasses: <T = unknown>(args?: Args) => invokeCommand<T>('get_classes', args),
  getCustomers: <T = unknown>(args?: Args) => invokeCommand<T>('get_customers', args),
  getJournalEntry: <T = unknown>(args?: Args) => invokeCommand<T>('get_journal_entry', args),
  getLocations: <T = unknown>(args?: Args) => invokeCommand<T>('get_locations', args),
  getReconciliationSummary: <T = unknown>(args?: Args) => invokeCommand<T>('get_reconciliation_summary', args),
  getSimplefinConnection: <T = unknown>(args?: Args) => invokeCommand<T>('get_simplefin_connection', args),
  getSimplefinMappings: <T = unknown>(args?: Args) => invokeCommand<T>('get_simplefin_mappings', args),
  createSimplefinMapping: <T = unknown>(args?: Args) => invokeCommand<T>('create_simplefin_mapping', args),
  updateSimplefinMapping: <T = unknown>(args?: Args) => invokeCommand<T>('update_simplefin_mapping', args),
  deleteSimplefinMapping: <T = unknown>(args?: Args) => invokeCommand<T>('delete_simplefin_mapping', args),
  simplefinClaimToken: <T = unknown>(args?: Args) => invokeCommand<T>('simplefin_claim_token', args),
  simplefinDisconnect: <T = unknown>(args?: Args) => invokeCommand<T>('simplefin_disconnect', args),
  simplefinGetAccounts: <T = unknown>(args?: Args) => invokeCommand<T>('simplefin_get_accounts', args),
  getVendors: <T = unknown>(args?: Args) => invokeCommand<T>('get_vendors', args),
  importBankTransactions: <T = unknown>(args?: Args) => invokeCommand<T>('import_bank_transactions', args),
  parseBankFile: <T = unknown>(args?: Args) => invokeCommand<T>('parse_bank_file', args),
  saveBankRule: <T = unknown>(args?: Args) => invokeCommand<T>('save_bank_rule', args),
  setOpeningBalance: <T = unknown>(args?: Args) => invokeCommand<T>('set_opening_balance', args),
  simplefinSync: <T = unknown>(args?: Args) => invokeCommand<T>('simplefin_sync', args),
  simplefinSyncAccount: <T = unknown>(args?: Args) => invokeCommand<T>('simplefin_sync_account', args),
  suggestBankCategory: <T = unknown>(args?: Args) => invokeCommand<T>('suggest_bank_category', args),
  updateBankAccount: <T = unknown>(args?: Args) => invokeCommand<T>('update_bank_account', args),
}
