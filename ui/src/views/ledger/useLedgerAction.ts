import { ref } from 'vue'
import { errorText } from '@/lib/invoke'

/**
 * The actions of a register screen (post, undo, dispose): one runs at a time (`busy`), its
 * outcome shows as `message` or its refusal as `error`, and the register is read again after it
 * either way, so what is shown is what the books now hold.
 */
export function useLedgerAction(reload: () => Promise<void>) {
  const busy = ref(false)
  const error = ref('')
  const message = ref('')

  async function run(action: () => Promise<string | void>): Promise<void> {
    busy.value = true
    error.value = ''
    message.value = ''
    try {
      const text = await action()
      if (text) message.value = text
    } catch (e) {
      error.value = errorText(e)
    } finally {
      busy.value = false
      await reload()
    }
  }

  return { busy, error, message, run }
}
