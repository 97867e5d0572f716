import { ref, type Ref } from 'vue'

/**
 * One `loading` flag and one `error` for every action of a store (inside its setup function):
 * `run` clears the error, does the work and keeps its failure in `error` (as `keep` makes it: the
 * failure itself unless told otherwise), throwing it on too when `rethrow` is set and answering
 * undefined otherwise. `readInto` and `change` are the two actions a record's screens ask most:
 * one record read into the store, and a write followed by a read of what it changed.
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

  /** One record read into `into`; a failure is kept and thrown. */
  const readInto = <T>(into: Ref<T | null>, read: () => Promise<T>): Promise<T> =>
    run(async () => (into.value = await read()), true) as Promise<T>

  /**
   * A write, then the list it changed read again. A failed write is kept and thrown; a failed read
   * after a write that went through is left in `error` (the read's own action keeps it) without
   * failing the write.
   */
  async function change<T>(work: () => Promise<T>, reload: () => Promise<void>): Promise<T> {
    const answer = (await run(work, true)) as T
    await reload()
    return answer
  }

  return { loading, error, run, readInto, change }
}
