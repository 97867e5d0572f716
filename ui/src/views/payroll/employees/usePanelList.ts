import { onMounted, ref, type Ref } from 'vue'
import { useAction } from '@/composables/useAction'
import { errorText } from '@/lib/invoke'
import { ask, notify } from '@/stores/dialogs'

/**
 * The list of one panel of the employee form: loaded when the panel opens and again after each
 * change it makes. A list that fails to load shows as empty (`onFailure` may log why).
 */
export function usePanelList<T>(fetch: () => Promise<T[] | null>, onFailure?: (e: unknown) => void) {
  const rows = ref([]) as Ref<T[]>
  async function load(): Promise<void> {
    try {
      rows.value = (await fetch()) ?? []
    } catch (e) {
      onFailure?.(e)
      rows.value = []
    }
  }
  onMounted(load)
  return { rows, load }
}

/**
 * The record a panel of the employee form edits in place below its list: opened new or as a copy
 * of a row, closed once saved (the list is read again), and a row's deletion asked first and
 * reported when the core refuses it.
 */
export function usePanelEditor<T>(load: () => Promise<void>) {
  const editing = ref(null) as Ref<T | null>
  const { busy: saving, error, run } = useAction()

  function open(record: T): void {
    error.value = ''
    editing.value = record
  }

  /**
   * Saves the open record; `store` answers false where it stopped short (a question declined).
   * What `problem` finds wrong with the record is shown instead, and nothing is sent.
   */
  async function save(store: (record: T) => Promise<boolean | void>, problem?: (record: T) => string): Promise<void> {
    const record = editing.value
    if (record === null || saving.value) return
    error.value = problem?.(record) ?? ''
    if (error.value) return
    await run(async () => {
      if ((await store(record)) === false) return
      editing.value = null
      await load()
    })
  }

  /** Deletes a saved row (one never saved has no id, and nothing to delete). */
  async function remove(id: number | null | undefined, question: string, drop: (id: number) => Promise<unknown>): Promise<void> {
    if (!id || !(await ask(question))) return
    try {
      await drop(id)
      await load()
    } catch (e) {
      notify(`Failed to delete: ${errorText(e)}`)
    }
  }

  return { editing, saving, error, open, save, remove }
}
