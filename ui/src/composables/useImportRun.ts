import { ref, type Ref } from 'vue'
import { errorText } from '@/lib/invoke'
import { decode_import_text } from './useImportSummary'

/**
 * What an import screen keeps of the file it was given and of its last calls to the core: the
 * file's name and text, the preview and the result answered, whether a call is under way, and why
 * the last one failed. A step is one or more calls made with the busy flag up; its failure is
 * shown in `error`, the step before's cleared.
 */
export function useImportRun<Preview, Result>() {
  const fileName = ref('')
  const content = ref<string | null>(null)
  const preview = ref(null) as Ref<Preview | null>
  const result = ref(null) as Ref<Result | null>
  const busy = ref(false)
  const error = ref('')

  /** The text of a chosen file (UTF-8, or else Windows-1252); the last failure is forgotten. */
  async function readText(file: File): Promise<string> {
    error.value = ''
    return decode_import_text(await file.arrayBuffer())
  }

  /** Runs `calls`; whether they went through. `failed` undoes what a failure leaves stale. */
  async function step(calls: () => Promise<void>, failed?: () => void): Promise<boolean> {
    busy.value = true
    error.value = ''
    try {
      await calls()
      return true
    } catch (e) {
      error.value = errorText(e)
      failed?.()
      return false
    } finally {
      busy.value = false
    }
  }

  /**
   * Asks for the preview of the file's text, then runs `then` (bringing the preview into view);
   * a failed preview leaves none on screen rather than the one before.
   */
  function previewFile(ask: (text: string) => Promise<Preview>, then?: () => Promise<void>): Promise<boolean> {
    const text = content.value
    if (text == null) return Promise.resolve(false)
    return step(
      async () => {
        preview.value = await ask(text)
        await then?.()
      },
      () => (preview.value = null),
    )
  }

  return { fileName, content, preview, result, busy, error, readText, step, previewFile }
}
