import { ref, watch } from 'vue'
import { currentYearPeriod } from './employeeModel'

/**
 * The period an employee report covers, this calendar year to start with. The report is read again
 * each time either end moves; the screen reads it first when it opens.
 */
export function useReportPeriod(load: () => unknown) {
  const period = currentYearPeriod()
  const start = ref(period.start)
  const end = ref(period.end)
  watch([start, end], () => void load())
  return { start, end }
}
