/**
 * The custom transaction report as its screen shows it: one list of rows (each run of lines of one
 * label under its heading, when the report groups), fetched from the core a window at a time, and
 * the rows its print and its export write, from every row the core answers for the screen's request.
 */
import { normalizeCellText, type OdsRow } from '@/composables/useReportExport'
import { formatCurrency, formatShortDate } from '@/lib/format'
import { periodText } from './reportModel'
import type { Owned } from '@/lib/invoke'
import type {
  CustomTransactionRow as TransactionRow,
  CustomTransactionWindow as TransactionWindow,
  CustomTransactionWindowRow as TransactionWindowRow,
} from '@/generated/commands'

export type CustomTransactionRow = Owned<TransactionRow>
export type CustomTransactionWindow = Owned<TransactionWindow>
export type CustomTransactionWindowRow = Owned<TransactionWindowRow>

/** What the screen asked the core for; its print and export ask for the same. */
export interface TransactionRequest {
  startDate: string
  endDate: string
  accountId: number | null
  sourceType: string | null
  groupBy: string
}

/** The core's `window` argument. */
export function transactionWindowArgs(request: TransactionRequest, offset: number, limit: number) {
  return { ...request, window: { offset, limit } }
}

/** A line's debit or credit: a dash for none. */
export const sideText = (n: number | null | undefined) => (n ? formatCurrency(n) : '—')

export function transactionHeadings(classed: boolean): string[] {
  return ['Date', 'Account', 'Description', 'Source', ...(classed ? ['Class'] : []), 'Debit', 'Credit']
}

/** The cells of a line as the screen shows them. */
export function lineCells(row: CustomTransactionWindowRow, classed: boolean): string[] {
  const l = row.line
  if (!l) return []
  return [
    formatShortDate(l.entry_date),
    `${l.account_number} ${l.account_name}`,
    l.description,
    l.source_type,
    ...(classed ? [l.class_name ?? ''] : []),
    sideText(l.debit),
    sideText(l.credit),
  ]
}

/**
 * The rows a spreadsheet or CSV of the report holds: the company, the title and the period, then
 * the headings, each group's heading with its sums and each line, and the totals.
 */
export function transactionExportRows(companyName: string | null, report: CustomTransactionWindow): OdsRow[] {
  const out: OdsRow[] = []
  const cells = (list: string[]) => list.map(normalizeCellText)
  const company = normalizeCellText(companyName)
  if (company) out.push({ cells: [company], bold: true })
  out.push({ cells: ['Custom Transaction Report'], bold: true })
  out.push({ cells: [normalizeCellText(periodText(report.start_date, report.end_date))], bold: false })
  out.push({ cells: [], bold: false })
  out.push({ cells: transactionHeadings(report.classed), bold: true })
  for (const row of report.rows) {
    if (row.kind === 'group') out.push({ cells: cells([row.group, formatCurrency(row.debit), formatCurrency(row.credit)]), bold: false })
    else out.push({ cells: cells(lineCells(row, report.classed)), bold: false })
  }
  out.push({ cells: ['Total', formatCurrency(report.total_debit), formatCurrency(report.total_credit)], bold: true })
  return out
}
