import { commandCaller, invokeCommand, type ArgsOf } from '@/lib/invoke'
import type { BankRuleForm as BankRule } from '@/types/banking'
import { bankAccountById, bankAccountRows } from '@/lib/bankAccounts'
import { storedRows } from '@/lib/rows'

/**
 * The banking screens' way to the core: one function per command they call (bank accounts, lines,
 * import, matching, categorizing, rules, and the few of other subsystems they read). Nothing is
 * kept here; each screen holds what it shows.
 */
export const bankingCommands = {
  categorizeBankTransaction: commandCaller('categorize_bank_transaction'),
  categorizeBankTransfer: commandCaller('categorize_bank_transfer'),
  excludeBankTransaction: commandCaller('exclude_bank_transaction'),
  matchBankTransaction: commandCaller('match_bank_transaction'),
  reconcileBankTransaction: commandCaller('reconcile_bank_transaction'),
  unmatchBankTransaction: commandCaller('unmatch_bank_transaction'),
  applyBankRules: commandCaller('apply_bank_rules'),
  createBankAccount: commandCaller('create_bank_account'),
  deleteBankAccount: commandCaller('delete_bank_account'),
  deleteBankRule: commandCaller('delete_bank_rule'),
  findTransactionMatches: commandCaller('find_transaction_matches'),
  getAccounts: commandCaller('get_accounts'),
  getBankAccount: bankAccountById,
  getBankAccounts: bankAccountRows,
  getBankRules: async (): Promise<BankRule[]> => storedRows(await invokeCommand('get_bank_rules')).map(ruleKinds),
  getBankTransactions: async (args: ArgsOf<'get_bank_transactions'>) => storedRows(await invokeCommand('get_bank_transactions', args)),
  getBankTransactionTotals: commandCaller('get_bank_transaction_totals'),
  getClasses: commandCaller('get_classes'),
  getCustomers: commandCaller('get_customers'),
  getJournalEntry: commandCaller('get_journal_entry'),
  getLocations: commandCaller('get_locations'),
  getReconciliationSummary: commandCaller('get_reconciliation_summary'),
  getSimplefinConnection: commandCaller('get_simplefin_connection'),
  getSimplefinMappings: commandCaller('get_simplefin_mappings'),
  createSimplefinMapping: commandCaller('create_simplefin_mapping'),
  updateSimplefinMapping: commandCaller('update_simplefin_mapping'),
  deleteSimplefinMapping: commandCaller('delete_simplefin_mapping'),
  simplefinClaimToken: commandCaller('simplefin_claim_token'),
  simplefinDisconnect: commandCaller('simplefin_disconnect'),
  simplefinGetAccounts: commandCaller('simplefin_get_accounts'),
  getVendors: commandCaller('get_vendors'),
  importBankTransactions: commandCaller('import_bank_transactions'),
  parseBankFile: commandCaller('parse_bank_file'),
  saveBankRule: commandCaller('save_bank_rule'),
  setOpeningBalance: commandCaller('set_opening_balance'),
  simplefinSync: commandCaller('simplefin_sync'),
  simplefinSyncAccount: commandCaller('simplefin_sync_account'),
  suggestBankCategory: commandCaller('suggest_bank_category'),
  updateBankAccount: commandCaller('update_bank_account'),
}


const ruleDirections = ['in', 'out', 'any'] as const
const ruleMatchTypes = ['contains', 'starts_with', 'equals'] as const

/** A stored rule's direction and match as their words: the core saves no other. */
function ruleKinds<T extends { direction: string; match_type: string }>(
  rule: T,
): Omit<T, 'direction' | 'match_type'> & Pick<BankRule, 'direction' | 'match_type'> {
  return {
    ...rule,
    direction: ruleDirections.find((word) => word === rule.direction) ?? 'any',
    match_type: ruleMatchTypes.find((word) => word === rule.match_type) ?? 'contains',
  }
}
