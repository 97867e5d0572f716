import { computed, ref, toValue, type MaybeRefOrGetter } from 'vue'
import type { EmployeeChoice, Project, TimeEntry } from './timeModel'

/**
 * The time entry a screen has open in its edit dialog, and everything that dialog is given
 * (listeners too): closing it ends the edit, a save ends it and reads the screen's entries again
 * with `reload`. The binding is null while no entry is open.
 */
export function useTimeEntryEditing(
  projects: MaybeRefOrGetter<Project[]>,
  employees: MaybeRefOrGetter<EmployeeChoice[]>,
  reload: () => unknown,
) {
  const editing = ref<TimeEntry | null>(null)

  async function saved(): Promise<void> {
    editing.value = null
    await reload()
  }

  const editDialog = computed(() =>
    editing.value === null
      ? null
      : {
          entry: editing.value,
          projects: toValue(projects),
          employees: toValue(employees),
          onClose: () => (editing.value = null),
          onSaved: saved,
        },
  )

  return { editing, editDialog }
}
