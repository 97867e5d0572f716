/**
 * The print and the exports of a report the core answers a window at a time: every row of the
 * request the screen shows, asked in windows of the most rows the core answers at once, so no one
 * answer grows with the books, then drawn for paper or written to a file.
 */
import { computed, nextTick, ref, shallowRef, type Ref } from 'vue'
import { todayIso } from '@/lib/dates'
import { useWindowedRows } from '@/composables/useWindowedRows'
import { exportFailedText, reportCompanyName, saveRowsAs, type ExportKind, type OdsRow } from '@/composables/useReportExport'
import { printView } from '@/lib/fileDialogs'
import { errorText } from '@/lib/invoke'
import { notify } from '@/stores/dialogs'
import type { AccountRow } from '@/types/ledger'
import { firstOfYear } from './reportModel'
import { usePeriodPresets, useReportRun } from './useReportRun'

/** The most rows the core answers in one window: what a print or an export asks at a time. */
export const MOST_WINDOW_ROWS = 1000

export interface Windowed<Row> {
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

  async function exportAs(kind: ExportKind): Promise<void> {
    if (busy.value) return
    if (!options.request.value) {
      notify('Nothing to export yet — generate the report first.')
      return
    }
    busy.value = true
    try {
      const [every, company] = await Promise.all([everyRow(options.request.value), reportCompanyName()])
      await saveRowsAs(`${options.stem}-${todayIso()}.${kind}`, kind, options.exportRows(company, every))
    } catch (e) {
      notify(exportFailedText(kind, e))
    } finally {
      busy.value = false
    }
  }

  return { printing, busy, printReport, exportAs }
}

/** Rows fetched at a time as a report's table scrolls. */
const SCREEN_BLOCK = 200

/**
 * A report read a window at a time, as its screen shows it: a run takes the request from the
 * screen's inputs (`ask`) and keeps it, so scrolling, printing and exporting ask for the same rows
 * however the inputs change after; the table (bound through `table`) goes back to its top and
 * fetches the rows as it scrolls to them. `taken` sees each window the table keeps, for the
 * figures the screen shows beside the rows.
 */
interface WindowedReportOptions<Request, Row, W extends Windowed<Row>> {
  ask: () => Request
  fetchWindow: (asked: Request, offset: number, limit: number) => Promise<W>
  taken?: (window: W) => void
  stem: string
  exportRows: (companyName: string | null, every: W) => OdsRow[]
}

export function useWindowedReport<Request, Row, W extends Windowed<Row>>(options: WindowedReportOptions<Request, Row, W>) {
  const request = ref(null) as Ref<Request | null>
  const table = ref<{ toTop: () => void } | null>(null)
  const rows = useWindowedRows<Row, { rows: Row[]; matched: number; window: W }>(
    async (offset, limit) => {
      const w = await options.fetchWindow(request.value!, offset, limit)
      return { rows: w.rows, matched: w.total_rows, window: w }
    },
    SCREEN_BLOCK,
    (answer) => options.taken?.(answer.window),
  )
  const output = useWindowedReportOutput<Request, Row, W>({ ...options, request })
  const { loading, error, run } = useReportRun(async () => {
    request.value = options.ask()
    output.printing.value = null
    table.value?.toTop()
    await rows.reload(true)
    if (rows.error.value) throw new Error(rows.error.value)
  })
  const empty = computed(() => rows.ready.value && rows.matched.value === 0)
  return { request, table, rows, loading, error, run, empty, ...output }
}

/** What every ledger report is asked for: a period, and the one account it is narrowed to (none: every account). */
export interface LedgerChoices {
  startDate: string
  endDate: string
  accountId: number | null
}

/** How a ledger report draws a row of one kind (an account's heading, a group's subtotal ...). */
export interface LedgerRowLook {
  class?: string
  testid: string
}

/** A window of a ledger report: the period it answered for (the core echoes the dates it was given). */
export interface LedgerWindow<Row> extends Windowed<Row> {
  start_date: string
  end_date: string
}

/**
 * A ledger report read a window at a time (the general ledger, the custom transaction report): its
 * period from the first of the year to today, the optional account and the accounts to choose from
 * (none until the screen reads them), the period presets, the report asked with those choices and
 * the screen's own (`ask`), and the period the latest window answered for (null before any).
 */
export function useLedgerReport<Request, Row, W extends LedgerWindow<Row>>(
  options: Omit<WindowedReportOptions<Request, Row, W>, 'ask'> & { ask: (chosen: LedgerChoices) => Request },
) {
  const startDate = ref(firstOfYear())
  const endDate = ref(todayIso())
  const accountId = ref<number | null>(null)
  const accounts = ref<AccountRow[]>([])
  const period = ref<{ start: string; end: string } | null>(null)
  const report = useWindowedReport<Request, Row, W>({
    ...options,
    ask: () => options.ask({ startDate: startDate.value, endDate: endDate.value, accountId: accountId.value }),
    taken: (window) => {
      period.value = { start: window.start_date, end: window.end_date }
      options.taken?.(window)
    },
  })
  const { preset } = usePeriodPresets(startDate, endDate, report.run)
  return { ...report, startDate, endDate, accountId, accounts, preset, period }
}

export type LedgerReport<Request, Row, W extends LedgerWindow<Row>> = ReturnType<typeof useLedgerReport<Request, Row, W>>
