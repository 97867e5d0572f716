import { computed, ref } from 'vue'
import { errorText } from '@/lib/invoke'
import { useFormValidation } from '@/composables/useFormValidation'

/**
 * One password form: the page's own check, the core's rejection and the busy mark, with a single
 * message shown at a time. The page's check shows from the first try on and follows the fields
 * as they are corrected; the core's rejection stays until the form is sent again.
 */
export function usePasswordForm(check: () => string | null = () => null) {
  const validation = useFormValidation(() => {
    const message = check()
    return message === null ? [] : [message]
  })
  const failure = ref<string | null>(null)
  const busy = ref(false)

  const error = computed<string | null>(() => validation.validationErrors.value[0] ?? failure.value)

  /**
   * Checks the fields and, when they pass, runs `send`. Answers true when it went through; a
   * rejection is kept as the form's message. A second submit while one runs does nothing.
   */
  async function submit(send: () => Promise<unknown>): Promise<boolean> {
    if (busy.value) return false
    failure.value = null
    if (!validation.validateOnSubmit()) return false
    busy.value = true
    try {
      await send()
      validation.reset()
      return true
    } catch (e) {
      failure.value = errorText(e)
      return false
    } finally {
      busy.value = false
    }
  }

  /** Forgets every message, as a freshly opened form. */
  function reset(): void {
    failure.value = null
    validation.reset()
  }

  return { error, busy, submit, reset }
}
