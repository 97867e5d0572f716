import { reportsCommands } from '@/stores/reports'
import { ref, type Ref } from 'vue'
import { rememberReportBasis, resolveReportBasis, type ReportBasis } from '@/composables/useReportBasis'
import { useFiscalYear } from '@/composables/useFiscalYear'
import { LOAD_FAILED, presetPeriod } from './reportModel'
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

/** The accounts an "Account (Optional)" choice offers; none when they cannot be read. */
export async function loadAccountChoices(): Promise<AccountRow[]> {
  try {
    return (await reportsCommands.getAccounts()) ?? []
  } catch (e) {
    console.error('Failed to load accounts:', e)
    return []
  }
}
