import { computed, ref } from 'vue'

/**
 * Errors appear only after the user has tried to submit once, and then follow the form live as
 * it is corrected.
 */
export function useFormValidation(errors: () => string[]) {
  const attemptedSubmit = ref(false)
  const validationErrors = computed<string[]>(() => (attemptedSubmit.value ? errors() : []))

  function validateOnSubmit(): boolean {
    attemptedSubmit.value = true
    return errors().length === 0
  }

  function reset(): void {
    attemptedSubmit.value = false
  }

  return { attemptedSubmit, validationErrors, validateOnSubmit, reset }
}
