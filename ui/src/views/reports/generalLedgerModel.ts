/**
 * The general ledger as its screen shows it: one list of rows (each account's heading, its opening
 * balance, its lines and its closing balance), fetched from the core a window at a time, and the
 * rows its print and its export write, from every row the core answers for the screen's request.
 */
import { normalizeCellText, type OdsRow } from '@/composables/useReportExport'
import { formatCurrency, formatShortDate } from '@/lib/format'
import { periodText } from './reportModel'
import type { Owned } from '@/lib/invoke'
import type {
  GeneralLedgerEntry as LedgerEntry,
  GeneralLedgerReport as LedgerReport,
  GeneralLedgerRow as LedgerRow,
  GeneralLedgerWindow as LedgerWindow,
} from '@/generated/commands'

export type GeneralLedgerEntry = Owned<LedgerEntry>
export type GeneralLedgerRow = Owned<LedgerRow>
export type GeneralLedgerWindow = Owned<LedgerWindow>
/** The whole period's report, as a hosted company's host answers it. */
export type GeneralLedgerReport = Owned<LedgerReport>

/** What the screen asked the core for; its print and export ask for the same. */
export interface LedgerRequest {
  startDate: string
  endDate: string
  accountId: number | null
  collapseReversals: boolean
}

/** The core's `window` argument: `limit` 0 asks for every row from `offset` on. */
export function ledgerWindowArgs(request: LedgerRequest, offset: number, limit: number) {
  return { ...request, window: { offset, limit } }
}

/**
 * The whole report laid out as the screen's rows, as the core lays it out; for a hosted company,
 * whose host answers the report whole.
 */
export function ledgerRows(report: GeneralLedgerReport): GeneralLedgerRow[] {
  const rows: GeneralLedgerRow[] = []
  for (const a of report.accounts) {
    const named = { account_number: a.account_number, account_name: a.account_name }
    rows.push({ kind: 'account', ...named, entry: null, balance: null })
    rows.push({ kind: 'opening', ...named, entry: null, balance: a.opening_balance })
    for (const e of a.entries) rows.push({ kind: 'entry', ...named, entry: e, balance: null })
    rows.push({ kind: 'closing', ...named, entry: null, balance: a.closing_balance })
  }
  return rows
}

/** The stretch of laid-out rows a window asks for, as the core answers it. */
export function windowOfRows(report: GeneralLedgerReport, rows: GeneralLedgerRow[], offset: number, limit: number): GeneralLedgerWindow {
  const end = limit === 0 ? rows.length : offset + limit
  return { start_date: report.start_date, end_date: report.end_date, total_rows: rows.length, offset, rows: rows.slice(offset, end) }
}

/** A line's amount column: blank for none. */
export const amountText = (n: number) => (n ? formatCurrency(n) : '')

export const accountTitle = (row: GeneralLedgerRow) => `${row.account_number} ${row.account_name}`

export function descriptionText(entry: GeneralLedgerEntry): string {
  return entry.class_name ? `${entry.description} · ${entry.class_name}` : entry.description
}

export const LEDGER_HEADINGS = ['Date', 'Entry', 'Description', 'Debit', 'Credit', 'Balance']

/**
 * The rows a spreadsheet or CSV of the ledger holds: the company, the title and the period, then
 * each account as its heading, the column headings, its opening balance, its lines and its closing
 * balance, with a blank row between accounts.
 */
export function ledgerExportRows(companyName: string | null, start: string, end: string, rows: readonly GeneralLedgerRow[]): OdsRow[] {
  const out: OdsRow[] = []
  const company = normalizeCellText(companyName)
  if (company) out.push({ cells: [company], bold: true })
  out.push({ cells: ['General Ledger'], bold: true })
  out.push({ cells: [normalizeCellText(periodText(start, end))], bold: false })
  for (const row of rows) {
    const cells = (list: string[]) => list.map(normalizeCellText)
    if (row.kind === 'account') {
      out.push({ cells: [], bold: false })
      out.push({ cells: cells([accountTitle(row)]), bold: true })
      out.push({ cells: [...LEDGER_HEADINGS], bold: true })
    } else if (row.kind === 'opening') {
      out.push({ cells: cells(['Opening Balance', formatCurrency(row.balance)]), bold: false })
    } else if (row.kind === 'closing') {
      out.push({ cells: cells([`${accountTitle(row)} Closing Balance`, formatCurrency(row.balance)]), bold: true })
    } else if (row.entry) {
      const e = row.entry
      out.push({
        cells: cells([formatShortDate(e.entry_date), e.entry_number, descriptionText(e), amountText(e.debit), amountText(e.credit), formatCurrency(e.running_balance)]),
        bold: false,
      })
    }
  }
  if (!rows.length) out.push({ cells: [], bold: false }, { cells: ['No transactions in this period'], bold: false })
  return out
}

/**
 * The general ledger of one account, over a period when one is given: what the screens that show
 * an account's figure link to, in the query the general ledger reads when it opens.
 */
export function generalLedgerLink(accountNumber: string, period?: { start: string; end: string }) {
  return { path: '/reports/general-ledger', query: { accountNumber, ...period } }
}
