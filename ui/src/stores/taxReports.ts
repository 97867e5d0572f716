import { invokeCommand, type Owned } from '@/lib/invoke'
import type { Form1099Settings as Form1099SettingsRecord, TaxLineMapping as TaxLineMappingRecord } from '@/generated/commands'

/**
 * A return's lines as the catalogue serves them, and the 1099-NEC report with its vendors and
 * accounts.
 */
export type { Form1099Account, Form1099Report, Form1099Vendor, TaxForm } from '@/generated/commands'
/** One income or expense account and its line on a return, or what the rule proposes; the screen edits it. */
export type TaxLineMapping = Owned<TaxLineMappingRecord>
/**
 * A period's activity filed under a return's lines: per line [label, signed amount] for each
 * account filed under it, and [account id, label, amount] for each account with activity and no line.
 */
export type { TaxSummary, TaxSummaryLine } from '@/generated/commands'

/** What counts toward the 1099-NEC: every payment, or those from the chosen accounts. */
export type Form1099Settings = Omit<Owned<Form1099SettingsRecord>, 'counts'> & { counts: 'all' | 'selected' }

/**
 * Tax reporting's way to the core: the returns and the accounts' lines on them, the tax summary,
 * and the 1099-NEC report with the choice of what counts. Plain functions: each screen keeps what
 * it shows, and a failure reaches the caller as the core's text.
 */
export const taxReportCommands = {
  taxForm: (form: string | null) => invokeCommand('get_tax_form', { form }),
  lineMappings: (form: string) => invokeCommand('get_tax_line_mappings', { form }),
  setLine: (accountId: number, form: string, line: string | null) =>
    invokeCommand('set_account_tax_line', { accountId, form, line }),
  acceptSuggestions: (form: string) => invokeCommand('accept_tax_line_suggestions', { form }),
  summary: (args: { form: string; startDate: string; endDate: string; basis: string }) =>
    invokeCommand('get_tax_summary', args),
  report1099: (taxYear: number, threshold: number) =>
    invokeCommand('get_1099_report', { taxYear, threshold }),
  accounts1099: (taxYear: number) => invokeCommand('get_1099_accounts', { taxYear }),
  save1099Settings: (settings: Form1099Settings) =>
    invokeCommand('save_1099_settings', { settings }),
  save1099Copies: (year: number, filePath: string) => invokeCommand('save_1099nec_pdf', { year, filePath }),
}
