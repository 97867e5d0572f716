import { ref, type Ref } from 'vue'
import { ask, notify } from '@/stores/dialogs'

/**
 * The add, edit and delete of a record kept in a list screen's dialog: `dialog` holds the form
 * while it is open (`editing` the record it edits, or null for a new one). A save sends the form
 * as `toRecord` makes it (null: not ready, nothing is sent), closes the dialog and reads the list
 * again; a delete asks first. A refusal is told in words made from the record's `noun` (a screen
 * that knows why a delete fails says so through `deleteFailed`) and leaves the dialog open; the
 * dialog's title names it too. The record sent (`S`) is the form the core takes, which leaves out
 * what only a stored row has.
 */
export function useRecordDialog<R extends { id?: number | null }, F, S = R>(options: {
  blank: () => F
  toForm: (record: R) => F
  toRecord: (form: F) => S | null
  /** The commands that write the record, and the list's read, done again after each. */
  send: { create: (record: S) => Promise<unknown>; update: (record: S) => Promise<unknown>; remove: (id: number) => Promise<unknown> }
  reload: () => Promise<void>
  /** The record as the dialog's title names it ("Mileage Rate"); the messages name it in lower case. */
  noun: string
  deleteFailed?: string
}) {
  const noun = options.noun.toLowerCase()
  const words = {
    saveFailed: `Failed to save ${noun}. Please try again.`,
    deleteAsk: `Delete this ${noun}? This cannot be undone.`,
    deleteFailed: options.deleteFailed ?? `Failed to delete ${noun}. Please try again.`,
  }
  const editing = ref(null) as Ref<R | null>
  const dialog = ref(null) as Ref<F | null>
  const saving = ref(false)

  function openAdd(): void {
    editing.value = null
    dialog.value = options.blank()
  }
  function openEdit(record: R): void {
    editing.value = record
    dialog.value = options.toForm(record)
  }
  function close(): void {
    dialog.value = null
    editing.value = null
  }

  async function save(): Promise<void> {
    const record = dialog.value === null ? null : options.toRecord(dialog.value)
    if (!record) return
    saving.value = true
    try {
      if (editing.value) await options.send.update(record)
      else await options.send.create(record)
      close()
      await options.reload()
    } catch (e) {
      console.error(e)
      notify(words.saveFailed)
    } finally {
      saving.value = false
    }
  }

  async function remove(record: R): Promise<void> {
    if (!(await ask(words.deleteAsk))) return
    try {
      await options.send.remove(record.id as number)
      await options.reload()
    } catch (e) {
      console.error(e)
      notify(words.deleteFailed)
    }
  }

  return { noun: options.noun, editing, dialog, saving, openAdd, openEdit, close, save, remove }
}

export type RecordDialog<R extends { id?: number | null }, F> = ReturnType<typeof useRecordDialog<R, F>>
