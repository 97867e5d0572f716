/** The ledger's records as the core's commands answer them (snake_case fields). */

export type Category = 'asset' | 'liability' | 'equity' | 'revenue' | 'expense'

export interface Account {
  id: number | null
  account_number: string
  name: string
  account_type_id: number
  parent_account_id: number | null
  description: string | null
  is_system_account: boolean
  system_role: string | null
  is_active: boolean
  /** Debit minus credit of every line ever posted: negative is a credit balance. */
  current_balance: number
  account_type_name: string | null
  category: string | null
  normal_balance: string | null
  created_at?: string | null
  updated_at?: string | null
  row_version?: number
}

export interface AccountType {
  id: number
  name: string
  category: string
  normal_balance: string
}

export interface JournalEntryLine {
  id: number | null
  journal_entry_id?: number | null
  account_id: number
  description: string | null
  debit_amount: number
  credit_amount: number
  line_order: number
  class_id: number | null
  location_id: number | null
  account_number?: string | null
  account_name?: string | null
}

export interface JournalEntry {
  id: number | null
  entry_number: string
  entry_date: string
  description: string | null
  source_type: string | null
  source_id: number | null
  is_posted: boolean
  is_adjusting: boolean
  is_closing: boolean
  posted_at?: string | null
  posted_by?: string | null
  lines: JournalEntryLine[]
  created_at?: string | null
  updated_at?: string | null
  row_version?: number
}

export type { Frequency } from '@/lib/recurrence'
import type { Frequency } from '@/lib/recurrence'
import type { FixedAssetInput, OpeningAccountBalance, OpeningDocument, GeneratedRecurringEntry, DepreciationScheduleRow } from '@/generated/commands'

export interface RecurringJournalEntry {
  id?: number | null
  name: string
  frequency: Frequency
  interval_count: number
  next_run_date: string
  end_date: string | null
  last_run_date?: string | null
  memo: string | null
  is_adjusting: boolean
  lines: JournalEntryLine[]
  is_active: boolean
  total: number
  created_at?: string | null
  updated_at?: string | null
}

export type { GeneratedRecurringEntry }

export type { OpeningAccountBalance }

export type { OpeningDocument }

/** What an opening invoice or bill is sent with: the trimmed number or null, the date, the amount. */
export interface OpeningDocumentRequest {
  number: string | null
  date: string
  amount: number
}

/** A customer or vendor as the opening forms offer them. */
export interface OpeningParty {
  id: number
  display_name?: string | null
  company_name?: string | null
}

export interface OpeningBalances {
  as_of: string | null
  accounts: OpeningAccountBalance[]
  invoices: OpeningDocument[]
  bills: OpeningDocument[]
  equity_balance: number
  equity_account_id: number
}

export interface FiscalYearBalances {
  fiscal_year_start: string
  as_of_date: string
  balances: { account_id: number; balance: number }[]
}

/** A class or a location as the selectors use it. */
export interface NamedItem {
  id: number
  name: string
}

/** Bank account fields the opening-balances screen reads. */
export interface BankAccount {
  id: number
  name: string
  account_type: string
  ledger_account_id: number
  is_active?: boolean | null
  row_version: number
}

/** An account as the chart lists it: a stored row, so it has its id. */
export interface AccountRow extends Account {
  id: number
  category: Category | null
}


export interface DepreciationRun {
  entries: { period_end: string; journal_entry_id: number; amount: number; assets: number }[]
  total: number
}

export interface DisposalRequest {
  asset_id: number
  date: string
  proceeds: number
  proceeds_account_id: number | null
}

/** A fixed asset as the core answers it: what the form sends, with the figures the core works out. */
export type FixedAsset = FixedAssetInput &
  Required<Pick<FixedAssetInput, 'salvage_value' | 'method' | 'prior_depreciation' | 'status' | 'accumulated' | 'book_value'>>

export type ScheduleRow = DepreciationScheduleRow

export type DepreciationMethod = 'straight_line' | 'declining_balance' | 'none'
