import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { invoke } from '@/testing/invokeMock'
import { answerFrom, callsOf } from '@/testing/commandCore'
import { useTimeTrackingStore } from './timeTracking'

beforeEach(() => {
  setActivePinia(createPinia())
  invoke.mockReset()
})

describe('the time-tracking store', () => {
  it('keeps the last lists when a load fails and passes other failures on', async () => {
    let fail = false
    answerFrom(invoke, {
      get_projects: () => {
        if (fail) throw 'Database error: locked'
        return [{ id: 1, name: 'A', status: 'active' }, { id: 2, name: 'B', status: 'completed' }]
      },
      get_project: () => {
        throw 'Not found: Project 9 not found'
      },
    })
    const store = useTimeTrackingStore()
    await store.fetchProjects()
    expect(store.activeProjects.map((p) => p.name)).toEqual(['A'])
    fail = true
    await store.fetchProjects()
    expect(store.projects).toHaveLength(2)
    await expect(store.fetchProject(9)).rejects.toBe('Not found: Project 9 not found')
    expect(store.loading).toBe(false)
  })

  it('reloads the timers and then the latest entries after a stop', async () => {
    const calls = answerFrom(invoke, {
      stop_timer: () => ({ id: 4 }),
      get_active_timers: () => [],
      get_time_entries: () => [{ id: 4 }],
    })
    const store = useTimeTrackingStore()
    await store.stopTimer(3)
    expect(calls.map((c) => c.name)).toEqual(['stop_timer', 'get_active_timers', 'get_time_entries'])
    expect(callsOf(calls, 'get_time_entries')).toEqual([{ filter: { per_page: 10 } }])
    expect(store.timeEntries).toEqual([{ id: 4 }])
  })
})
