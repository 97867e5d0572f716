import { computed, ref, type Ref } from 'vue'
import { defineStore } from 'pinia'
import { errorText, invokeCommand, type ArgsOf, type VersionArgument } from '@/lib/invoke'
import type { EmployeeChoice, TimeEntryFilter } from '@/types/time'
import { storedRow, storedRows, type Stored } from '@/lib/rows'

import type { ActiveTimer, Project, ProjectEmployee, TimeEntry } from '@/generated/commands'
/** The latest entries the timer screen shows. */
export const RECENT_ENTRIES_FILTER: TimeEntryFilter = { per_page: 10 }

/** What the new-timer form holds; the store turns it into the core's timer record. */
export interface TimerForm {
  project_id: number | null
  employee_id: number | null
  description: string
  is_billable: boolean
}

/**
 * The time-tracking screens' way to the core: projects and the one being looked at, its staff,
 * the latest time entries and the running timers. One `loading` flag covers every call. The
 * three list loads keep the previous list when a call fails (the projects stay on offer as
 * choices), and the timers' and the entries' loads say why in `timersError` and `entriesError`,
 * so a screen showing those lists can show the failure in their place; every other call passes
 * its failure on to the screen.
 */
export const useTimeTrackingStore = defineStore('timeTracking', () => {
  const projects = ref<Project[]>([])
  const currentProject = ref<Project | null>(null)
  const projectEmployees = ref<ProjectEmployee[]>([])
  const timeEntries = ref<Stored<TimeEntry>[]>([])
  const activeTimers = ref<Stored<ActiveTimer>[]>([])
  const running = ref(0)
  const loading = computed(() => running.value > 0)
  const activeProjects = computed(() => projects.value.filter((p) => p.status === 'active'))

  async function call<T>(work: () => Promise<T>): Promise<T> {
    running.value++
    try {
      return await work()
    } finally {
      running.value--
    }
  }
  const timersError = ref('')
  const entriesError = ref('')

  async function keepOnFailure(load: () => Promise<void>, failure?: Ref<string>): Promise<void> {
    try {
      await load()
      if (failure) failure.value = ''
    } catch (e) {
      if (failure) failure.value = errorText(e) || 'The list could not be read.'
    }
  }

  const fetchProjects = (filter: ArgsOf<'get_projects'>['filter'] = {}) =>
    keepOnFailure(async () => {
      projects.value = (await call(() => invokeCommand('get_projects', { filter }))) ?? []
    })
  async function fetchProject(id: number): Promise<Project> {
    const project = await call(() => invokeCommand('get_project', { id }))
    currentProject.value = project
    return project
  }
  async function createProject(project: Project): Promise<Project> {
    const stored = await call(() => invokeCommand('create_project', { project }))
    await fetchProjects({})
    return stored
  }
  async function updateProject(project: Project, extra?: VersionArgument): Promise<Project> {
    const stored = await call(() => invokeCommand('update_project', { project, ...extra }))
    await fetchProjects({})
    return stored
  }
  async function deleteProject(id: number): Promise<void> {
    await call(() => invokeCommand('delete_project', { id }))
    await fetchProjects()
  }

  async function fetchProjectEmployees(projectId: number): Promise<void> {
    projectEmployees.value = (await call(() => invokeCommand('get_project_employees', { projectId }))) ?? []
  }
  async function assignEmployee(assignment: ArgsOf<'assign_employee_to_project'>['assignment']): Promise<void> {
    await call(() => invokeCommand('assign_employee_to_project', { assignment }))
    await fetchProjectEmployees(assignment.project_id)
  }
  async function unassignEmployee(projectId: number, employeeId: number): Promise<void> {
    await call(() => invokeCommand('unassign_employee_from_project', { projectId, employeeId }))
    await fetchProjectEmployees(projectId)
  }

  const fetchTimeEntries = (filter: TimeEntryFilter = RECENT_ENTRIES_FILTER) =>
    keepOnFailure(async () => {
      timeEntries.value = storedRows(await call(() => invokeCommand('get_time_entries', { filter })))
    }, entriesError)
  const fetchActiveTimers = (employeeId?: number | null) =>
    keepOnFailure(async () => {
      activeTimers.value = storedRows(await call(() => invokeCommand('get_active_timers', { employeeId: employeeId ?? null })))
    }, timersError)

  async function startTimer(form: TimerForm): Promise<number> {
    const timer: ArgsOf<'start_timer'>['timer'] = {
      description: form.description ?? '',
      status: 'running',
      started_at: new Date().toISOString(),
      total_paused_seconds: 0,
      is_billable: form.is_billable ?? true,
    }
    if (form.project_id != null) timer.project_id = form.project_id
    if (form.employee_id != null) timer.employee_id = form.employee_id
    const id = await call(() => invokeCommand('start_timer', { timer }))
    await fetchActiveTimers()
    return id
  }
  async function timerStep(name: 'pause_timer' | 'resume_timer' | 'discard_timer', timerId: number): Promise<void> {
    await call(() => invokeCommand(name, { timerId }))
    await fetchActiveTimers()
  }
  async function stopTimer(timerId: number): Promise<TimeEntry> {
    const entry = storedRow(await call(() => invokeCommand('stop_timer', { timerId })))
    await fetchActiveTimers()
    await fetchTimeEntries()
    return entry
  }

  // Reads the screens make beside the store's lists.
  const activeEmployees = async (): Promise<EmployeeChoice[]> =>
    (await invokeCommand('get_employees', { filter: { is_active: true } })) ?? []
  const customers = async (): Promise<{ id: number; display_name: string }[]> =>
    (await invokeCommand('get_customers', { filter: {} })) ?? []
  const projectEntries = async (projectId: number): Promise<Stored<TimeEntry>[]> =>
    storedRows(await invokeCommand('get_time_entries', { filter: { project_id: projectId } }))
  const profitability = (projectId: number) =>
    invokeCommand('get_project_profitability', { projectId })
  const updateTimeEntry = (entry: TimeEntry) => invokeCommand('update_time_entry', { entry })
  const entryPage = async (filter: TimeEntryFilter): Promise<Stored<TimeEntry>[]> =>
    storedRows(await invokeCommand('get_time_entries', { filter }))
  const entryTotals = (filter: TimeEntryFilter) => invokeCommand('get_time_entry_totals', { filter })
  const allProjects = async (): Promise<Project[]> =>
    (await invokeCommand('get_projects', { filter: {} })) ?? []
  const deleteTimeEntry = (id: number) => invokeCommand('delete_time_entry', { id })

  return {
    projects,
    currentProject,
    projectEmployees,
    timeEntries,
    activeTimers,
    timersError,
    entriesError,
    loading,
    activeProjects,
    fetchProjects,
    fetchProject,
    createProject,
    updateProject,
    deleteProject,
    fetchProjectEmployees,
    assignEmployee,
    unassignEmployee,
    fetchTimeEntries,
    fetchActiveTimers,
    startTimer,
    pauseTimer: (id: number) => timerStep('pause_timer', id),
    resumeTimer: (id: number) => timerStep('resume_timer', id),
    discardTimer: (id: number) => timerStep('discard_timer', id),
    stopTimer,
    activeEmployees,
    customers,
    projectEntries,
    profitability,
    updateTimeEntry,
    entryPage,
    entryTotals,
    allProjects,
    deleteTimeEntry,
  }
})

