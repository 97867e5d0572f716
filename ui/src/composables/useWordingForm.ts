import { reactive, ref } from 'vue'
import { errorText } from '@/lib/invoke'
import { ask } from '@/stores/dialogs'

export interface WordingNotice {
  tone: 'success' | 'error'
  text: string
}

export interface WordingCommands<T> {
  /** The texts the page shows for whatever the core answered (or for nothing). */
  read: (value: unknown) => T
  load: () => Promise<unknown>
  save: (labels: T) => Promise<unknown>
  reset: () => Promise<unknown>
  /** Said once a save has gone through. */
  saved: string
  /** Asked before the wording goes back to the standard texts. */
  resetQuestion: string
}

/**
 * A form of a document's wording: the texts as the core keeps them, saved whole and shown as
 * the core answers them (normalised), or put back to the standard wording after a question.
 */
export function useWordingForm<T extends object>(commands: WordingCommands<T>) {
  // Plain texts only, so the reactive form has the record's own shape.
  const labels = reactive(commands.read(null)) as T
  const busy = ref(false)
  const notice = ref<WordingNotice | null>(null)

  function show(value: unknown): void {
    Object.assign(labels, commands.read(value))
  }

  async function run(step: () => Promise<unknown>, success: string | null, failure: string): Promise<void> {
    busy.value = true
    notice.value = null
    try {
      show(await step())
      if (success) notice.value = { tone: 'success', text: success }
    } catch (e) {
      notice.value = { tone: 'error', text: failure + errorText(e) }
    } finally {
      busy.value = false
    }
  }

  const save = () => run(() => commands.save({ ...labels }), commands.saved, 'Failed to save the wording: ')

  async function reset(): Promise<void> {
    if (!(await ask(commands.resetQuestion))) return
    await run(commands.reset, null, 'Failed to reset the wording: ')
  }

  /** Reads the stored wording; a failure leaves the standard wording on show. */
  async function load(): Promise<void> {
    try {
      show(await commands.load())
    } catch {
      show(null)
    }
  }

  return { labels, busy, notice, save, reset, load }
}
