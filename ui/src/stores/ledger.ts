import { invokeCommand, type VersionArgument } from '@/lib/invoke'
import type {
  AccountType,
  GeneratedRecurringEntry,
  NamedItem,
  OpeningDocumentRequest,
  OpeningParty,
  RecurringJournalEntryForm as RecurringJournalEntry,
} from '@/types/ledger'
import type { JournalEntryInput } from '@/generated/commands'
import type { ReplyOf } from '@/lib/invoke'
import { bankAccountRows } from '@/lib/bankAccounts'
import type { BankAccountRow } from '@/types/banking'

/** What the journal-entry list asks for; every key is optional. */
export interface JournalEntryFilter {
  per_page?: number
  date_from?: string
  date_to?: string
  is_posted?: boolean
}


/**
 * The ledger screens' way to the core: journal entries, closing the books, recurring entries,
 * opening balances, and the choices the ledger's forms offer besides accounts (classes, locations,
 * bank accounts). The accounts come from the chart of accounts' store. Nothing here holds state,
 * so these are plain functions beside the stores; each screen keeps what it shows, and a failure
 * reaches the caller as the core's text.
 */
export const ledgerCommands = {
  journalEntries: (filter: JournalEntryFilter): Promise<ReplyOf<'get_journal_entries'>> => invokeCommand('get_journal_entries', { filter }).then((rows) => rows ?? []),
  journalEntry: (id: number) => invokeCommand('get_journal_entry', { id }),
  createJournalEntry: (entry: JournalEntryInput) => invokeCommand('create_journal_entry', { entry }),
  updateJournalEntry: (entry: JournalEntryInput, extra?: VersionArgument) =>
    invokeCommand('update_journal_entry', { entry, ...extra }),
  /** Posts the reversing entry and answers its id. */
  reverseJournalEntry: (entryId: number, date: string, memo: string | null) =>
    invokeCommand('reverse_journal_entry', { entryId, date, memo }),

  periodClosedThrough: async () => (await invokeCommand('get_period_closed_through')) || null,
  closePeriodThrough: (date: string) => invokeCommand('close_period_through', { date }),
  reopenPeriod: (date: string | null) => invokeCommand('reopen_period', { date }),

  recurringEntries: (): Promise<RecurringJournalEntry[]> => invokeCommand('list_recurring_journal_entries').then((rows) => rows ?? []),
  saveRecurringEntry: (recurring: RecurringJournalEntry) =>
    invokeCommand('save_recurring_journal_entry', { recurring }),
  deleteRecurringEntry: (id: number) => invokeCommand('delete_recurring_journal_entry', { id }),
  postDueRecurringEntries: (): Promise<GeneratedRecurringEntry[]> => invokeCommand('generate_due_recurring_journal_entries').then((rows) => rows ?? []),
  postNextRecurringEntry: (id: number) =>
    invokeCommand('generate_next_recurring_journal_entry', { id }),

  openingBalances: () => invokeCommand('get_opening_balances'),
  setOpeningBalance: (accountId: number, date: string, amount: number) =>
    invokeCommand('set_opening_balance', { accountId, date, amount }),
  closeOpeningBalanceEquity: (toAccountId: number, date: string) =>
    invokeCommand('close_opening_balance_equity', { toAccountId, date }),
  addOpeningInvoice: (request: OpeningDocumentRequest & { customer_id: number }) =>
    invokeCommand('add_opening_invoice', { request }),
  addOpeningBill: (request: OpeningDocumentRequest & { vendor_id: number }) =>
    invokeCommand('add_opening_bill', { request }),
  openingCustomers: (): Promise<OpeningParty[]> => invokeCommand('get_customers', { filter: {} }).then((rows) => rows ?? []),
  openingVendors: (): Promise<OpeningParty[]> => invokeCommand('get_vendors', { filter: { is_active: true } }).then((rows) => rows ?? []),

  fiscalYearBalances: (asOfDate: string) => invokeCommand('get_fiscal_year_balances', { asOfDate }),
  accountTypes: (): Promise<AccountType[]> => invokeCommand('get_account_types').then((rows) => rows ?? []),
  classes: (): Promise<NamedItem[]> => invokeCommand('get_classes', { filter: { is_active: true } }).then((rows) => rows ?? []),
  locations: (): Promise<NamedItem[]> => invokeCommand('get_locations', { filter: { is_active: true } }).then((rows) => rows ?? []),
  bankAccounts: (): Promise<BankAccountRow[]> => bankAccountRows(),
  /** Links a new entry to the bank transaction it was written for. */
  matchBankTransaction: (transactionId: number, journalEntryId: number) =>
    invokeCommand('match_bank_transaction', { transactionId, journalEntryId }),
}

