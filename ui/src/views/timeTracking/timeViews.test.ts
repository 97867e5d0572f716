import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import TimerView from './TimerView.vue'
import TimeEntryListView from './TimeEntryListView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import type { ActiveTimer, TimeEntry } from './timeModel'
import { q } from '@/testing/byTestid'

setUpViewTests({ now: new Date('2025-03-04T10:00:00Z') })

function entry(id: number, over: Partial<TimeEntry> = {}): TimeEntry {
  return {
    id, project_id: 5, customer_id: 9, employee_id: null, entry_date: '2025-03-04', start_time: null, end_time: null,
    duration_minutes: 50, description: null, is_billable: true, is_billed: false, hourly_rate: 100, invoice_id: null,
    invoice_line_item_id: null, project_name: 'Site', customer_name: null, employee_name: null, created_at: null,
    updated_at: null, ...over,
  }
}

const routes = [
  { path: '/time-tracking', name: 'time-tracking', component: TimerView },
  { path: '/time-tracking/entries', name: 'time-entries', component: TimeEntryListView },
  { path: '/invoices/new', name: 'invoice-new', component: stand('invoice form') },
]

describe('the time entry list', () => {
  const all = Array.from({ length: 250 }, (_, i) => entry(i + 1))
  function core(overrides: Record<string, Handler> = {}): Call[] {
    return answerFrom(invoke, {
      get_time_entries: (a) => all.slice(0, ((a.filter as { per_page?: number }).per_page ?? 1000)),
      get_time_entry_totals: () => ({ count: 250, total_minutes: 12500, total_amount: 20833.33 }),
      get_projects: () => [],
      get_employees: () => [],
      ...overrides,
    })
  }

  it('pages by a hundred with totals over every match and drops the button once all are shown', async () => {
    const calls = core()
    const { wrapper: w } = await mountView('/time-tracking/entries', routes)
    expect(callsOf(calls, 'get_time_entries')).toEqual([{ filter: { per_page: 100 } }])
    expect(callsOf(calls, 'get_time_entry_totals')).toEqual([{ filter: {} }])
    expect(q(w, 'tl-row')).toHaveLength(100)
    expect(q(w, 'tl-count')[0].text()).toBe('Showing 100 of 250 entries')
    expect(q(w, 'tl-total-time')[0].text()).toBe('208h 20m')
    await w.find('[data-testid="tl-more"]').trigger('click')
    await flushPromises()
    await w.find('[data-testid="tl-more"]').trigger('click')
    await flushPromises()
    expect(q(w, 'tl-row')).toHaveLength(250)
    expect(q(w, 'tl-count')[0].text()).toBe('250 entries')
    expect(q(w, 'tl-more')).toHaveLength(0)
  })

  it('builds the billing filter and sends no bound for an emptied field', async () => {
    const calls = core()
    const { wrapper: w } = await mountView('/time-tracking/entries', routes)
    await w.find('[data-testid="tl-billing"]').setValue('unbilled')
    await w.find('[data-testid="tl-apply"]').trigger('submit')
    await flushPromises()
    await w.find('[data-testid="tl-billing"]').setValue('billed')
    await w.find('[data-testid="tl-apply"]').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'get_time_entry_totals').slice(1)).toEqual([
      { filter: { is_billed: false, is_billable: true } },
      { filter: { is_billed: true } },
    ])
  })

  it('invoices the selected unbilled entries with no customer when they belong to two', async () => {
    const shown = [entry(1, { customer_id: 9 }), entry(2, { customer_id: 8 }), entry(3, { is_billed: true })]
    core({ get_time_entries: () => shown, get_time_entry_totals: () => ({ count: 3, total_minutes: 150, total_amount: 250 }) })
    const { wrapper: w, router } = await mountView('/time-tracking/entries', routes)
    await w.find('[data-testid="tl-select-all"]').trigger('change')
    expect(q(w, 'tl-invoice-selected')[0].text()).toBe('Create Invoice (2)')
    await w.find('[data-testid="tl-invoice-selected"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.name).toBe('invoice-new')
    const handed = JSON.parse(sessionStorage.getItem('timeEntryInvoiceData')!)
    expect(handed.customer_id).toBeUndefined()
    expect(handed.time_entry_ids).toEqual([1, 2])
    expect(handed.line_items[0]).toMatchObject({ quantity: 0.83, line_total: 83.33, description: 'Site — (50m)' })
  })

  it.each<[string, Partial<TimeEntry>[], number | undefined]>([
    ['entries of one project carry it', [{ project_id: 5 }, { project_id: 5 }], 5],
    ['entries of two projects carry none', [{ project_id: 5 }, { project_id: 6 }], undefined],
    ['an entry without a project beside a project\'s carries none', [{ project_id: 5 }, { project_id: null }], undefined],
    ['entries without a project carry none', [{ project_id: null }, { project_id: null }], undefined],
  ])('invoicing the selected entries: %s', async (_, fields, project) => {
    const shown = fields.map((f, i) => entry(i + 1, f))
    core({ get_time_entries: () => shown, get_time_entry_totals: () => ({ count: 2, total_minutes: 100, total_amount: 166.67 }) })
    const { wrapper: w } = await mountView('/time-tracking/entries', routes)
    await w.find('[data-testid="tl-select-all"]').trigger('change')
    await w.find('[data-testid="tl-invoice-selected"]').trigger('click')
    await flushPromises()
    const handed = JSON.parse(sessionStorage.getItem('timeEntryInvoiceData')!)
    expect(handed).toMatchObject({ customer_id: 9, time_entry_ids: [1, 2] })
    expect(handed.project_id).toBe(project)
  })
})

describe('the timer screen', () => {
  const timers: ActiveTimer[] = [
    {
      id: 1, project_id: 5, employee_id: null, description: null, status: 'running', started_at: '2025-03-04 09:00:00',
      paused_at: null, total_paused_seconds: 300, is_billable: true, created_at: null, project_name: 'Site',
      employee_name: null, elapsed_seconds: 3300,
    },
  ]
  function core(overrides: Record<string, Handler> = {}): Call[] {
    return answerFrom(invoke, {
      get_projects: () => [
        { id: 5, name: 'Site', status: 'active' },
        { id: 7, name: 'Old', status: 'completed' },
      ],
      get_active_timers: () => timers,
      get_time_entries: () => [entry(21)],
      get_employees: () => [{ id: 2, full_name: 'Ann Lee' }],
      start_timer: () => 2,
      ...overrides,
    })
  }

  it('runs a timer from its UTC start less its pauses and offers only active projects', async () => {
    const calls = core()
    const { wrapper: w } = await mountView('/time-tracking', routes)
    expect(callsOf(calls, 'get_time_entries')).toEqual([{ filter: { per_page: 10 } }])
    expect(q(w, 'tm-elapsed')[0].text()).toBe('00:55:00')
    expect(w.findAll('[data-testid="tm-project"] option').map((o) => o.text())).toEqual(['No project', 'Site'])
  })

  it('starts a timer for the project in the route and empties only the description', async () => {
    const calls = core()
    const { wrapper: w } = await mountView('/time-tracking?project=7', routes)
    await w.find('[data-testid="tm-description"]').setValue('Design')
    await w.find('[data-testid="timer-start-box"]').trigger('submit')
    await flushPromises()
    const [sent] = callsOf(calls, 'start_timer') as { timer: Record<string, unknown> }[]
    expect(sent.timer).toMatchObject({ project_id: 7, description: 'Design', status: 'running', is_billable: true, total_paused_seconds: 0 })
    expect(sent.timer.started_at).toBe('2025-03-04T10:00:00.000Z')
    expect('employee_id' in sent.timer).toBe(false)
    expect((w.find('[data-testid="tm-description"]').element as HTMLInputElement).value).toBe('')
    expect(callsOf(calls, 'get_active_timers')).toHaveLength(2)
  })

  it('a stop whose lists cannot be read again shows why in place of the timers and entries read before', async () => {
    let fail = false
    const failing = (rows: unknown) => () => (fail ? Promise.reject('Database error: locked') : rows)
    core({ stop_timer: () => entry(22), get_active_timers: failing(timers), get_time_entries: failing([entry(21)]) })
    const { wrapper: w } = await mountView('/time-tracking', routes)
    expect(q(w, 'tm-row')).toHaveLength(1)
    expect(q(w, 'tm-entry-row')).toHaveLength(1)
    fail = true
    await q(w, 'tm-stop')[0].trigger('click')
    await flushPromises()
    expect(q(w, 'tm-error')[0].text()).toBe('Database error: locked')
    expect(q(w, 'tm-entries-error')[0].text()).toBe('Database error: locked')
    expect(q(w, 'tm-row')).toHaveLength(0)
    expect(q(w, 'tm-entry-row')).toHaveLength(0)
    fail = false
    await w.find('[data-testid="timer-start-box"]').trigger('submit')
    await flushPromises()
    expect(q(w, 'tm-error')).toHaveLength(0)
    expect(q(w, 'tm-row')).toHaveLength(1)
  })

  it('invoices one entry from the rounded quantity', async () => {
    core()
    const { wrapper: w } = await mountView('/time-tracking', routes)
    await w.find('[data-testid="tm-invoice"]').trigger('click')
    await flushPromises()
    const handed = JSON.parse(sessionStorage.getItem('timeEntryInvoiceData')!)
    expect(handed).toMatchObject({ customer_id: 9, project_id: 5, time_entry_ids: [21] })
    expect(handed.line_items[0]).toMatchObject({ quantity: 0.83, line_total: 83 })
  })
})

describe('the timer screen follows the project in its address', () => {
  it.each([
    ['another project', '/time-tracking?project=7', 7],
    ['no project', '/time-tracking', null],
    ['a project that is no number', '/time-tracking?project=x', null],
  ])('a later link naming %s sets the new timer\'s project to match', async (_, later, project) => {
    const calls = answerFrom(invoke, {
      get_projects: () => [{ id: 5, name: 'Site', status: 'active' }, { id: 7, name: 'Yard', status: 'active' }],
      get_active_timers: () => [],
      get_time_entries: () => [],
      get_employees: () => [],
      start_timer: () => 2,
    })
    const { wrapper: w, router } = await mountView('/time-tracking?project=5', routes)
    await router.push(later)
    await flushPromises()
    await w.find('[data-testid="timer-start-box"]').trigger('submit')
    await flushPromises()
    const [sent] = callsOf(calls, 'start_timer') as { timer: Record<string, unknown> }[]
    expect(sent.timer.project_id ?? null).toBe(project)
  })
})
