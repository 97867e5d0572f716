import { errorText } from '@/lib/invoke'
import { ask, notify } from '@/stores/dialogs'

/**
 * A screen's delete: asks `question` first, deletes, then does what follows a deletion (`after`:
 * leave a record's screen for its list, or read the list again). A refusal is told with `failed`
 * before the core's reason, and nothing follows it.
 */
export async function deleteAfterAsking(
  question: string,
  remove: () => Promise<unknown>,
  after: () => unknown,
  failed = '',
): Promise<void> {
  if (!(await ask(question))) return
  try {
    await remove()
  } catch (e) {
    notify(failed + errorText(e))
    return
  }
  await after()
}
