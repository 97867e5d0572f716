import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { Router } from 'vue-router'
import ProjectListView from './ProjectListView.vue'
import ProjectFormView from './ProjectFormView.vue'
import ProjectDetailView from './ProjectDetailView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import type { Project, TimeEntry } from './timeModel'
import { q } from '@/testing/byTestid'

setUpViewTests()

function project(over: Partial<Project>): Project {
  return {
    id: 1, customer_id: null, name: 'P', description: null, status: 'active', budget_hours: null, budget_amount: null,
    hourly_rate: null, start_date: null, end_date: null, is_billable: true, customer_name: null, total_hours: null,
    total_amount: null, created_at: null, updated_at: null, row_version: 1, ...over,
  }
}
function entry(over: Partial<TimeEntry>): TimeEntry {
  return {
    id: 1, project_id: 5, customer_id: 9, employee_id: null, entry_date: '2025-03-04', start_time: null, end_time: null,
    duration_minutes: 60, description: null, is_billable: true, is_billed: false, hourly_rate: null, invoice_id: null,
    invoice_line_item_id: null, project_name: 'Site', customer_name: null, employee_name: null, created_at: null,
    updated_at: null, ...over,
  }
}

const routes = [
  { path: '/projects', name: 'projects', component: ProjectListView },
  { path: '/projects/new', name: 'project-new', component: ProjectFormView },
  { path: '/projects/:id', name: 'project-detail', component: ProjectDetailView },
  { path: '/projects/:id/edit', name: 'project-edit', component: ProjectFormView },
  { path: '/time-tracking', name: 'time-tracking', component: stand('timer') },
  { path: '/invoices/new', name: 'invoice-new', component: stand('invoice form') },
]

describe('the project list', () => {
  const list = [
    project({ id: 1, name: 'Web site', customer_name: 'Acme Ltd', budget_hours: 40, hourly_rate: 80 }),
    project({ id: 2, name: 'Audit', status: 'on_hold', description: 'Yearly', total_hours: 12.5, total_amount: 500 }),
  ]

  it('shows each project with its figures and filters the loaded list without asking the core', async () => {
    const calls = answerFrom(invoke, { get_projects: () => list })
    const { wrapper: w } = await mountView('/projects', routes)
    expect(callsOf(calls, 'get_projects')).toEqual([{ filter: {} }])
    const cells = q(w, 'project-row').map((r) => r.findAll('td').map((td) => td.text()))
    expect(cells[0]).toEqual(['Web site', 'Acme Ltd', 'Active', '0h / 40', '$0.00', '$80.00/hr'])
    expect(cells[1]).toEqual(['AuditYearly', '—', 'On Hold', '12.5h', '$500.00', '—'])

    await w.find('[data-testid="project-search"]').setValue('ACME')
    expect(q(w, 'project-row')).toHaveLength(1)
    await w.find('[data-testid="project-search"]').setValue('')
    await w.find('[data-testid="project-status"]').setValue('cancelled')
    expect(q(w, 'project-empty')[0].text()).toContain('No projects found.')
    expect(calls).toHaveLength(1)
  })
})

describe('the project form', () => {
  it('asks for a name only after the first save and sends the whole record', async () => {
    const calls = answerFrom(invoke, {
      get_customers: () => [{ id: 9, display_name: 'Acme' }],
      create_project: (a) => ({ ...(a.project as object), id: 3 }),
      get_projects: () => [],
    })
    const { wrapper: w, router } = await mountView('/projects/new', routes)
    expect(w.text()).not.toContain('Project name is required')
    await w.find('form').trigger('submit')
    expect(w.text()).toContain('Project name is required')
    expect(callsOf(calls, 'create_project')).toHaveLength(0)

    await w.find('[data-testid="pf-name"]').setValue('  Site ')
    expect(w.text()).not.toContain('Project name is required')
    await w.find('[data-testid="pf-customer"]').setValue('9')
    await w.find('form').trigger('submit')
    await flushPromises()
    const [sent] = callsOf(calls, 'create_project')
    expect(sent.project).toMatchObject({
      name: '  Site ', customer_id: 9, status: 'active', is_billable: true, hourly_rate: null, budget_hours: null,
    })
    expect(router.currentRoute.value.path).toBe('/projects')
  })

  it('deletes from the edit form after the question and reports a refusal in a notice', async () => {
    answerFrom(invoke, {
      get_customers: () => [],
      get_project: () => project({ id: 4, name: 'Old' }),
      delete_project: () => {
        throw 'Validation error: Cannot delete project with existing time, mileage, payroll, or bill history. Deactivate it instead.'
      },
    })
    const { wrapper: w } = await mountView('/projects/4/edit', routes)
    expect((w.find('[data-testid="pf-name"]').element as HTMLInputElement).value).toBe('Old')
    await w.find('[data-testid="pf-delete"]').trigger('click')
    expect(dialogQueue[0].message).toBe('Are you sure you want to delete this project?')
    settleCurrentDialog(true)
    await flushPromises()
    expect(String(dialogQueue[0].message)).toContain('Cannot delete project')
  })
})

describe('the project detail', () => {
  const entries = [
    entry({ id: 11, duration_minutes: 50, hourly_rate: 100, description: 'Design' }),
    entry({ id: 12, duration_minutes: 30, hourly_rate: null }),
    entry({ id: 13, duration_minutes: 60, hourly_rate: 100, is_billed: true }),
  ]
  function core(p: Project, overrides: Record<string, Handler> = {}): Call[] {
    return answerFrom(invoke, {
      get_project: () => p,
      get_project_employees: () => [
        { id: 1, project_id: 5, employee_id: 2, hourly_rate: 0, is_active: true, employee_name: 'Ann Lee' },
      ],
      get_time_entries: () => entries,
      get_employees: () => [
        { id: 2, full_name: 'Ann Lee' },
        { id: 3, full_name: 'Bob Roe' },
      ],
      get_project_profitability: () => ({ income: 1000, costs: 1200, profit: -200, unbilled_time: 300, invoice_count: 1, bill_count: 3 }),
      assign_employee_to_project: () => 7,
      ...overrides,
    })
  }

  it('hands the unbilled time to the invoice form with the customer and the ids', async () => {
    const calls = core(project({ id: 5, name: 'Site', customer_id: 9, budget_hours: 40, total_hours: 50 }))
    const { wrapper: w, router } = await mountView('/projects/5', routes)
    expect(calls.map((c) => c.name)).toEqual([
      'get_project', 'get_project_employees', 'get_time_entries', 'get_employees', 'get_project_profitability',
    ])
    expect(callsOf(calls, 'get_time_entries')).toEqual([{ filter: { project_id: 5 } }])
    expect(q(w, 'pd-unbilled')[0].text()).toContain('2 entries (1.3h)')
    expect(q(w, 'pd-budget-bar')[0].find('span').attributes('style')).toContain('width: 100%')
    expect(q(w, 'pd-profitability')[0].text()).toContain('1 invoice · 3 bills')
    expect(q(w, 'pd-staff-row')[0].text()).not.toContain('/hr')

    await w.find('[data-testid="pd-invoice"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.name).toBe('invoice-new')
    const handed = JSON.parse(sessionStorage.getItem('timeEntryInvoiceData')!)
    expect(handed.customer_id).toBe(9)
    expect(handed.project_id).toBe(5)
    expect(handed.time_entry_ids).toEqual([11, 12])
    expect(handed.line_items[0]).toMatchObject({ quantity: 0.83, unit_price: 100, line_total: 83.33 })
    expect(handed.line_items[1]).toMatchObject({ unit_price: 0, line_total: 0 })
  })

  it('offers no invoice without a customer and no timer for a project on hold', async () => {
    core(project({ id: 5, name: 'Site', status: 'on_hold' }))
    const { wrapper: w } = await mountView('/projects/5', routes)
    expect(q(w, 'pd-invoice')).toHaveLength(0)
    expect(q(w, 'pd-start-timer')).toHaveLength(0)
    expect(q(w, 'pd-unbilled')).toHaveLength(1)
  })

  it('offers only employees not on the staff and sends an empty rate as none', async () => {
    const calls = core(project({ id: 5, name: 'Site' }))
    const { wrapper: w } = await mountView('/projects/5', routes)
    await w.find('[data-testid="pd-add-employee"]').trigger('click')
    const options = w.findAll('[data-testid="pd-employee"] option').map((o) => o.text())
    expect(options).toEqual(['Select employee...', 'Bob Roe'])
    expect(w.find('[data-testid="pd-assign"]').attributes('disabled')).toBeDefined()
    await w.find('[data-testid="pd-employee"]').setValue('3')
    await w.find('[data-testid="pd-assign"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'assign_employee_to_project')).toEqual([
      { assignment: { project_id: 5, employee_id: 3, hourly_rate: null, is_active: true } },
    ])
    expect(callsOf(calls, 'get_project_employees')).toHaveLength(2)
  })
})
