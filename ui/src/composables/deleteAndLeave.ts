import { errorText } from '@/lib/invoke'
import { ask, notify } from '@/stores/dialogs'

/**
 * A record screen's delete: asks `question` first, deletes, then leaves the record's screen
 * (`leave`, to its list). A refusal is told with `failed` before the core's reason, and the
 * screen stays where it is.
 */
export async function deleteAndLeave(
  question: string,
  remove: () => Promise<unknown>,
  leave: () => unknown,
  failed = '',
): Promise<void> {
  if (!(await ask(question))) return
  try {
    await remove()
  } catch (e) {
    notify(failed + errorText(e))
    return
  }
  await leave()
}
