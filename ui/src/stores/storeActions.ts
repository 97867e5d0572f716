import { ref, type Ref } from 'vue'

/**
 * One `loading` flag and one `error` for every action of a store (inside its setup function):
 * `run` clears the error, does the work and keeps its failure in `error` (as `keep` makes it: the
 * failure itself unless told otherwise), throwing it on too when `rethrow` is set and answering
 * undefined otherwise.
 */
export function storeActions<E = unknown>(keep: (failure: unknown) => E = (failure) => failure as E) {
  const loading = ref(false)
  const error = ref(null) as Ref<E | null>

  async function run<T>(work: () => Promise<T>, rethrow: boolean): Promise<T | undefined> {
    loading.value = true
    error.value = null
    try {
      return await work()
    } catch (e) {
      error.value = keep(e)
      if (rethrow) throw e
      return undefined
    } finally {
      loading.value = false
    }
  }

  return { loading, error, run }
}
