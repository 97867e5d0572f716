import { notify } from '@/stores/dialogs'

/**
 * A budget screen's work against the core. A failure never escapes: it is logged, and told in a
 * message box when `failed` names what was being done ("save budget" → "Failed to save budget.
 * Please try again."). Without it the screen stays as it was, as when an alert cannot be switched.
 */
export async function budgetWork(work: () => Promise<unknown>, failed?: string): Promise<void> {
  try {
    await work()
  } catch (e) {
    console.error(e)
    if (failed !== undefined) notify(`Failed to ${failed}. Please try again.`)
  }
}
