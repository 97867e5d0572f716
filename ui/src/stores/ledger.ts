import { invokeCommand, type PageCommand } from '@/lib/invoke'
import type {
  AccountType,
  BankAccount,
  FiscalYearBalances,
  GeneratedRecurringEntry,
  JournalEntry,
  NamedItem,
  OpeningBalances,
  OpeningDocumentRequest,
  OpeningParty,
  RecurringJournalEntry,
} from '@/views/ledger/types'

type Args = Record<string, unknown>

/** A list the core may answer with nothing at all. */
async function list<T>(command: PageCommand, args?: Args): Promise<T[]> {
  return (await invokeCommand<T[] | null>(command, args)) ?? []
}

/**
 * The ledger screens' way to the core: journal entries, closing the books, recurring entries,
 * opening balances, and the choices the ledger's forms offer besides accounts (classes, locations,
 * bank accounts). The accounts come from the chart of accounts' store. Nothing here holds state,
 * so these are plain functions beside the stores; each screen keeps what it shows, and a failure
 * reaches the caller as the core's text.
 */
export const ledgerCommands = {
  journalEntries: (filter: Args) => list<JournalEntry>('get_journal_entries', { filter }),
  journalEntry: (id: number) => invokeCommand<JournalEntry>('get_journal_entry', { id }),
  createJournalEntry: (entry: JournalEntry) => invokeCommand<number>('create_journal_entry', { entry }),
  updateJournalEntry: (entry: JournalEntry, extra?: Record<string, unknown>) =>
    invokeCommand('update_journal_entry', { entry, ...extra }),
  /** Posts the reversing entry and answers its id. */
  reverseJournalEntry: (entryId: number | null | undefined, date: string, memo: string | null) =>
    invokeCommand<number>('reverse_journal_entry', { entryId, date, memo }),

  periodClosedThrough: async () => (await invokeCommand<string | null>('get_period_closed_through')) || null,
  closePeriodThrough: (date: string) => invokeCommand('close_period_through', { date }),
  reopenPeriod: (date: string | null) => invokeCommand('reopen_period', { date }),

  recurringEntries: () => list<RecurringJournalEntry>('list_recurring_journal_entries'),
  saveRecurringEntry: (recurring: RecurringJournalEntry) =>
    invokeCommand<RecurringJournalEntry>('save_recurring_journal_entry', { recurring }),
  deleteRecurringEntry: (id: number | null | undefined) => invokeCommand('delete_recurring_journal_entry', { id }),
  postDueRecurringEntries: () => list<GeneratedRecurringEntry>('generate_due_recurring_journal_entries'),
  postNextRecurringEntry: (id: number | null | undefined) =>
    invokeCommand<GeneratedRecurringEntry>('generate_next_recurring_journal_entry', { id }),

  openingBalances: () => invokeCommand<OpeningBalances>('get_opening_balances'),
  setOpeningBalance: (accountId: number, date: string, amount: number) =>
    invokeCommand('set_opening_balance', { accountId, date, amount }),
  closeOpeningBalanceEquity: (toAccountId: number | null, date: string) =>
    invokeCommand('close_opening_balance_equity', { toAccountId, date }),
  addOpeningInvoice: (request: OpeningDocumentRequest & { customer_id: number }) =>
    invokeCommand<number>('add_opening_invoice', { request }),
  addOpeningBill: (request: OpeningDocumentRequest & { vendor_id: number }) =>
    invokeCommand<number>('add_opening_bill', { request }),
  openingCustomers: () => list<OpeningParty>('get_customers', { filter: {} }),
  openingVendors: () => list<OpeningParty>('get_vendors', { filter: { is_active: true } }),

  fiscalYearBalances: (asOfDate: string) => invokeCommand<FiscalYearBalances>('get_fiscal_year_balances', { asOfDate }),
  accountTypes: () => list<AccountType>('get_account_types'),
  classes: () => list<NamedItem>('get_classes', { filter: { is_active: true } }),
  locations: () => list<NamedItem>('get_locations', { filter: { is_active: true } }),
  bankAccounts: () => list<BankAccount>('get_bank_accounts'),
  /** Links a new entry to the bank transaction it was written for. */
  matchBankTransaction: (transactionId: number, journalEntryId: number) =>
    invokeCommand('match_bank_transaction', { transactionId, journalEntryId }),
}
