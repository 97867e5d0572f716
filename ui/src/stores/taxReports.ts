import { invokeCommand } from '@/lib/invoke'
import type { Form1099Account } from '@/generated/commands'

/** One line of a return as the catalogue serves it. */
export interface TaxFormLine {
  code: string
  label: string
  kind: 'income' | 'deduction'
}
export interface TaxForm {
  form: string
  name: string
  lines: TaxFormLine[]
}
/** One income or expense account and its line on a return, or what the rule proposes. */
export interface TaxLineMapping {
  account_id: number
  account_number: string
  account_name: string
  category: string
  line: string | null
  suggested: string | null
}
/**
 * A period's activity filed under a return's lines: per line [label, signed amount] for each
 * account filed under it, and [account id, label, amount] for each account with activity and no line.
 */
export type { TaxSummary, TaxSummaryLine } from '@/generated/commands'

export interface Form1099Vendor {
  vendor_id: number
  vendor_number: string | null
  company_name: string
  contact_name: string | null
  address_line1: string | null
  address_line2: string | null
  city: string | null
  state: string | null
  postal_code: string | null
  tax_id: string | null
  tax_id_type: string
  total_payments: number
  payment_count: number
  paid_total?: number
  not_counted?: number
}
export interface Form1099Report {
  tax_year: number
  threshold: number
  total_vendors: number
  vendors_above_threshold: number
  total_reportable_payments: number
  vendors: Form1099Vendor[]
  counts: string
  counted_accounts: string[]
}
export type { Form1099Account }
export interface Form1099Accounts {
  tax_year: number
  counts: string
  accounts: Form1099Account[]
}
export interface Form1099Settings {
  counts: 'all' | 'selected'
  account_ids: number[]
}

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
