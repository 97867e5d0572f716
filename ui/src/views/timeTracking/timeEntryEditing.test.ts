import { describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { useTimeEntryEditing } from './timeEntryEditing'
import type { EmployeeChoice, Project, TimeEntry } from './timeModel'

describe('the time entry a screen has open for editing', () => {
  it('binds the dialog to the open entry and the current choices, and a save ends the edit before reading again', async () => {
    const projects = ref<Project[]>([])
    const employees: EmployeeChoice[] = []
    const reload = vi.fn(() => expect(editing.value).toBeNull())
    const { editing, editDialog } = useTimeEntryEditing(projects, () => employees, reload)
    expect(editDialog.value).toBeNull()
    const entry = { id: 3 } as TimeEntry
    editing.value = entry
    projects.value = [{ id: 1, name: 'Roof' } as Project]
    expect(editDialog.value).toMatchObject({ entry, projects: projects.value, employees })
    await editDialog.value?.onSaved()
    expect([editing.value, reload.mock.calls.length]).toEqual([null, 1])
  })

  it('closing the dialog ends the edit without reading again', () => {
    const reload = vi.fn()
    const { editing, editDialog } = useTimeEntryEditing([], [], reload)
    editing.value = { id: 3 } as TimeEntry
    editDialog.value?.onClose()
    expect([editDialog.value, reload.mock.calls.length]).toEqual([null, 0])
  })
})
