import { reportsCommands } from '@/stores/reports'
import { computed, onMounted, reactive, ref, type Ref } from 'vue'
import { useRoute, useRouter } from 'vue-router'
import { todayIso } from '@/lib/dates'
import { onRecordChange, openingTurns } from '@/composables/useDocumentForm'
import { queryText } from '@/lib/routeQuery'
import { rememberReportBasis, resolveReportBasis, type ReportBasis } from '@/composables/useReportBasis'
import { useFiscalYear } from '@/composables/useFiscalYear'
import { LOAD_FAILED, firstOfYear, presetPeriod } from './reportModel'
import type { AccountRow } from '@/types/ledger'

/**
 * One run of a report: the loading state, and on failure the log line and the message the user
 * sees, while the report last shown stays (the step itself decides what it replaces). What stays
 * is `stale` until a run succeeds, when `shown` says there is a report on the screen, so the frame
 * marks it as the answer to an earlier run and not to what was just asked. A run a later one
 * overtakes leaves all of it to that one: the step is handed `current`, false from then on, and
 * keeps nothing its answer brings once it is.
 */
export function useReportRun(
  step: (current: () => boolean) => Promise<void>,
  options: { logAs?: string; shown?: () => boolean } = {},
) {
  const loading = ref(false)
  const error = ref('')
  const failed = ref(false)
  const stale = computed(() => failed.value && (options.shown?.() ?? true))
  const runs = openingTurns()
  async function run(): Promise<void> {
    const current = runs.next()
    loading.value = true
    error.value = ''
    try {
      await step(current)
      if (current()) failed.value = false
    } catch (e) {
      if (!current()) return
      console.error(options.logAs ?? 'Failed to load report:', e)
      error.value = LOAD_FAILED
      failed.value = true
    } finally {
      if (current()) loading.value = false
    }
  }
  return { loading, error, stale, run }
}

/**
 * A report screen opened from its address: `open` reads what the address asks for and runs the
 * report as the screen is mounted, and again each time a link changes one of the `query` values
 * while the screen is shown (the router keeps the screen, so it would go on showing the report
 * it opened with). `open` is handed `current`, false once a later opening has begun, so nothing
 * it reads for an address already left is set. A screen that writes the report it shows into its
 * address does so through `show`, and that move opens nothing again.
 */
export function useReportAddress(query: readonly string[], open: (current: () => boolean) => Promise<void>) {
  const route = useRoute()
  const router = useRouter()
  const openings = openingTurns()
  const asked = (values: Record<string, unknown>) => JSON.stringify(query.map((name) => queryText(values[name])))
  let written: string | null = null
  function reopen(): Promise<void> | undefined {
    if (asked(route.query) === written) return
    return open(openings.next())
  }
  onMounted(reopen)
  onRecordChange(reopen, [], query)
  function show(values: Record<string, string>): void {
    written = asked(values)
    void router.replace({ query: values })
  }
  return { show }
}

export type PeriodPreset = 'month' | 'quarter' | 'year' | 'last-year'

/** What the frame of a report over a period shows and changes; a report with no basis has none. */
export interface PeriodFrame {
  startDate: string
  endDate: string
  loading: boolean
  error: string
  /** The report shown is from a run before one that failed. */
  stale?: boolean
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

/**
 * A screen's basis toggle: a choice remembered and run at once. `resolve` answers the basis the
 * screen opens with for what its address asks, and sets nothing.
 */
export function useScreenBasis(screen: string, run: () => Promise<void>) {
  const basis = ref<ReportBasis>('accrual')
  function choose(next: ReportBasis): void {
    basis.value = next
    rememberReportBasis(screen, next)
    void run()
  }
  const resolve = (routeBasis: unknown): Promise<ReportBasis> => resolveReportBasis(screen, routeBasis)
  return { basis, choose, resolve }
}

/**
 * A report over a period on a basis: the period (from the first of the year unless the screen
 * starts elsewhere), the basis the screen remembers, and the report last read. A run reads the
 * report for them and then does `afterRead`. On opening, `opening` sets what the screen takes from
 * where it was opened and answers the basis the address asks for, if any; then the report is read.
 * A screen that takes its period or basis from its address names those query values in `follows`,
 * and opens again when a link changes them (see useReportAddress, whose `show` it hands back).
 */
export function usePeriodBasisReport<R>(options: {
  screen: string
  read: (asked: { startDate: string; endDate: string; basis: ReportBasis }) => Promise<R>
  afterRead?: () => void
  start?: string
  opening?: () => unknown
  follows?: readonly string[]
}) {
  const startDate = ref(options.start ?? firstOfYear())
  const endDate = ref(todayIso())
  const report = ref(null) as Ref<R | null>
  const { loading, error, stale, run } = useReportRun(
    async (current) => {
      const answer = await options.read({ startDate: startDate.value, endDate: endDate.value, basis: basis.value })
      if (!current()) return
      report.value = answer
      options.afterRead?.()
    },
    { shown: () => report.value !== null },
  )
  const { preset } = usePeriodPresets(startDate, endDate, run)
  const { basis, choose: chooseBasis, resolve } = useScreenBasis(options.screen, run)
  const { show } = useReportAddress(options.follows ?? [], async (current) => {
    const opened = await resolve(await options.opening?.())
    if (!current()) return
    basis.value = opened
    await run()
  })
  const frame: PeriodFrame = reactive({ startDate, endDate, loading, error, stale, run, preset, basis, chooseBasis })
  return { startDate, endDate, report, loading, error, stale, run, preset, basis, chooseBasis, frame, show }
}

/** A report over a period with no basis, from the first of the year, read as the screen opens. */
export function usePeriodReport<R>(read: (asked: { startDate: string; endDate: string }) => Promise<R>) {
  const startDate = ref(firstOfYear())
  const endDate = ref(todayIso())
  const report = ref(null) as Ref<R | null>
  const { loading, error, stale, run } = useReportRun(
    async (current) => {
      const answer = await read({ startDate: startDate.value, endDate: endDate.value })
      if (current()) report.value = answer
    },
    { shown: () => report.value !== null },
  )
  const { preset } = usePeriodPresets(startDate, endDate, run)
  onMounted(run)
  const frame: PeriodFrame = reactive({ startDate, endDate, loading, error, stale, run, preset })
  return { startDate, endDate, report, loading, error, stale, run, frame }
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
