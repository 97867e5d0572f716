import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import EmployeeListView from './EmployeeListView.vue'
import EmployeeFormView from './EmployeeFormView.vue'
import { fill, one } from '@/testing/byTestid'


setUpViewTests({ now: new Date(2026, 2, 5, 10, 0) })

const all = (w: VueWrapper, id: string) => w.findAll(`[data-testid="${id}"]`)

const routes = [
  { path: '/payroll/employees', component: EmployeeListView },
  { path: '/payroll/employees/new', name: 'employee-new', component: EmployeeFormView },
  { path: '/payroll/employees/:id/edit', name: 'employee-edit', component: EmployeeFormView },
  { path: '/payroll/pay-runs/:id/edit', component: stand('pay run') },
  { path: '/vendors/:id', component: stand('vendor') },
]

let router: Router
async function open(path: string): Promise<VueWrapper> {
  const view = await mountView(path, routes, { from: '/payroll/employees' })
  router = view.router
  return view.wrapper
}

const stored = {
  id: 7,
  first_name: 'Dana',
  last_name: 'Reyes',
  state: 'OH',
  work_state: null,
  hire_date: '2024-02-01',
  pay_type: 'hourly',
  pay_rate: 25,
  pay_frequency: 'biweekly',
  bank_account_type: '',
  bank_account_last_four: '6789',
  state_filing_status: 'head_of_household',
  is_active: true,
  termination_date: null,
  pto_balance: 10,
  sick_balance: 4,
}

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_employees: () => [],
    get_accounts: () => [
      { id: 1, account_number: '6000', name: 'Wages', account_type_id: 15, category: 'expense', is_active: true },
      { id: 2, account_number: '1000', name: 'Cash', account_type_id: 1, category: 'asset', is_active: true },
    ],
    get_local_tax_definitions: () => [
      { id: 11, name: 'Columbus', jurisdiction: 'City', default_rate: 0.025 },
      { id: 12, name: 'School District', jurisdiction: null, default_rate: 0.01 },
    ],
    get_classes: () => [],
    get_state_certificate: ({ state }) => ({
      state,
      form: 'IT 4',
      has_income_tax: true,
      uses_federal_w4: false,
      filing_statuses: [{ value: 'single', label: 'Single' }, { value: 'married_filing_jointly', label: 'Married' }],
      fields: [{ field: 'allowances', label: 'Exemptions', help: 'Line 4 of the IT 4' }],
      rate_tables: [],
      elected_rates: [],
      notes: ['Ohio school district tax is separate.'],
    }),
    create_employee: () => 8,
    update_employee: () => null,
    get_employee: () => ({ ...stored }),
    get_workers_comp_classes: () => [],
    get_employee_workers_comp_class: () => null,
    get_employee_local_taxes: () => [],
    get_prior_payroll: () => [],
    get_garnishments: () => [],
    get_pto_ledger: () => [],
    ...overrides,
  })
}

describe('the employee list', () => {
  it('heads the list with its figures and filters the rows on the page', async () => {
    core({
      get_employees: () => [
        { id: 1, full_name: 'Ada Lovelace', email: 'ada@x.test', department: 'Ops', job_title: '', pay_type: 'salary', pay_rate: 60000, is_active: true },
        { id: 2, full_name: 'Grace Hopper', email: null, department: 'Eng', job_title: 'Admiral', pay_type: 'salary', pay_rate: 60000, is_active: true },
        { id: 3, full_name: 'Alan Turing', email: null, department: 'Eng', job_title: null, pay_type: 'hourly', pay_rate: 30, is_active: false },
      ],
    })
    const w = await open('/payroll/employees')
    expect(['employee-total', 'employee-active', 'employee-monthly'].map((id) => one(w, id).text())).toEqual(['3', '2', '$10,000.00'])
    expect(all(w, 'employee-row')[0].findAll('td').map((c) => c.text())).toEqual([
      'ALAda Lovelaceada@x.test', 'Ops', '-', 'Salary', '$60,000.00/year', 'Active', 'Edit',
    ])
    expect(one(w, 'employee-department').findAll('option').map((o) => o.text())).toEqual(['All Departments', 'Eng', 'Ops'])
    await one(w, 'employee-search').setValue('GRACE')
    expect(all(w, 'employee-row')).toHaveLength(1)
    await one(w, 'employee-search').setValue('nobody')
    expect(one(w, 'employee-empty').text()).toContain('No employees found.')
    await one(w, 'employee-search').setValue('')
    await all(w, 'employee-row')[2].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/payroll/employees/3/edit')
  })

  it('says why the employees cannot be read, in place of the list', async () => {
    core({ get_employees: () => { throw 'Database error: locked' } })
    const w = await open('/payroll/employees')
    expect(one(w, 'employee-error').text()).toBe('Database error: locked')
    expect(one(w, 'employee-total').text()).toBe('0')
    expect(w.text()).not.toContain('Add Your First Employee')
  })
})

describe('the employee form', () => {
  it('lists the five checks on an empty save and sends nothing', async () => {
    const calls = core()
    const w = await open('/payroll/employees/new')
    expect(calls.map((c) => c.name)).toEqual(['get_accounts', 'get_local_tax_definitions', 'get_classes'])
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(one(w, 'employee-form-errors').findAll('li').map((l) => l.text())).toEqual([
      'First name is required',
      'Last name is required',
      'State is required (needed for tax withholding calculations)',
      'Hire date is required',
      'Pay rate must be greater than zero',
    ])
    // The messages follow the edits from then on.
    await fill(w, { 'ef-first': 'Ann', 'ef-last': 'Lee', 'ef-state': 'OH' })
    await w.get('#ef-hire').setValue('01/05/2026')
    await w.get('#ef-hire').trigger('blur')
    expect(one(w, 'employee-form-errors').findAll('li').map((l) => l.text())).toEqual(['Pay rate must be greater than zero'])
    expect(callsOf(calls, 'create_employee')).toEqual([])

    await one(w, 'ef-rate').setValue('52000')
    expect(w.find('[data-testid="employee-form-errors"]').exists()).toBe(false)
    await w.get('form').trigger('submit')
    await flushPromises()
    const [sent] = callsOf(calls, 'create_employee') as { employee: Record<string, unknown> }[]
    expect(sent.employee).toMatchObject({ first_name: 'Ann', last_name: 'Lee', state: 'OH', hire_date: '2026-01-05', pay_rate: 52000, country: 'USA' })
    expect(router.currentRoute.value.path).toBe('/payroll/employees')
  })

  it('previews the pay and warns of a routing number whose check digit fails', async () => {
    core()
    const w = await open('/payroll/employees/new')
    await fill(w, { 'ef-pay-type': 'hourly', 'ef-rate': '25', 'ef-frequency': 'semimonthly' })
    expect(['preview-period', 'preview-monthly', 'preview-annual'].map((id) => one(w, id).text())).toEqual([
      '$2,166.75', '$4,333.50', '$52,000.00',
    ])
    expect(w.find('[data-testid="overtime-section"]').exists()).toBe(true)
    await one(w, 'ef-routing').setValue('123456789')
    expect(one(w, 'routing-warning').text()).toBe("That isn't a valid routing number — check the digits.")
    await one(w, 'ef-routing').setValue('011000015')
    expect(w.find('[data-testid="routing-warning"]').exists()).toBe(false)
  })

  it('shows a refused save under its heading and stays on the form', async () => {
    core({ create_employee: () => { throw 'Validation error: duplicate employee number' } })
    const w = await open('/payroll/employees/new')
    await fill(w, { 'ef-first': 'Ann', 'ef-last': 'Lee', 'ef-state': 'OH' })
    await w.get('#ef-hire').setValue('01/05/2026')
    await w.get('#ef-hire').trigger('blur')
    await one(w, 'ef-rate').setValue('20')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(one(w, 'employee-save-error').text()).toBe('Failed to save employee: Validation error: duplicate employee number')
    expect(router.currentRoute.value.path).toBe('/payroll/employees/new')
  })

  it('loads an employee with its panels, its state certificate and a stored status the state does not offer', async () => {
    const calls = core()
    const w = await open('/payroll/employees/7/edit')
    expect(calls.slice(0, 4).map((c) => c.name)).toEqual(['get_accounts', 'get_local_tax_definitions', 'get_classes', 'get_employee'])
    expect(callsOf(calls, 'get_state_certificate')).toEqual([{ state: 'OH', taxYear: null }])
    expect(one(w, 'state-intro').text()).toContain("From the employee's IT 4 (OH).")
    expect(one(w, 'ef-state-status').findAll('option').map((o) => o.text())).toEqual(['Same as federal', 'Single', 'Married', 'Head of household'])
    expect((one(w, 'ef-account').element as HTMLInputElement).placeholder).toBe('on file (••••6789) — type to replace')
    expect(w.find('#ef-bank-type').element).toHaveProperty('value', 'checking')
    for (const name of ['get_employee_local_taxes', 'get_prior_payroll', 'get_garnishments', 'get_pto_ledger', 'get_employee_workers_comp_class']) {
      expect(callsOf(calls, name)).toEqual([{ employeeId: 7 }])
    }
    // A change of work state asks for that state's certificate.
    await one(w, 'ef-work-state').setValue('TX')
    await flushPromises()
    expect(callsOf(calls, 'get_state_certificate').at(-1)).toEqual({ state: 'TX', taxYear: null })
  })

  it('says so for a state without income tax', async () => {
    core({ get_state_certificate: () => ({ state: 'TX', form: null, has_income_tax: false, uses_federal_w4: false, filing_statuses: [], fields: [], rate_tables: [], elected_rates: [], notes: [] }) })
    const w = await open('/payroll/employees/7/edit')
    expect(one(w, 'state-section').text()).toBe('TX has no state income tax, so nothing is withheld.')
  })

  it('assigns a local tax not yet assigned, with a custom rate in percent', async () => {
    const assigned: Record<string, unknown>[] = [{ local_tax_id: 11, tax_name: 'Columbus', tax_jurisdiction: 'City', rate_override: null, default_rate: 0.025 }]
    const calls = core({
      get_employee_local_taxes: () => assigned,
      assign_local_tax_to_employee: ({ assignment }) => {
        const a = assignment as Record<string, unknown>
        assigned.push({ local_tax_id: a.local_tax_id, tax_name: 'School District', tax_jurisdiction: null, rate_override: a.rate_override, default_rate: 0.01 })
        return 2
      },
    })
    const w = await open('/payroll/employees/7/edit')
    expect(one(w, 'local-tax-row').text()).toContain('Rate: 2.500%')
    await one(w, 'local-tax-add').trigger('click')
    expect(one(w, 'lt-choice').findAll('option').map((o) => o.text())).toEqual(['Choose a tax...', 'School District - 1.000%'])
    expect(one(w, 'lt-assign').attributes('disabled')).toBeDefined()
    await one(w, 'lt-choice').setValue('12')
    await one(w, 'lt-rate').setValue('1.25')
    await one(w, 'lt-assign').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'assign_local_tax_to_employee')).toEqual([
      { assignment: { employee_id: 7, local_tax_id: 12, rate_override: 0.0125, is_active: true } },
    ])
    expect(all(w, 'local-tax-row').map((r) => r.text())).toEqual([
      expect.stringContaining('Rate: 2.500%'),
      expect.stringContaining('Rate: 1.250% (custom)'),
    ])
  })

  it('changes a garnishment type to child support with its cap and priority, and keeps a stored order\'s own', async () => {
    const calls = core({
      get_garnishments: () => [{ id: 3, employee_id: 7, garnishment_type: 'creditor', description: 'Card', method: 'fixed', amount: 50, percent: 0, max_percent: 20, priority: 7, is_active: true }],
      update_garnishment: () => null,
    })
    const w = await open('/payroll/employees/7/edit')
    expect(one(w, 'garnishment-row').text()).toContain('$50.00/period, cap 20%')
    await one(w, 'garnishment-edit').trigger('click')
    expect([(one(w, 'g-max').element as HTMLInputElement).value, (one(w, 'g-priority').element as HTMLInputElement).value]).toEqual(['20', '7'])
    await one(w, 'g-type').setValue('child_support')
    await one(w, 'garnishment-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'update_garnishment')).toEqual([
      { garnishment: expect.objectContaining({ id: 3, garnishment_type: 'child_support', max_percent: 50, priority: 1 }) },
    ])
  })

  it('refuses opening balances without a last pay date, and stores nothing when warnings are declined', async () => {
    const calls = core({ check_prior_payroll: () => ['Box 1 wages exceed gross wages'], set_prior_payroll: () => 1 })
    const w = await open('/payroll/employees/7/edit')
    await one(w, 'prior-add').trigger('click')
    expect((one(w, 'pp-year').element as HTMLInputElement).value).toBe('2026')
    // The test browser cannot scroll; the call is what is checked.
    const scrolled: Element[] = []
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this)
    }
    try {
      await one(w, 'prior-save').trigger('click')
      await flushPromises()
    } finally {
      delete (Element.prototype as Partial<Element>).scrollIntoView
    }
    expect(one(w, 'prior-error').text()).toBe('The last pay date in the previous system is required.')
    // A panel's own refusal line is brought into view with the focus on it.
    expect(scrolled).toEqual([one(w, 'prior-error').element])
    expect(document.activeElement).toBe(one(w, 'prior-error').element)
    expect(callsOf(calls, 'check_prior_payroll')).toEqual([])

    await w.get('#pp-as-of').setValue('06/30/2025')
    await w.get('#pp-as-of').trigger('blur')
    expect(one(w, 'pp-hint').text()).toContain("Q2 2025's Form 941")
    await one(w, 'prior-save').trigger('click')
    await flushPromises()
    expect(dialogQueue[0].message).toContain('• Box 1 wages exceed gross wages')
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'set_prior_payroll')).toEqual([])
    expect(w.find('[data-testid="prior-form"]').exists()).toBe(true)
  })

  it('plans the final pay only for a full last day, and sends no final check when it is turned off', async () => {
    const calls = core({
      plan_final_pay: ({ terminationDate }) => ({
        termination_date: terminationDate, paid_through: null, period_start: '2026-03-02', period_end: terminationDate,
        regular_hours: 32, overtime_hours: 0, double_time_hours: 0, hours_from: 'time_tracking', vacation_balance: 10, vacation_payout: 250,
      }),
      terminate_employee: () => null,
    })
    const w = await open('/payroll/employees/7/edit')
    await one(w, 'employee-terminate').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'plan_final_pay')).toEqual([{ employeeId: 7, terminationDate: '2026-03-05' }])
    expect(one(w, 'term-plan').text()).toBe('Not yet paid: 2026-03-02 to 2026-03-05 — 32 hours from time tracking')
    expect(one(w, 'term-payout').element.parentElement!.textContent).toContain('Pay out unused vacation: 10 hours, $250.00')

    await w.get('#term-day').setValue('')
    await w.get('#term-day').trigger('blur')
    await flushPromises()
    expect(callsOf(calls, 'plan_final_pay')).toHaveLength(1)

    await w.get('#term-day').setValue('03/06/2026')
    await w.get('#term-day').trigger('blur')
    await flushPromises()
    expect(callsOf(calls, 'plan_final_pay')).toHaveLength(2)
    await one(w, 'term-final').setValue(false)
    expect(one(w, 'term-submit').text()).toBe('Terminate')
    await one(w, 'term-submit').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'terminate_employee')).toEqual([
      { request: { employee_id: 7, termination_date: '2026-03-06', final_pay_date: null, pay_out_vacation: false, reason: null } },
    ])
    expect(router.currentRoute.value.path).toBe('/payroll/employees')
  })

  it('rehires a terminated employee on the chosen date', async () => {
    const calls = core({
      get_employee: () => ({ ...stored, is_active: false, termination_date: '2025-12-31' }),
      rehire_employee: () => null,
    })
    const w = await open('/payroll/employees/7/edit')
    expect(one(w, 'rehire-banner').text()).toContain('Left on 2025-12-31.')
    expect(w.find('[data-testid="employee-terminate"]').exists()).toBe(false)
    await one(w, 'rehire').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'rehire_employee')).toEqual([{ employeeId: 7, hireDate: '2026-03-05' }])
    expect(w.find('[data-testid="rehire-banner"]').exists()).toBe(false)
    expect(w.find('[data-testid="employee-terminate"]').exists()).toBe(true)
  })

  it('moves the time-off balance of the copy with an adjustment', async () => {
    const calls = core({ adjust_pto_balance: () => null })
    const w = await open('/payroll/employees/7/edit')
    expect(one(w, 'pto-empty').text()).toContain('Nothing yet.')
    await one(w, 'pto-adjust-toggle').trigger('click')
    await one(w, 'pto-leave').setValue('sick')
    await one(w, 'pto-balance').setValue('12.5')
    await one(w, 'pto-set').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'adjust_pto_balance')).toEqual([{ employeeId: 7, leaveType: 'sick', balance: 12.5, date: '2026-03-05', note: null }])
    expect((one(w, 'ef-sick').element as HTMLInputElement).value).toBe('12.5')
    expect(callsOf(calls, 'get_pto_ledger')).toHaveLength(2)
  })
})
