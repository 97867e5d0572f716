/**
 * A report as shown on screen, turned into rows for a spreadsheet or a CSV file. The rows are read
 * from the report's own markup (its heading, the lines under it, its tables and the lines marked
 * `data-csv-line`), so an export always holds what the user sees, never a second rendering.
 */
import { saveAs } from '@/lib/fileDialogs'
import { errorText } from '@/lib/invoke'
import { reportsCommands } from '@/stores/reports'
import { settingsCommands } from '@/stores/settings'

/** One spreadsheet row, as `write_ods_file` takes it. */
export interface OdsRow {
  cells: string[]
  bold: boolean
}

/** One blank for every run of white space (no-break spaces and line breaks included), ends trimmed. */
export function normalizeCellText(text: string | null | undefined): string {
  return (text ?? '').replace(/[\s\u00a0]+/g, ' ').trim()
}

function addSeparator(rows: OdsRow[]): void {
  const last = rows[rows.length - 1]
  if (last && last.cells.length > 0) rows.push({ cells: [], bold: false })
}

/** The rows of the report inside `root`, headed by the company's name when there is one. */
export function buildReportRows(root: Element, companyName?: string | null): OdsRow[] {
  const rows: OdsRow[] = []
  const company = normalizeCellText(companyName)
  if (company) rows.push({ cells: [company], bold: true })

  const heading = root.querySelector('h2')
  if (heading) {
    const title = normalizeCellText(heading.textContent)
    if (title) rows.push({ cells: [title], bold: true })
    for (let next = heading.nextElementSibling; next && next.tagName === 'P'; next = next.nextElementSibling) {
      const line = normalizeCellText(next.textContent)
      if (line) rows.push({ cells: [line], bold: false })
    }
  }
  addSeparator(rows)

  for (const table of Array.from(root.querySelectorAll('table'))) {
    for (const tr of Array.from(table.querySelectorAll('tr'))) {
      const cells = Array.from(tr.querySelectorAll('th, td')).map((cell) => normalizeCellText(cell.textContent))
      rows.push({ cells, bold: tr.closest('thead, tfoot') !== null })
    }
    addSeparator(rows)
  }

  for (const line of Array.from(root.querySelectorAll('[data-csv-line]'))) {
    const value = line.hasAttribute('data-csv-value') ? line.getAttribute('data-csv-value') : line.textContent
    rows.push({ cells: [normalizeCellText(line.getAttribute('data-csv-line')), normalizeCellText(value)], bold: true })
  }

  while (rows.length && rows[rows.length - 1]!.cells.length === 0) rows.pop()
  return rows
}

// A figure as a report shows it: a sign, a dollar sign, grouped digits, decimals, a percent sign.
const FIGURE = /^[-+]?\$?(\d{1,3}(,\d{3})+|\d+)(\.\d+)?%?$/

/**
 * A text cell that a spreadsheet would take for a formula (it begins with =, +, -, @, a tab or a
 * carriage return) gets a leading apostrophe, so opening the file never runs it; figures such as
 * -1,234.50 stay figures.
 */
export function formulaSafe(cell: string): string {
  return /^[=+\-@\t\r]/.test(cell) && !FIGURE.test(cell) ? `'${cell}` : cell
}

/**
 * A cell as CSV writes it: made formula-safe, then quoted, inner quotes doubled, only when it holds
 * a quote, comma or line break.
 */
export function csvField(cell: string): string {
  const safe = formulaSafe(cell)
  return /[",\n\r]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe
}

/** CSV text: rows keep their own lengths, lines end in a line feed, no byte-order mark. */
export function rowsToCsv(rows: readonly OdsRow[]): string {
  return rows.map((row) => row.cells.map(csvField).join(',')).join('\n') + '\n'
}

/** The company's name heading an export, or null when it has none or cannot be read. */
export async function reportCompanyName(): Promise<string | null> {
  try {
    const name = (await settingsCommands.companySettings())?.company_name
    return typeof name === 'string' && name ? name : null
  } catch {
    return null
  }
}

export type ExportKind = 'csv' | 'ods'

/**
 * Writes rows where the user chooses (in a browser, as a download) as a CSV file or as a
 * spreadsheet of one sheet; `name` is the file name offered, with its ending.
 */
export function saveRowsAs(name: string, kind: ExportKind, rows: OdsRow[], sheetName = 'Report') {
  const filter = kind === 'csv' ? { name: 'CSV', extensions: ['csv'] } : { name: 'OpenDocument Spreadsheet', extensions: ['ods'] }
  return saveAs(name, [filter], (path) =>
    kind === 'csv' ? reportsCommands.writeTextFile({ path, content: rowsToCsv(rows) }) : reportsCommands.writeOdsFile({ path, sheetName, rows }),
  )
}

/** What the user is told when an export could not be written. */
export function exportFailedText(kind: ExportKind, e: unknown): string {
  return (kind === 'csv' ? 'Failed to save CSV: ' : 'Failed to save spreadsheet: ') + errorText(e)
}

export function useReportExport() {
  return { buildReportRows, rowsToCsv, normalizeCellText }
}
