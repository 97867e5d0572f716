/** The bank accounts as the core's commands answer them. */
import type { Owned } from '@/lib/invoke'
import type { Stored } from '@/lib/rows'
import type { BankReconciliation, ReconciliationReport, ReconciliationWorksheet, WorksheetWindow, SimplefinAccountMappingInput, SimplefinConnection, ParsedTransaction, CategorySplit, SimplefinAccountSummary, ReconciliationLine, ReconciliationSummary, ApplyRulesResult, BankRegisterEntry, BankTransactionTotals, RegisterEntryDetail, UnreadStatementRow } from '@/generated/commands'

export type BankAccountType = 'checking' | 'savings' | 'credit_card' | 'loan' | 'investment' | 'other'

export interface BankAccount {
  id?: number | null
  name: string
  institution_name: string | null
  account_type: BankAccountType
  account_number_last4: string | null
  ledger_account_id: number
  current_balance: number
  last_synced_at?: string | null
  is_active: boolean
  ledger_account_name?: string | null
  ledger_account_number?: string | null
  row_version?: number
}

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
export interface BankAccountRow extends BankAccount {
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

/** One stretch of the register as the core answers it; each line keeps its whole-register balance. */
export interface RegisterWindow {
  total: number
  matched: number
  offset: number
  payments: number
  deposits: number
  opening_balance: number | null
  lines: RegisterLine[]
  checks_to_print: RegisterLine[]
}

export type { BankRegisterEntry }

export interface RegisterLine {
  journal_entry_id: number
  entry_number: string
  date: string
  description: string
  reference: string | null
  payment: number
  deposit: number
  balance: number
  category: string
  source_type: string | null
  vendor_id: number | null
  vendor_name: string | null
  customer_id: number | null
  customer_name: string | null
  source_id: number | null
  voided: boolean
  payee: string | null
  memo: string | null
  entry_type: string | null
  to_print: boolean
  cleared: boolean
  document_kind: string
  document_id: number
}

export type { CategorySplit }

export type { ApplyRulesResult }

export interface BankRule {
  id?: number | null
  name: string
  priority: number
  bank_account_id: number | null
  direction: 'in' | 'out' | 'any'
  match_type: 'contains' | 'starts_with' | 'equals'
  match_text: string
  amount_min: number | null
  amount_max: number | null
  category_account_id: number | null
  vendor_id: number | null
  customer_id: number | null
  payee: string | null
  class_id: number | null
  memo: string | null
  auto_post: boolean
  is_active: boolean
  times_applied?: number
  category_account_name?: string | null
  bank_account_name?: string | null
  party_name?: string | null
}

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

export interface BankImportResult {
  total_transactions: number
  imported: number
  duplicates_skipped: number
  errors: string[]
  batch_id: string
  rules: ApplyRulesResult
}

export interface ParsedStatement {
  account_id: string | null
  account_type: string | null
  institution_name: string | null
  start_date: string | null
  end_date: string | null
  transactions: ParsedTransaction[]
  unread_rows: UnreadRow[]
  columns_problem: string | null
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
