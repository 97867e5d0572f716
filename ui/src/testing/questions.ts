/** For the view tests: the screen's questions (`ask`) answered. */
import { flushPromises } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'

/** Waits for the question the screen asks, answers it yes or no, and returns what it asked. */
export async function answer(yes: boolean): Promise<string> {
  await flushPromises()
  const message = String(dialogQueue[0]?.message ?? '')
  settleCurrentDialog(yes)
  await flushPromises()
  return message
}
