import { describeRecurrence, dueCount, frequencyOptions, hasEnded, isDue, nextRecurrenceDate } from '@/lib/recurrence'

/** The schedule helpers as one object, for views that take them together. */
export function useRecurrence() {
  return { frequencyOptions, describeRecurrence, nextRecurrenceDate, hasEnded, isDue, dueCount }
}
