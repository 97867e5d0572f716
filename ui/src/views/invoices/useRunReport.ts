import { ref } from 'vue'
import { errorText } from '@/lib/invoke'

/** What a run answers: its line, and whether the line tells of a failure. */
export interface RunOutcome {
  text: string
  failed?: boolean
}

/**
 * An action whose outcome is told in one line under it, success or failure alike (a late-fee run,
 * a reminder run, an email sent): `busy` while it runs, when a second start does nothing; `text`
 * the last outcome and `failed` whether it went wrong. A thrown failure is told as `prefix` and its
 * reason. The line of the run before stays until the new one is known.
 */
export function useRunReport(prefix: string) {
  const busy = ref(false)
  const text = ref<string | null>(null)
  const failed = ref(false)

  function fail(reason: string): void {
    failed.value = true
    text.value = reason
  }

  async function run(work: () => Promise<string | RunOutcome>): Promise<void> {
    if (busy.value) return
    busy.value = true
    failed.value = false
    try {
      const outcome = await work()
      const told = typeof outcome === 'string' ? { text: outcome } : outcome
      failed.value = told.failed ?? false
      text.value = told.text
    } catch (e) {
      fail(prefix + errorText(e))
    } finally {
      busy.value = false
    }
  }

  return { busy, text, failed, run, fail }
}
