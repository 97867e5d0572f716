import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import NewHireReportView from './NewHireReportView.vue'
import WorkersCompReportView from './WorkersCompReportView.vue'
import PrevailingWageReportView from '@/views/reports/PrevailingWageReportView.vue'
import { heldAnswer } from '@/testing/heldAnswer'
import { fill, one } from '@/testing/byTestid'


setUpViewTests({ now: new Date(2026, 2, 5, 10, 0) })

const all = (w: VueWrapper, id: string) => w.findAll(`[data-testid="${id}"]`)

function core(handlers: Record<string, Handler>): Call[] {
  return answerFrom(invoke, { get_company_settings: () => ({ company_name: 'Acme Payroll LLC', tax_id: '12-3456789' }), ...handlers })
}

const hire = (id: number, fields: Record<string, unknown> = {}): Record<string, unknown> & { employee_id: number; reported_on: string | null } => ({
  employee_id: id, name: `Hire ${id}`, hire_date: '2026-02-01', due_date: '2026-02-21', state: 'OH', work_state: null,
  address: '1 Main St, Columbus, OH 43004', ssn_last_four: '1234', reported_on: null, overdue: false, ...fields,
})

describe('the new-hire report', () => {
  it('opens on the current year, names the employer and warns of the overdue rows', async () => {
    const rows = [hire(1, { overdue: true }), hire(2, { overdue: true, ssn_last_four: null, work_state: 'KY' }), hire(3)]
    const calls = core({ get_new_hire_report: () => rows })
    const w = (await mountView('/r', [{ path: '/r', component: NewHireReportView }])).wrapper
    expect(callsOf(calls, 'get_new_hire_report')).toEqual([{ startDate: '2026-01-01', endDate: '2026-12-31' }])
    expect(one(w, 'nh-employer').text()).toBe('Employer: Acme Payroll LLC · FEIN 12-3456789')
    expect(one(w, 'nh-overdue').text()).toBe('2 new hires are past the 20-day deadline and not marked reported.')
    expect(all(w, 'nh-row')[1].findAll('td').map((c) => c.text()).slice(1, 5)).toEqual(['—', '1 Main St, Columbus, OH 43004', 'Feb 1, 2026', 'KY'])
    expect(all(w, 'nh-row')[0].classes()).toContain('employee-overdue')
  })

  it('marks a row reported today, clears a set mark, and reloads', async () => {
    const rows = [hire(1, { reported_on: '2026-01-10' }), hire(2, { overdue: true })]
    const calls = core({
      // Fresh rows on each call, as the core's JSON is.
      get_new_hire_report: () => rows.map((r) => ({ ...r })),
      mark_new_hire_reported: ({ employeeId, reportedOn }) => {
        const row = rows.find((r) => r.employee_id === employeeId)!
        row.reported_on = reportedOn as string | null
        row.overdue = false
        return null
      },
    })
    const w = (await mountView('/r', [{ path: '/r', component: NewHireReportView }])).wrapper
    expect(one(w, 'nh-overdue').text()).toBe('1 new hire is past the 20-day deadline and not marked reported.')
    await all(w, 'nh-reported')[0].trigger('change')
    await flushPromises()
    await all(w, 'nh-reported')[0].trigger('change')
    await all(w, 'nh-reported')[1].trigger('change')
    await flushPromises()
    expect(callsOf(calls, 'mark_new_hire_reported')).toEqual([
      { employeeId: 1, reportedOn: null },
      { employeeId: 1, reportedOn: '2026-03-05' },
      { employeeId: 2, reportedOn: '2026-03-05' },
    ])
    expect(callsOf(calls, 'get_new_hire_report')).toHaveLength(4)
    expect(w.find('[data-testid="nh-overdue"]').exists()).toBe(false)
  })

  it('shows a refusal in the red box and says so when no one was hired', async () => {
    core({ get_new_hire_report: () => { throw 'Validation error: bad date' }, get_company_settings: () => { throw 'no settings' } })
    const w = (await mountView('/r', [{ path: '/r', component: NewHireReportView }])).wrapper
    expect(one(w, 'report-error').text()).toBe('Validation error: bad date')
    expect(w.find('[data-testid="nh-employer"]').exists()).toBe(false)
    expect(one(w, 'nh-empty').text()).toBe("No one was hired in this period (by hire date on the employee's page).")
  })
})

describe("the workers' comp report", () => {
  const report = (overtime: boolean) => ({
    start_date: '2026-01-01', end_date: '2026-12-31', include_overtime_premium: overtime,
    lines: [
      { class_id: 1, code: '8810', description: 'Clerical', rate_per_100: 0.25, employee_count: 2, gross_wages: 80000, overtime_premium: 500, tips: 0, reportable_payroll: 79500, premium: 198.75 },
      { class_id: null, code: null, description: null, rate_per_100: 0, employee_count: 1, gross_wages: 1000, overtime_premium: 0, tips: 0, reportable_payroll: 1000, premium: 0 },
    ],
    total_reportable: 80500.004,
    total_premium: 198.75,
  })

  it('shows an unassigned line without rate or premium, the totals as carried, and reloads with the overtime box', async () => {
    const calls = core({
      get_workers_comp_report: ({ includeOvertimePremium }) => report(includeOvertimePremium as boolean),
      get_workers_comp_classes: () => null,
    })
    const w = (await mountView('/r', [{ path: '/r', component: WorkersCompReportView }])).wrapper
    expect(callsOf(calls, 'get_workers_comp_report')).toEqual([{ startDate: '2026-01-01', endDate: '2026-12-31', includeOvertimePremium: false }])
    const [classed, unassigned] = all(w, 'wc-line').map((r) => r.findAll('td').map((c) => c.text()))
    expect(classed).toEqual(['8810 Clerical', '2', '$80,000.00', '-$500.00', '', '$79,500.00', '0.25', '$198.75'])
    expect(unassigned).toEqual(["No class assigned — set one on the employee's page", '1', '$1,000.00', '', '', '$1,000.00', '', ''])
    expect(one(w, 'wc-total').text()).toBe('Total$80,500.00$198.75')
    await one(w, 'wc-overtime').setValue(true)
    await flushPromises()
    expect(callsOf(calls, 'get_workers_comp_report').at(-1)).toEqual({ startDate: '2026-01-01', endDate: '2026-12-31', includeOvertimePremium: true })
  })

  it('adds a class and reloads both lists; deletes only after asking', async () => {
    const classes: Record<string, unknown>[] = []
    const calls = core({
      get_workers_comp_report: () => ({ ...report(false), lines: [], total_reportable: 0, total_premium: 0 }),
      get_workers_comp_classes: () => classes.map((c) => ({ ...c })),
      save_workers_comp_class: ({ class: c }) => {
        classes.push({ ...(c as object), id: 5 })
        return 5
      },
      delete_workers_comp_class: () => null,
    })
    const w = (await mountView('/r', [{ path: '/r', component: WorkersCompReportView }])).wrapper
    expect(one(w, 'wc-empty').text()).toBe('No payroll in this period.')
    await one(w, 'wc-class-add').trigger('click')
    await fill(w, { 'wcc-code': '8810', 'wcc-description': 'Clerical office employees', 'wcc-rate': '0.31' })
    await one(w, 'wcc-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_workers_comp_class')).toEqual([
      { class: { id: null, code: '8810', description: 'Clerical office employees', state: '', rate_per_100: 0.31, is_active: true } },
    ])
    expect(one(w, 'wc-class-row').text()).toContain('8810 Clerical office employees · 0.31')
    await one(w, 'wc-class-row').findAll('button')[1].trigger('click')
    expect(dialogQueue[0].message).toBe('Delete class 8810?')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_workers_comp_class')).toEqual([{ id: 5 }])
  })
})

describe('an employee report read again', () => {
  it("the workers' comp report that cannot be read again shows why and none of the last report or its classes", async () => {
    let fail = false
    const workersComp = {
      start_date: '2026-01-01', end_date: '2026-12-31', include_overtime_premium: false,
      lines: [{ class_id: 1, code: '8810', description: 'Clerical', rate_per_100: 0.25, employee_count: 2, gross_wages: 80000, overtime_premium: 0, tips: 0, reportable_payroll: 80000, premium: 200 }],
      total_reportable: 80000, total_premium: 200,
    }
    core({
      get_workers_comp_report: () => (fail ? Promise.reject('Database error: busy') : workersComp),
      get_workers_comp_classes: () => [{ id: 1, code: '8810', description: 'Clerical', state: 'OH', rate_per_100: 0.25, is_active: true }],
    })
    const w = (await mountView('/r', [{ path: '/r', component: WorkersCompReportView }])).wrapper
    expect(all(w, 'wc-line')).toHaveLength(1)
    fail = true
    await one(w, 'wc-overtime').setValue(true)
    await flushPromises()
    expect(one(w, 'report-error').text()).toBe('Database error: busy')
    expect(all(w, 'wc-line')).toHaveLength(0)
    expect(w.find('[data-testid="wc-total"]').exists()).toBe(false)
    expect(w.find('[data-testid="wc-empty"]').exists()).toBe(false)
    expect(all(w, 'wc-class-row')).toHaveLength(0)
  })

  it.each([
    ['new-hire', NewHireReportView, 'get_new_hire_report', 'nh-from', 'nh-row', () => [hire(1)]],
    ["workers' comp", WorkersCompReportView, 'get_workers_comp_report', 'wc-from', 'wc-line', () => ({
      start_date: '2026-01-01', end_date: '2026-12-31', include_overtime_premium: false, total_reportable: 0, total_premium: 0,
      lines: [{ class_id: null, code: null, description: null, rate_per_100: 0, employee_count: 1, gross_wages: 1, overtime_premium: 0, tips: 0, reportable_payroll: 1, premium: 0 }],
    })],
  ] as const)('the %s report keeps only the answer for the latest period', async (_, component, command, from, row, answer) => {
    // The first period's answer is held back until the second period's has come.
    const late = heldAnswer()
    let asked = 0
    core({
      get_workers_comp_classes: () => [],
      [command]: () => {
        asked++
        if (asked !== 2) return answer()
        return late.hold([] as never)
      },
    })
    const w = (await mountView('/r', [{ path: '/r', component: component as never }])).wrapper
    await one(w, from).setValue('02/01/2026')
    await one(w, from).trigger('blur')
    await one(w, from).setValue('03/01/2026')
    await one(w, from).trigger('blur')
    await flushPromises()
    expect(all(w, row)).toHaveLength(1)
    late.release()
    await flushPromises()
    expect(all(w, row)).toHaveLength(1)
  })
})

describe('the prevailing-wage report', () => {
  it('shows each allocation with its fringes and the employee and report totals', async () => {
    const amounts = {
      total_hours: 8, total_base_pay: 320, health_welfare_to_plan: 40, health_welfare_as_cash: 0, pension_to_plan: 0, pension_as_cash: 24,
      training_to_plan: 8, training_as_cash: 0, other_fringe_to_plan: 0, other_fringe_as_cash: 0, total_fringe_to_plan: 48, total_fringe_as_cash: 24, total_package: 392,
    }
    const calls = core({
      get_prevailing_wage_report: ({ startDate, endDate }) => ({
        start_date: startDate, end_date: endDate,
        employees: [{
          employee_id: 1, employee_name: 'Adam Zimmer', ...amounts,
          projects: [{
            project_id: null, project_name: 'Unassigned', work_state: 'OH', hours: 8, base_rate: 40, base_pay: 320,
            health_welfare_rate: 5, health_welfare_to_plan: true, pension_rate: 3, pension_to_plan: false, training_rate: 1, training_to_plan: true,
            other_fringe_rate: 0, other_fringe_to_plan: true, total_package_rate: 49, total_amount: 392,
          }],
        }],
        totals: amounts,
      }),
    })
    const w = (await mountView('/r', [{ path: '/r', component: PrevailingWageReportView }])).wrapper
    expect(callsOf(calls, 'get_prevailing_wage_report')).toEqual([{ startDate: '2026-01-01', endDate: '2026-03-05' }])
    expect(one(w, 'pw-line').findAll('td').map((c) => c.text())).toEqual([
      'Unassigned', 'OH', '8.0', '$40.00', '$320.00', '$5.00 plan', '$3.00 cash', '$1.00 plan', '', '$49.00', '$392.00',
    ])
    expect(one(w, 'pw-fringe-total').text()).toBe('All fringes$48.00$24.00')
    expect(one(w, 'pw-grand-total').text()).toBe('8.0 hours · base pay $320.00 · total package $392.00')
  })
})
