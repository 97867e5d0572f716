import { commandCaller, invokeCommand, type ArgsOf, type Owned } from '@/lib/invoke'
import { storedRow, storedRows } from '@/lib/rows'
import type { ReconciliationTick, ReconciliationWorksheet, WorksheetWindow } from '@/generated/commands'
import type { StoredWorksheet, StoredWorksheetWindow } from '@/types/banking'
import { bankAccountById, bankAccountRows } from '@/lib/bankAccounts'
import { stretchCaller } from '@/lib/windows'
import type { WorksheetWindowRequestInput } from '@/generated/commands'

/** Which stretch of the worksheet to answer, in which order, under which search. */
export type WorksheetWindowRequest = WorksheetWindowRequestInput

// `get_reconciliation_worksheet` answers the whole worksheet, or a stretch of its lines when asked
// for a window (a stretch carries its offset).
function wholeWorksheet(reply: Owned<ReconciliationWorksheet | WorksheetWindow>): StoredWorksheet {
  if (!('offset' in reply)) return { ...reply, reconciliation: storedRow(reply.reconciliation) }
  throw 'The program answered a stretch of the worksheet where the whole of it was asked for.'
}

function worksheetWindow(reply: Owned<ReconciliationWorksheet | WorksheetWindow>): StoredWorksheetWindow {
  if ('offset' in reply) return { ...reply, reconciliation: storedRow(reply.reconciliation) }
  throw 'The program answered the whole worksheet where a stretch of it was asked for.'
}

/**
 * The register and statement-reconciliation screens' way to the core, with the check dialogs they
 * open. Nothing is kept here; each screen holds what it shows.
 */
export const registerCommands = {
  getBankAccount: bankAccountById,
  getBankAccounts: bankAccountRows,
  /** A window of the register in the asked order, filters and search, with its figures. */
  getBankRegister: stretchCaller('get_bank_register'),
  getBankRegisterEntry: commandCaller('get_bank_register_entry'),
  getLastRegisterEntryForPayee: commandCaller('get_last_register_entry_for_payee'),
  getRegisterPayees: commandCaller('get_register_payees'),
  createBankRegisterEntry: commandCaller('create_bank_register_entry'),
  updateBankRegisterEntry: commandCaller('update_bank_register_entry'),
  getNextCheckNumber: commandCaller('get_next_check_number'),
  voidCheck: commandCaller('void_check'),
  getAccounts: commandCaller('get_accounts'),
  getCustomers: commandCaller('get_customers'),
  getVendors: commandCaller('get_vendors'),
  getClasses: commandCaller('get_classes'),
  getLocations: commandCaller('get_locations'),
  getCompanySettings: commandCaller('get_company_settings'),
  writeTextFile: commandCaller('write_text_file'),
  writeOdsFile: commandCaller('write_ods_file'),
  startBankReconciliation: commandCaller('start_bank_reconciliation'),
  getBankReconciliations: async (args: ArgsOf<'get_bank_reconciliations'>) =>
    storedRows(await invokeCommand('get_bank_reconciliations', args)),
  /** A tick answers the ticked line and the foot, or with `changesOnly` left out the whole worksheet. */
  setReconciliationLineCleared: async (
    args: ArgsOf<'set_reconciliation_line_cleared'>,
  ): Promise<Owned<ReconciliationTick> | StoredWorksheet> => {
    const answer = await invokeCommand('set_reconciliation_line_cleared', args)
    return 'reconciliation' in answer ? wholeWorksheet(answer) : answer
  },
  setReconciliationNotes: commandCaller('set_reconciliation_notes'),
  finalizeBankReconciliation: commandCaller('finalize_bank_reconciliation'),
  reopenBankReconciliation: commandCaller('reopen_bank_reconciliation'),
  deleteBankReconciliation: commandCaller('delete_bank_reconciliation'),
  getReconciliationWorksheet: async (args: { reconciliationId: number }): Promise<StoredWorksheet> =>
    wholeWorksheet(await invokeCommand('get_reconciliation_worksheet', args)),
  getReconciliationWorksheetWindow: async (args: {
    reconciliationId: number
    window: WorksheetWindowRequest
  }): Promise<StoredWorksheetWindow> => worksheetWindow(await invokeCommand('get_reconciliation_worksheet', args)),
  getReconciliationReport: async (args: ArgsOf<'get_reconciliation_report'>) => {
    const report = await invokeCommand('get_reconciliation_report', args)
    return { ...report, reconciliation: storedRow(report.reconciliation) }
  },
}

