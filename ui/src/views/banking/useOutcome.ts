import { ref, type Ref } from 'vue'
import { errorText } from '@/lib/invoke'

/**
 * What a bank-feed screen says of its last action: `message` when it went through, `error` why it
 * failed, never both. `act` clears both, runs the action with `flag` up meanwhile (when one is
 * given) and shows the text the action answers. A failure never escapes it.
 */
export function useOutcome() {
  const error = ref('')
  const message = ref('')

  async function act(work: () => Promise<string>, flag?: Ref<boolean>): Promise<void> {
    error.value = ''
    message.value = ''
    if (flag) flag.value = true
    try {
      message.value = await work()
    } catch (e) {
      error.value = errorText(e)
    } finally {
      if (flag) flag.value = false
    }
  }

  return { error, message, act }
}
