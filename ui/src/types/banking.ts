/** The bank accounts as the core's commands answer them. */
import type { Owned } from '@/lib/invoke'
import type { Stored } from '@/lib/rows'
import type { StoredRecord } from './stored'
import type { BankAccount, BankAccountInput, BankReconciliation, ReconciliationReport, ReconciliationWorksheet, WorksheetWindow, SimplefinAccountMappingInput, SimplefinConnection, ParsedTransaction, CategorySplit, SimplefinAccountSummary, ReconciliationLine, ReconciliationSummary, ApplyRulesResult, BankRegisterEntry, BankTransactionTotals, RegisterEntryDetail, UnreadStatementRow } from '@/generated/commands'
import type { BankImportResult, BankRule, ParsedStatement, RegisterLine, RegisterWindow } from '@/generated/commands'

export type BankAccountType = BankAccount['account_type']

/** A bank account as the account form holds and sends it, with the ledger names the lists add. */
export type BankAccountForm = StoredRecord<BankAccountInput, 'institution_name' | 'account_number_last4' | 'is_active'> &
  Partial<Pick<Owned<BankAccount>, 'last_synced_at' | 'ledger_account_name' | 'ledger_account_number'>>

export interface LedgerAccount {
  id: number
  account_number: string
  name: string
  category: string | null
  is_active?: boolean
}

/** How many lines a filter finds and what they add up to. */
export type BankLineTotals = BankTransactionTotals

/** A bank account as the lists answer it: a stored row. */
export type BankAccountRow = BankAccountForm & {
  id: number
  created_at?: string | null
  updated_at?: string | null
  row_version: number
}

/** What the core answers a tick with: the ticked line as it now stands and the worksheet's foot. */

export type { ReconciliationLine }

export type FeedAccount = SimplefinAccountSummary

export type FeedConnection = SimplefinConnection

export type FeedMapping = SimplefinAccountMappingInput

export interface FeedSyncResult {
  accounts_synced: number
  transactions_imported: number
  transactions_skipped: number
  errors: string[]
  rules?: Partial<ApplyRulesResult>
}

export type { RegisterEntryDetail }

export type { BankRegisterEntry }

export type { CategorySplit }

export type { ApplyRulesResult }

export interface BankLine {
  id: number
  bank_account_id: number
  transaction_date: string
  description: string
  amount: number
  reconciliation_status: 'unreconciled' | 'matched' | 'reconciled' | 'excluded'
  matched_journal_entry_id: number | null
  matched_entry_number?: string | null
  check_number: string | null
  memo: string | null
  payee: string | null
  row_version: number
}

export type { ReconciliationSummary }

export interface Suggestion {
  category_account_id: number | null
  category_account_name: string | null
  customer_id: number | null
  vendor_id: number | null
  rule_id: number | null
  rule_name: string | null
  payee: string | null
  memo: string | null
  class_id: number | null
}

export interface Candidate {
  journal_entry_id: number
  confidence_score: number
  match_reasons: string[]
  entry_number?: string | null
  description?: string | null
  entry_date?: string | null
}

export type { ParsedTransaction }

export type UnreadRow = UnreadStatementRow

/** A reconciliation as the screens hold it: a stored row, so with its id. */
export type StoredReconciliation = Stored<Owned<BankReconciliation>>

/** The whole worksheet of a stored reconciliation. */
export type StoredWorksheet = Owned<ReconciliationWorksheet> & { reconciliation: StoredReconciliation }

/** A stretch of the worksheet's lines in the asked order, with the whole worksheet's foot. */
export type StoredWorksheetWindow = Owned<WorksheetWindow> & { reconciliation: StoredReconciliation }

/** The figures of the whole worksheet that a screen shows above and below its lines. */
export type WorksheetFoot = Omit<StoredWorksheetWindow, 'matched' | 'offset' | 'lines'>

/** A finished reconciliation's report. */
export type StoredReconciliationReport = Owned<ReconciliationReport> & { reconciliation: StoredReconciliation }

export type { BankImportResult, BankRule, ParsedStatement, RegisterLine, RegisterWindow }

/**
 * A rule as the rules screen holds it: a stored rule with its direction and match as their words,
 * or a new one, not yet numbered or counted, before its category is chosen.
 */
export type BankRuleForm = Omit<
  Owned<BankRule>,
  'id' | 'direction' | 'match_type' | 'category_account_id' | 'times_applied' | 'category_account_name' | 'bank_account_name' | 'party_name'
> &
  Partial<Pick<Owned<BankRule>, 'times_applied' | 'category_account_name' | 'bank_account_name' | 'party_name'>> & {
    id: number | null
    direction: 'in' | 'out' | 'any'
    match_type: 'contains' | 'starts_with' | 'equals'
    category_account_id: number | null
  }
