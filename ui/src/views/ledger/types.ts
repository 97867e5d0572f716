import type { Owned } from '@/lib/invoke'
import type { JournalEntryLineForm, RecurringJournalEntryForm } from '@/types/ledger'
import type { BankAccountRow } from '@/types/banking'
import type {
  Account as AccountRecord,
  JournalEntry as EntryRecord,
  OpeningBalances as OpeningRecord,
} from '@/generated/commands'

export * from '@/types/ledger'

// The ledger screens hold their own copies of the records the core answers.
export type Account = Owned<AccountRecord>
export type JournalEntry = Owned<EntryRecord>
export type JournalEntryLine = JournalEntryLineForm
export type RecurringJournalEntry = RecurringJournalEntryForm
export type OpeningBalances = Owned<OpeningRecord>
/** A bank account as the opening-balance and asset screens list it: a stored row. */
export type BankAccount = BankAccountRow
