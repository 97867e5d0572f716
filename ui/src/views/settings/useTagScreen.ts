import { onMounted, ref, type Ref } from 'vue'
import { useTypedSearch } from '@/composables/useTypedSearch'
import { errorText } from '@/lib/invoke'

/** The status drop-down's choices: every row, active rows, inactive rows. */
export type StatusChoice = 'all' | 'active' | 'inactive'

export interface TagFilter {
  search?: string
  is_active?: boolean
}

/** The filter the list is loaded with: no search for an empty box, no status for "All". */
export function tagFilter(search: string, status: StatusChoice): TagFilter {
  const filter: TagFilter = {}
  if (search) filter.search = search
  if (status !== 'all') filter.is_active = status === 'active'
  return filter
}

interface TagScreenOptions<Row extends { id: number; name: string }, Form> {
  /** Lists the tags; rejects when they could not be read. */
  load: (filter: TagFilter) => Promise<void>
  blank: () => Form
  fromRow: (row: Row) => Form
  save: (form: Form, editing: boolean) => Promise<unknown>
  remove: (id: number) => Promise<void>
}

/**
 * The state of a settings screen that lists one kind of tag (classes, locations): its search box
 * and status filter, the edit dialog and the delete dialog. A failed save or delete stays in its
 * dialog with the form as typed; a failed list load is shown in place of the list.
 */
export type TagScreen<Row extends { id: number; name: string }, Form> = ReturnType<typeof useTagScreen<Row, Form>>

export function useTagScreen<Row extends { id: number; name: string }, Form>(options: TagScreenOptions<Row, Form>) {
  const search = ref('')
  const status = ref<StatusChoice>('active')
  const list = useTypedSearch(() => options.load(tagFilter(search.value, status.value)))
  const load = list.load

  const dialogOpen = ref(false)
  const editing = ref(false)
  const saving = ref(false)
  const dialogError = ref('')
  const form = ref(options.blank()) as Ref<Form>

  function openNew(): void {
    editing.value = false
    form.value = options.blank()
    dialogError.value = ''
    dialogOpen.value = true
  }

  function openEdit(row: Row): void {
    editing.value = true
    form.value = options.fromRow(row)
    dialogError.value = ''
    dialogOpen.value = true
  }

  function closeDialog(): void {
    if (!saving.value) dialogOpen.value = false
  }

  async function submit(): Promise<void> {
    saving.value = true
    dialogError.value = ''
    try {
      await options.save(form.value, editing.value)
      dialogOpen.value = false
    } catch (e) {
      dialogError.value = errorText(e)
    } finally {
      saving.value = false
    }
  }

  const deleteTarget = ref<Row | null>(null)
  const deleting = ref(false)
  const deleteError = ref('')

  function askDelete(row: Row): void {
    deleteTarget.value = row
    deleteError.value = ''
  }

  function closeDelete(): void {
    if (!deleting.value) deleteTarget.value = null
  }

  async function confirmDelete(): Promise<void> {
    const row = deleteTarget.value
    if (!row) return
    deleting.value = true
    deleteError.value = ''
    try {
      await options.remove(row.id)
      deleteTarget.value = null
    } catch (e) {
      deleteError.value = errorText(e)
    } finally {
      deleting.value = false
    }
  }

  onMounted(load)

  return {
    search,
    status,
    load,
    searchTyped: list.typed,
    listError: list.error,
    dialogOpen,
    editing,
    saving,
    dialogError,
    form,
    openNew,
    openEdit,
    closeDialog,
    submit,
    deleteTarget,
    deleting,
    deleteError,
    askDelete,
    closeDelete,
    confirmDelete,
  }
}
