import { reportsCommands } from '@/stores/reports'
import { onMounted, reactive, ref, type Ref } from 'vue'
import { todayIso } from '@/composables/useDates'
import { rememberReportBasis, resolveReportBasis, type ReportBasis } from '@/composables/useReportBasis'
import { useFiscalYear } from '@/composables/useFiscalYear'
import { LOAD_FAILED, firstOfYear, presetPeriod } from './reportModel'
import type { AccountRow } from '@/types/ledger'

/**
 * One run of a report: the loading state, and on failure the log line and the message the user
 * sees, while the report last shown stays (the step itself decides what it replaces).
 */
export function useReportRun(step: () => Promise<void>, logAs = 'Failed to load report:') {
  const loading = ref(false)
  const error = ref('')
  async function run(): Promise<void> {
    loading.value = true
    error.value = ''
    try {
      await step()
    } catch (e) {
      console.error(logAs, e)
      error.value = LOAD_FAILED
    } finally {
      loading.value = false
    }
  }
  return { loading, error, run }
}

export type PeriodPreset = 'month' | 'quarter' | 'year' | 'last-year'

/** What the frame of a report over a period shows and changes; a report with no basis has none. */
export interface PeriodFrame {
  startDate: string
  endDate: string
  loading: boolean
  error: string
  run: () => Promise<void>
  preset: (which: PeriodPreset) => Promise<void>
  basis?: ReportBasis
  chooseBasis?: (next: ReportBasis) => void
}

/** A preset sets the period and runs the report at once. */
export function usePeriodPresets(start: Ref<string>, end: Ref<string>, run: () => Promise<void>) {
  const fiscal = useFiscalYear()
  async function preset(which: PeriodPreset): Promise<void> {
    await fiscal.ready
    const period = presetPeriod(which, fiscal.startMonth.value)
    start.value = period.start
    end.value = period.end
    await run()
  }
  return { preset, fiscal }
}

/** A screen's basis toggle: opened on the resolved basis, and a choice remembered and run at once. */
export function useScreenBasis(screen: string, run: () => Promise<void>) {
  const basis = ref<ReportBasis>('accrual')
  function choose(next: ReportBasis): void {
    basis.value = next
    rememberReportBasis(screen, next)
    void run()
  }
  async function resolve(routeBasis: unknown): Promise<void> {
    basis.value = await resolveReportBasis(screen, routeBasis)
  }
  return { basis, choose, resolve }
}

/**
 * A report over a period on a basis: the period (from the first of the year unless the screen
 * starts elsewhere), the basis the screen remembers, and the report last read. A run reads the
 * report for them and then does `afterRead`. On opening, `opening` sets what the screen takes from
 * where it was opened and answers the basis the address asks for, if any; then the report is read.
 */
export function usePeriodBasisReport<R>(options: {
  screen: string
  read: (asked: { startDate: string; endDate: string; basis: ReportBasis }) => Promise<R>
  afterRead?: () => void
  start?: string
  opening?: () => unknown
}) {
  const startDate = ref(options.start ?? firstOfYear())
  const endDate = ref(todayIso())
  const report = ref(null) as Ref<R | null>
  const { loading, error, run } = useReportRun(async () => {
    report.value = await options.read({ startDate: startDate.value, endDate: endDate.value, basis: basis.value })
    options.afterRead?.()
  })
  const { preset } = usePeriodPresets(startDate, endDate, run)
  const { basis, choose: chooseBasis, resolve } = useScreenBasis(options.screen, run)
  onMounted(async () => {
    await resolve(await options.opening?.())
    await run()
  })
  const frame: PeriodFrame = reactive({ startDate, endDate, loading, error, run, preset, basis, chooseBasis })
  return { startDate, endDate, report, loading, error, run, preset, basis, chooseBasis, frame }
}

/** A report over a period with no basis, from the first of the year, read as the screen opens. */
export function usePeriodReport<R>(read: (asked: { startDate: string; endDate: string }) => Promise<R>) {
  const startDate = ref(firstOfYear())
  const endDate = ref(todayIso())
  const report = ref(null) as Ref<R | null>
  const { loading, error, run } = useReportRun(async () => {
    report.value = await read({ startDate: startDate.value, endDate: endDate.value })
  })
  const { preset } = usePeriodPresets(startDate, endDate, run)
  onMounted(run)
  const frame: PeriodFrame = reactive({ startDate, endDate, loading, error, run, preset })
  return { startDate, endDate, report, loading, error, run, frame }
}

/** The accounts an "Account (Optional)" choice offers; none when they cannot be read. */
export async function loadAccountChoices(): Promise<AccountRow[]> {
  try {
    return (await reportsCommands.getAccounts()) ?? []
  } catch (e) {
    console.error('Failed to load accounts:', e)
    return []
  }
}
