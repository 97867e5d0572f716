import { invokeCommand, type Owned } from '@/lib/invoke'
import type {
  CheckAlignment as CheckAlignmentRecord,
  PrintedCheck as PrintedCheckRecord,
  SubcontractorRow as SubcontractorRowRecord,
} from '@/generated/commands'

/** The printer alignment as the core keeps it: inches right and down, and the labels switch. */
export type CheckAlignment = Owned<CheckAlignmentRecord>

/** One check as the single-check document takes it. */
export interface SingleCheck {
  payee: string
  payeeAddress: string | null
  amount: number
  date: string
  memo: string
  checkNumber: string
  /** The paid document's currency when it is not the company's (a foreign-currency bill). */
  currency?: string | null
}

/** One active 1099 vendor's year as the subcontractor summary answers it. */
export type SubcontractorRow = Owned<SubcontractorRowRecord>

/** A register check once printed: its entry and the number it was given. */
export type PrintedCheck = Owned<PrintedCheckRecord>

/**
 * Check printing's way to the core: the alignment, the check documents (each written to the path
 * the check output chose) and the 1099 subcontractor summary. Plain functions: each screen keeps
 * what it shows, and a failure reaches the caller as the core's text.
 */
export const checkCommands = {
  alignment: () => invokeCommand('get_check_alignment'),
  saveAlignment: (alignment: CheckAlignment) => invokeCommand('save_check_alignment', { alignment }),
  saveTestPage: (filePath: string) => invokeCommand('save_check_alignment_test_pdf', { filePath }),
  saveCheck: (check: SingleCheck, filePath: string) => invokeCommand('save_check_pdf', { ...check, filePath }),
  saveVendorChecks: (ids: number[], filePath: string) => invokeCommand('save_vendor_checks_pdf', { ids, filePath }),
  printRegisterChecks: (
    request: { bank_account_id: number; journal_entry_ids: number[]; first_number: string | null },
    filePath: string,
  ) => invokeCommand('print_register_checks', { request, filePath }),
  nextCheckNumber: (bankAccountId: number) =>
    invokeCommand('get_next_check_number', { bankAccountId }),
  subcontractors: async (year: number) =>
    (await invokeCommand('get_subcontractor_summary', { year })) ?? [],
}
