import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { invoke } from '@/testing/invokeMock'
import { setUpViewTests } from '@/testing/mountView'
import { openPayRunScreen } from './payRunScreens'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import PayRunFormView from './PayRunFormView.vue'
import { paycheck, payRun } from './payRunFixtures'
import { emptyAllocation } from './payRunModel'
import type { PayRun, PayrollInput, PayrollItem, PayrollLocalTax } from './types'
import { fill, one, q } from '@/testing/byTestid'


let router: Router

/** A core holding one run; an edit recalculates gross as regular hours × 25 plus the bonus. */
function core(start: PayRun, overrides: Record<string, Handler> = {}): { calls: Call[]; run: () => PayRun } {
  let run = start
  const calls = answerFrom(invoke, {
    get_pay_run: () => run,
    get_pay_run_columns: () => ['tips', 'bonus'],
    save_pay_run_columns: ({ hidden }) => [...(hidden as string[])].sort(),
    update_payroll_item: ({ employeeId, input }) => {
      const i = input as PayrollInput
      const gross = i.regular_hours * 25 + i.bonus
      const updated: PayrollItem = {
        ...run.items.find((p) => p.employee_id === employeeId)!,
        regular_hours: i.regular_hours,
        overtime_hours: i.overtime_hours,
        bonus_pay: i.bonus,
        work_state: i.work_state,
        wage_allocations: i.wage_allocations,
        gross_pay: gross,
        net_pay: gross - 100,
        supplemental_flat: i.supplemental_flat,
      }
      run = { ...run, items: run.items.map((p) => (p.employee_id === employeeId ? updated : p)) }
      return updated
    },
    remove_payroll_item: ({ employeeId }) => {
      run = { ...run, items: run.items.filter((p) => p.employee_id !== employeeId) }
      return null
    },
    get_payroll_item_local_taxes: () => [],
    approve_pay_run: () => {
      run = { ...run, status: 'approved' }
      return null
    },
    process_pay_run: () => {
      run = { ...run, status: 'processed' }
      return null
    },
    ...overrides,
  })
  return { calls, run: () => run }
}

async function open(path: string): Promise<VueWrapper> {
  const view = await openPayRunScreen(path, { form: PayRunFormView })
  router = view.router
  return view.wrapper
}

const inputs = (calls: Call[]) => callsOf(calls, 'update_payroll_item')

setUpViewTests()

describe('a new pay run', () => {
  it('sends the period, pay date, off-cycle flag and the chosen employees, then opens the draft', async () => {
    const calls = answerFrom(invoke, {
      get_employees: () => [
        { id: 4, full_name: 'Ada Lovelace' },
        { id: 7, full_name: 'Alan Turing' },
      ],
      create_pay_run: () => payRun([paycheck(7)], { id: 12 }),
      get_pay_run: () => payRun([paycheck(7)], { id: 12 }),
    })
    const w = await open('/payroll/pay-runs/new')
    // Each choice is labelled with the name the employee list gives.
    expect(one(w, 'prf-employees').text()).toContain('Ada Lovelace')
    await fill(w, { 'prf-start': '2026-03-01', 'prf-end': '2026-03-14', 'prf-paydate': '2026-03-20' })
    await one(w, 'prf-offcycle').setValue(true)
    await one(w, 'prf-emp-4').setValue(false)
    await one(w, 'prf-setup').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'get_employees')).toEqual([{ filter: { is_active: true } }])
    expect(callsOf(calls, 'create_pay_run')).toEqual([
      { payPeriodStart: '2026-03-01', payPeriodEnd: '2026-03-14', payDate: '2026-03-20', employeeIds: [7], offCycle: true },
    ])
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs/12/edit')
    expect(q(w, 'prf-row')).toHaveLength(1)
  })

  it('shows a refusal and stays on the form', async () => {
    answerFrom(invoke, {
      get_employees: () => [{ id: 4, full_name: 'Ada Lovelace' }],
      create_pay_run: () => { throw 'Validation error: The pay period must end on or after it starts.' },
    })
    const w = await open('/payroll/pay-runs/new')
    await one(w, 'prf-setup').trigger('submit')
    await flushPromises()
    expect(one(w, 'prf-error').text()).toBe('Validation error: The pay period must end on or after it starts.')
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs/new')
  })
})

describe('reviewing employee hours', () => {
  it('shows the visible columns, a hidden one that holds a value, and saves the choice', async () => {
    const { calls } = core(payRun([paycheck(1), paycheck(2, { tips: 15 })]))
    const w = await open('/payroll/pay-runs/1/edit')
    const heads = q(w, 'prf-table')[0].findAll('th').map((h) => h.text())
    expect(heads).toContain('Tips')
    expect(heads).not.toContain('Bonus')
    await one(w, 'prf-columns-toggle').trigger('click')
    await one(w, 'prf-col-bonus').setValue(true)
    await flushPromises()
    expect(callsOf(calls, 'save_pay_run_columns')).toEqual([{ hidden: ['tips'] }])
    expect(q(w, 'prf-head-bonus')).toHaveLength(1)
  })

  it('sends an edited row as its input and redraws its pay and the totals', async () => {
    const { calls } = core(payRun([paycheck(1, { work_state: 'NY' }), paycheck(2)]))
    const w = await open('/payroll/pay-runs/1/edit')
    await q(w, 'prf-regular')[1].setValue('40')
    await flushPromises()
    expect(inputs(calls)).toHaveLength(1)
    const sent = inputs(calls)[0]
    expect(sent.payRunId).toBe(1)
    expect(sent.employeeId).toBe(2)
    expect(sent.input).toMatchObject({ regular_hours: 40, ytd_gross_wages: 0, work_state: null, supplemental_flat: false, wage_allocations: [] })
    expect(sent.input).not.toHaveProperty('ytd_fica_wages')
    expect(sent.input).not.toHaveProperty('off_cycle')
    expect(q(w, 'prf-gross')[1].text()).toBe('$1,000.00')
    expect(one(w, 'prf-total-gross').text()).toBe('$3,000.00')
  })

  it('sends quick edits of one paycheck one at a time, in order, and then shows what was stored', async () => {
    const answers: (() => void)[] = []
    const sent: PayrollInput[] = []
    core(payRun([paycheck(1), paycheck(2)]))
    const answer = invoke.getMockImplementation()!
    // The core answers each edit only when the test says so; this one keeps at most 2 overtime hours.
    invoke.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
      if (name !== 'update_payroll_item') return answer(name, args)
      const input = args.input as PayrollInput
      sent.push(JSON.parse(JSON.stringify(input)))
      await new Promise<void>((go) => answers.push(go))
      return answer(name, { ...args, input: { ...input, overtime_hours: Math.min(input.overtime_hours, 2) } })
    })
    const w = await open('/payroll/pay-runs/1/edit')
    const typeInto = async (id: string, text: string) => {
      const box = q(w, id)[0]
      await box.trigger('focus')
      await box.setValue(text)
      await box.trigger('blur')
    }
    await typeInto('prf-regular', '74')
    await typeInto('prf-overtime', '1')
    await typeInto('prf-overtime', '3')
    await flushPromises()
    // The later edits wait for the first answer, then go together, with everything typed.
    expect(sent).toHaveLength(1)
    answers.shift()!()
    await flushPromises()
    expect(sent.map((i) => [i.regular_hours, i.overtime_hours])).toEqual([
      [74, 0],
      [74, 3],
    ])
    // What was typed stays in the boxes while its edit is on its way...
    expect((q(w, 'prf-overtime')[0].element as HTMLInputElement).value).toBe('3')
    answers.shift()!()
    await flushPromises()
    // ...and once stored, the boxes show what the core kept.
    expect((q(w, 'prf-regular')[0].element as HTMLInputElement).value).toBe('74')
    expect((q(w, 'prf-overtime')[0].element as HTMLInputElement).value).toBe('2')

    // An answer that comes while a box is being typed in leaves what is typed there alone: the
    // core keeps 2 of the 3 hours sent, and the 1.5 typed since stays in the box.
    await typeInto('prf-overtime', '3')
    await flushPromises()
    const overtime = q(w, 'prf-overtime')[0]
    await overtime.trigger('focus')
    ;(overtime.element as HTMLInputElement).value = '1.5'
    await overtime.trigger('input')
    answers.shift()!()
    await flushPromises()
    expect((q(w, 'prf-overtime')[0].element as HTMLInputElement).value).toBe('1.5')
    await q(w, 'prf-overtime')[0].trigger('change')
    answers.shift()!()
    await flushPromises()
    expect(sent.at(-1)).toMatchObject({ regular_hours: 74, overtime_hours: 1.5 })
    expect(answers).toHaveLength(0)
  })

  it('turns the supplemental switch on for the whole run, resending every paycheck', async () => {
    const { calls } = core(payRun([paycheck(1), paycheck(2), paycheck(3)]))
    const w = await open('/payroll/pay-runs/1/edit')
    await one(w, 'prf-supplemental').setValue(true)
    await flushPromises()
    expect(inputs(calls).map((a) => [a.employeeId, (a.input as PayrollInput).supplemental_flat])).toEqual([[1, true], [2, true], [3, true]])
  })

  it('starts the switch on when a paycheck has it, and copies tracked hours into the rows that have them', async () => {
    const { calls } = core(payRun([paycheck(1, { supplemental_flat: true }), paycheck(2)]), {
      get_tracked_hours: () => [{ employee_id: 2, rule: 'weekly_40', days_worked: 9, total_hours: 84, split: { regular: 80, overtime: 4, double_time: 0 } }],
    })
    const w = await open('/payroll/pay-runs/1/edit')
    expect((one(w, 'prf-supplemental').element as HTMLInputElement).checked).toBe(true)
    await one(w, 'prf-tracked').trigger('click')
    await flushPromises()
    expect(inputs(calls)).toHaveLength(1)
    expect(inputs(calls)[0]).toMatchObject({ employeeId: 2, input: { regular_hours: 80, overtime_hours: 4, double_time_hours: 0, supplemental_flat: true } })
    expect((q(w, 'prf-regular')[1].element as HTMLInputElement).value).toBe('80')
  })

  it('shows a long run a window of rows at a time, with every paycheck in the totals', async () => {
    core(payRun(Array.from({ length: 300 }, (_, n) => paycheck(n + 1))))
    const w = await open('/payroll/pay-runs/1/edit')
    const shown = q(w, 'prf-row').length
    expect(shown).toBeGreaterThan(10)
    expect(shown).toBeLessThan(100)
    expect(one(w, 'prf-totals').text()).toContain('Totals (300 employees)')
    expect(one(w, 'prf-total-gross').text()).toBe('$600,000.00')
    const box = one(w, 'prf-window').element as HTMLElement
    box.scrollTop = 44 * 250
    await one(w, 'prf-window').trigger('scroll')
    expect(q(w, 'prf-row').map((r) => r.find('td').text())).toContain('Worker 260')
  })

  it('sends allocations with hours and a base rate, and a work state in capitals', async () => {
    const { calls } = core(payRun([paycheck(1), paycheck(2)]))
    const w = await open('/payroll/pay-runs/1/edit')
    await q(w, 'prf-state')[0].setValue('nj')
    await flushPromises()
    await q(w, 'prf-alloc')[0].trigger('click')
    await one(w, 'prf-alloc-hours').setValue('8')
    await one(w, 'prf-alloc-rate').setValue('45.5')
    await one(w, 'prf-alloc-apply').trigger('click')
    await flushPromises()
    const last = inputs(calls).at(-1)!.input as PayrollInput
    expect(last.work_state).toBe('NJ')
    expect(last.wage_allocations).toHaveLength(1)
    expect(last.wage_allocations[0]).toMatchObject({ hours: 8, base_rate: 45.5, health_welfare_as_cash: false })
    expect(q(w, 'prf-alloc-dialog')).toHaveLength(0)
  })

  it('re-sends the allocations a reopened draft holds when another field of the paycheck is edited', async () => {
    const stored = [
      { ...emptyAllocation(), project_id: 3, description: 'Bridge', work_state: 'NJ', hours: 6, base_rate: 40, pension_rate: 4 },
      { ...emptyAllocation(), project_id: null, description: null, hours: 2, base_rate: 30, health_welfare_rate: 5, health_welfare_as_cash: true },
    ]
    const { calls } = core(payRun([paycheck(1, { bonus_pay: 100, wage_allocations: stored }), paycheck(2)]))
    const w = await open('/payroll/pay-runs/1/edit')
    expect(q(w, 'prf-alloc')[0].text()).toBe('Allocations (2)')
    expect(q(w, 'prf-alloc')[1].text()).toBe('Allocations')
    await q(w, 'prf-bonus')[0].setValue('250')
    await flushPromises()
    const sent = inputs(calls)[0]
    expect(sent.employeeId).toBe(1)
    expect((sent.input as PayrollInput).bonus).toBe(250)
    expect((sent.input as PayrollInput).wage_allocations).toEqual(stored)
  })

  it('keeps the allocations open and names the employee when the core refuses an edit', async () => {
    core(payRun([paycheck(1), paycheck(2)]), {
      update_payroll_item: () => { throw 'Validation error: Hours must not be negative.' },
    })
    const w = await open('/payroll/pay-runs/1/edit')
    await q(w, 'prf-alloc')[0].trigger('click')
    await one(w, 'prf-alloc-hours').setValue('8')
    await one(w, 'prf-alloc-rate').setValue('45')
    await one(w, 'prf-alloc-apply').trigger('click')
    await flushPromises()
    expect(one(w, 'prf-error').text()).toBe('Worker 1: Validation error: Hours must not be negative.')
    expect(q(w, 'prf-alloc-dialog')).toHaveLength(1)
  })

  it('saves a paycheck\'s splits with hours only', async () => {
    const { calls } = core(payRun([paycheck(1), paycheck(2)]), {
      get_payroll_item_splits: () => [{ class_id: null, account_id: 60, hours: 30 }],
      get_accounts: () => [{ id: 60, account_number: '6000', name: 'Wages' }],
      get_classes: () => [{ id: 4, name: 'Retail' }],
      save_payroll_item_splits: () => null,
    })
    const w = await open('/payroll/pay-runs/1/edit')
    await q(w, 'prf-splits')[1].trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_payroll_item_splits')).toEqual([{ payrollItemId: 102 }])
    expect(callsOf(calls, 'get_classes')).toEqual([{ filter: { is_active: true } }])
    expect(q(w, 'prf-split-row')).toHaveLength(1)
    expect(q(w, 'prf-split-row')[0].find('select[aria-label="Class"]').findAll('option').map((o) => o.text())).toEqual(['—', 'Retail'])
    await one(w, 'prf-split-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_payroll_item_splits')).toEqual([{ payrollItemId: 102, splits: [{ class_id: null, account_id: 60, hours: 30 }] }])
  })

  it('takes an employee off after asking, and never the last one', async () => {
    const { calls } = core(payRun([paycheck(1), paycheck(2)]))
    const w = await open('/payroll/pay-runs/1/edit')
    await q(w, 'prf-remove')[0].trigger('click')
    await flushPromises()
    expect(dialogQueue[0].message).toBe('Take Worker 1 off this pay run?')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'remove_payroll_item')).toEqual([{ payRunId: 1, employeeId: 1 }])
    expect(q(w, 'prf-row')).toHaveLength(1)
    expect((one(w, 'prf-remove').element as HTMLButtonElement).disabled).toBe(true)
  })
})

describe('leaving the form', () => {
  const question = () => document.querySelector('[data-testid="leave-form-dialog"]')
  function answer(label: 'Leave' | 'Cancel'): void {
    ;[...question()!.querySelectorAll('button')].find((b) => b.textContent?.trim() === label)!.click()
  }

  /** Going to the list asks first; answered Cancel, the form stays. */
  async function askedAndStayed(): Promise<void> {
    void router.push('/payroll/pay-runs')
    await flushPromises()
    expect(question()).not.toBeNull()
    answer('Cancel')
    await flushPromises()
  }

  it('asks while a new run is not created yet, and not once it is', async () => {
    answerFrom(invoke, {
      get_employees: () => [{ id: 7, full_name: 'Alan Turing' }],
      create_pay_run: () => payRun([paycheck(7)], { id: 12 }),
      get_pay_run: () => payRun([paycheck(7)], { id: 12 }),
    })
    const w = await open('/payroll/pay-runs/new')
    await one(w, 'prf-start').setValue('2026-03-01')
    await askedAndStayed()
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs/new')

    await one(w, 'prf-setup').trigger('submit')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs/12/edit')
    expect(question()).toBeNull()
    await router.push('/payroll/pay-runs')
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs')
  })

  it('asks while a paycheck\'s edit is refused or on its way, and not once every edit is stored', async () => {
    core(payRun([paycheck(1), paycheck(2)]))
    const stored = invoke.getMockImplementation()!
    let refuse = true
    const held: (() => void)[] = []
    invoke.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
      if (name !== 'update_payroll_item') return stored(name, args)
      if (refuse) throw 'Validation error: Hours cannot be negative.'
      await new Promise<void>((go) => held.push(go))
      return stored(name, args)
    })
    const w = await open('/payroll/pay-runs/1/edit')
    await q(w, 'prf-regular')[0].setValue('-4')
    await flushPromises()
    expect(one(w, 'prf-error').text()).toContain('Hours cannot be negative.')
    await askedAndStayed()
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs/1/edit')

    // The other paycheck's edit is stored, the refused one is still only on the screen.
    refuse = false
    await q(w, 'prf-regular')[1].setValue('40')
    held.shift()!()
    await flushPromises()
    await askedAndStayed()

    // Sent again, it is on its way: still asked; stored, the form is left without a question.
    await q(w, 'prf-regular')[0].setValue('4')
    await flushPromises()
    await askedAndStayed()
    held.shift()!()
    await flushPromises()
    await router.push('/payroll/pay-runs')
    expect(question()).toBeNull()
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs')
  })
})

describe('the tax summary, approval and processing', () => {
  const tax = (item: number, amount: number, employer: boolean): PayrollLocalTax => ({
    id: item * 10 + (employer ? 1 : 0), payroll_item_id: item, local_tax_id: 1, taxable_wages: 2000, tax_amount: amount, is_employer_paid: employer, tax_name: 'City',
  })

  it('reads each paycheck\'s local taxes in turn, counting a failed read as none', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { calls } = core(payRun([paycheck(1), paycheck(2), paycheck(3)]), {
      get_payroll_item_local_taxes: ({ payrollItemId }) => {
        if (payrollItemId === 103) throw 'Database error: locked'
        return payrollItemId === 101 ? [tax(101, 30, false), tax(101, 8.5, true)] : [tax(102, 12.25, false)]
      },
    })
    const w = await open('/payroll/pay-runs/1/edit')
    await one(w, 'prf-to-taxes').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_payroll_item_local_taxes')).toEqual([{ payrollItemId: 101 }, { payrollItemId: 102 }, { payrollItemId: 103 }])
    expect(error).toHaveBeenCalled()
    const lines = (id: string) => q(w, id).map((r) => r.findAll('td').map((c) => c.text()))
    expect(lines('ts-deduction')).toContainEqual(['Local Taxes', '$42.25'])
    expect(lines('ts-employer-line')).toContainEqual(['Employer Local Taxes', '$8.50'])
    expect(q(w, 'ts-local').map((c) => c.text())).toEqual(['$30.00', '$12.25', '$0.00'])
    error.mockRestore()
  })

  it('approves, then processes and opens the detail', async () => {
    const { calls } = core(payRun([paycheck(1)]))
    const w = await open('/payroll/pay-runs/1/edit')
    await one(w, 'prf-to-taxes').trigger('click')
    await flushPromises()
    expect(q(w, 'ts-deduction').map((r) => r.findAll('td')[0].text())).not.toContain('Local Taxes')
    await one(w, 'prf-approve').trigger('click')
    await flushPromises()
    expect(one(w, 'prf-status').text()).toBe('Approved')
    await one(w, 'prf-process').trigger('click')
    await flushPromises()
    // Asked first: nothing is processed until the question is answered.
    expect(callsOf(calls, 'process_pay_run')).toEqual([])
    const question = one(w, 'prf-process-confirm')
    expect(question.text()).toContain('This posts 1 paycheck (net pay $1,567.00) to the books')
    await question.findAll('button').find((b) => b.text() === 'Process Payroll')!.trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'approve_pay_run')).toEqual([{ id: 1 }])
    expect(callsOf(calls, 'process_pay_run')).toEqual([{ id: 1 }])
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs/1')
  })

  it('sends a processed run to its detail', async () => {
    core(payRun([paycheck(1)], { status: 'processed' }))
    await open('/payroll/pay-runs/1/edit')
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs/1')
  })
})
