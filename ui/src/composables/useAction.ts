import { ref, type Ref } from 'vue'
import { errorText } from '@/lib/invoke'

export interface ActionOptions {
  /** Put before the failure's text in `error`, e.g. "Could not send: ". */
  prefix?: string
  /** Takes the failure's text instead of `error`: a dialog that tells it in a message box. */
  failed?: (text: string) => void
}

/**
 * An action a person starts from a form or a dialog, a save or a send: `busy` while it runs, when
 * a second start does nothing, and `error` the text of its failure, cleared as it starts again.
 * The work itself says what success does (emit, close, reload); a failure never escapes `run`.
 */
export function useAction(options: ActionOptions = {}) {
  const busy = ref(false)
  const error = ref('')

  async function run(work: () => Promise<unknown>): Promise<void> {
    if (busy.value) return
    busy.value = true
    error.value = ''
    try {
      await work()
    } catch (e) {
      const text = (options.prefix ?? '') + errorText(e)
      if (options.failed) options.failed(text)
      else error.value = text
    } finally {
      busy.value = false
    }
  }

  return { busy, error, run }
}

/**
 * Work with no busy state of its own (a deletion, a download) whose failure is told in `error`,
 * the line a screen shares among its actions; the line is cleared as the work starts.
 */
export async function telling(error: Ref<string>, work: () => Promise<unknown>): Promise<void> {
  error.value = ''
  try {
    await work()
  } catch (e) {
    error.value = errorText(e)
  }
}
