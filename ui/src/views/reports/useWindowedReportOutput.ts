/**
 * The print and the exports of a report the core answers a window at a time: every row of the
 * request the screen shows, asked in windows of the most rows the core answers at once, so no one
 * answer grows with the books, then drawn for paper or written to a file.
 */
import { nextTick, ref, shallowRef, type Ref } from 'vue'
import { todayIso } from '@/composables/useDates'
import { reportCompanyName, rowsToCsv, type OdsRow } from '@/composables/useReportExport'
import { printView, saveAs } from '@/lib/fileDialogs'
import { errorText } from '@/lib/invoke'
import { notify } from '@/stores/dialogs'
import { reportsCommands } from '@/stores/reports'

/** The most rows the core answers in one window: what a print or an export asks at a time. */
export const MOST_WINDOW_ROWS = 1000

interface Windowed<Row> {
  total_rows: number
  rows: Row[]
}

/** Every row of a request, asked a window at a time, with the first window's other fields. */
export async function everyWindowRow<Row, W extends Windowed<Row>>(fetchWindow: (offset: number, limit: number) => Promise<W>): Promise<W> {
  const first = await fetchWindow(0, MOST_WINDOW_ROWS)
  const rows = [...first.rows]
  while (rows.length < first.total_rows) {
    const next = await fetchWindow(rows.length, MOST_WINDOW_ROWS)
    if (next.rows.length === 0) break
    rows.push(...next.rows)
  }
  return { ...first, rows }
}

/**
 * `printing` holds every row while a print is under way (the screen draws it for paper only);
 * `exportAs` writes them as `stem`-today.csv or .ods through `exportRows`.
 */
export function useWindowedReportOutput<Request, Row, W extends Windowed<Row>>(options: {
  request: Ref<Request | null>
  fetchWindow: (asked: Request, offset: number, limit: number) => Promise<W>
  stem: string
  exportRows: (companyName: string | null, every: W) => OdsRow[]
}) {
  const printing = shallowRef<W | null>(null)
  const busy = ref(false)
  const everyRow = (asked: Request) => everyWindowRow<Row, W>((offset, limit) => options.fetchWindow(asked, offset, limit))

  async function printReport(): Promise<void> {
    if (busy.value) return
    if (!options.request.value) return printView()
    busy.value = true
    try {
      printing.value = await everyRow(options.request.value)
      await nextTick()
      window.addEventListener('afterprint', () => (printing.value = null), { once: true })
      await printView()
    } catch (e) {
      notify('Printing failed: ' + errorText(e))
    } finally {
      busy.value = false
    }
  }

  async function exportAs(kind: 'csv' | 'ods'): Promise<void> {
    if (busy.value) return
    if (!options.request.value) {
      notify('Nothing to export yet — generate the report first.')
      return
    }
    busy.value = true
    try {
      const [every, company] = await Promise.all([everyRow(options.request.value), reportCompanyName()])
      const out = options.exportRows(company, every)
      const filter = kind === 'csv' ? { name: 'CSV', extensions: ['csv'] } : { name: 'OpenDocument Spreadsheet', extensions: ['ods'] }
      await saveAs(`${options.stem}-${todayIso()}.${kind}`, [filter], (path) =>
        kind === 'csv'
          ? reportsCommands.writeTextFile({ path, content: rowsToCsv(out) })
          : reportsCommands.writeOdsFile({ path, sheetName: 'Report', rows: out }),
      )
    } catch (e) {
      notify((kind === 'csv' ? 'Failed to save CSV: ' : 'Failed to save spreadsheet: ') + errorText(e))
    } finally {
      busy.value = false
    }
  }

  return { printing, busy, printReport, exportAs }
}
