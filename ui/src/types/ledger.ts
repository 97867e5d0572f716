/** The ledger's records as the core's commands answer them (snake_case fields). */

export type Category = 'asset' | 'liability' | 'equity' | 'revenue' | 'expense'

export type { Frequency } from '@/lib/recurrence'
import type { Frequency } from '@/lib/recurrence'
import type { StoredRecord } from './stored'
import type { JournalEntryLineInput, FixedAssetInput, OpeningAccountBalance, OpeningDocument, GeneratedRecurringEntry, DepreciationScheduleRow } from '@/generated/commands'
import type { Account, AccountType, JournalEntryLine, JournalEntry, OpeningBalances, FiscalYearBalances, DepreciationRun } from '@/generated/commands'
import type { DisposeAssetInput } from '@/generated/commands'

/** A journal line as the entry and recurring forms hold and send it. */
export type JournalEntryLineForm = StoredRecord<
  JournalEntryLineInput,
  'id' | 'description' | 'debit_amount' | 'credit_amount' | 'line_order' | 'class_id' | 'location_id'
>

/** A recurring entry as its form holds it: the stored template, or a new one before it is saved. */
export interface RecurringJournalEntryForm {
  id?: number | null
  name: string
  frequency: Frequency
  interval_count: number
  next_run_date: string
  end_date: string | null
  last_run_date?: string | null
  memo: string | null
  is_adjusting: boolean
  lines: JournalEntryLineForm[]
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

/** A class or a location as the selectors use it. */
export interface NamedItem {
  id: number
  name: string
}


/** An account as the chart lists it: a stored row, so it has its id. */
export interface AccountRow extends Account {
  id: number
  category: Category | null
}

export type DisposalRequest = DisposeAssetInput

/** A fixed asset as the core answers it: what the form sends, with the figures the core works out. */
export type FixedAssetForm = FixedAssetInput &
  Required<Pick<FixedAssetInput, 'salvage_value' | 'method' | 'prior_depreciation' | 'status' | 'accumulated' | 'book_value'>>

export type ScheduleRow = DepreciationScheduleRow

export type DepreciationMethod = 'straight_line' | 'declining_balance' | 'none'

export type { Account, AccountType, JournalEntryLine, JournalEntry, OpeningBalances, FiscalYearBalances, DepreciationRun }
