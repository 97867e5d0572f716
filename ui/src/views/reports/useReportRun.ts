import { ref, type Ref } from 'vue'
import { useFiscalYear } from '@/composables/useFiscalYear'
import { LOAD_FAILED, presetPeriod } from './reportModel'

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
