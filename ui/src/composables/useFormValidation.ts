import { computed, ref } from 'vue'
import { errorRevealer } from '@/lib/revealError'

/**
 * Errors appear only after the user has tried to submit once, and then follow the form live as
 * it is corrected. A refused submit brings the form's first error into view with the focus on it.
 */
export function useFormValidation(errors: () => string[]) {
  const attemptedSubmit = ref(false)
  const revealRefusal = errorRevealer()
  const validationErrors = computed<string[]>(() => (attemptedSubmit.value ? errors() : []))

  function validateOnSubmit(): boolean {
    attemptedSubmit.value = true
    if (errors().length === 0) return true
    revealRefusal()
    return false
  }

  function reset(): void {
    attemptedSubmit.value = false
  }

  return { attemptedSubmit, validationErrors, validateOnSubmit, reset }
}
