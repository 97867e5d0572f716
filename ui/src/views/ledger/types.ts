import type { Owned } from '@/lib/invoke'
import type { JournalEntryLineForm, RecurringJournalEntryForm } from '@/types/ledger'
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
