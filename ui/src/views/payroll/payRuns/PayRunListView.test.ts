import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { invoke } from '@/testing/invokeMock'
import { setUpViewTests } from '@/testing/mountView'
import { openPayRunScreen } from './payRunScreens'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import PayRunListView from './PayRunListView.vue'
import type { PayRunFilter, PayRunSummary, ReclassNotice } from './types'
import { heldAnswer } from '@/testing/heldAnswer'
import { one, q } from '@/testing/byTestid'

let router: Router

function row(id: number, fields: Partial<PayRunSummary> = {}): PayRunSummary {
  return {
    id,
    pay_run_number: `PR-${String(id).padStart(4, '0')}`,
    pay_period_start: '2026-03-01',
    pay_period_end: '2026-03-14',
    pay_date: '2026-03-20',
    status: 'processed',
    total_gross_pay: 1000,
    total_net_pay: 800,
    employee_count: 2,
    ...fields,
  }
}

function core(rows: PayRunSummary[], overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_pay_runs: ({ filter }) => {
      const f = filter as PayRunFilter
      const list = rows.filter((r) => f.status === undefined || r.status === f.status)
      const size = f.per_page ?? list.length
      const from = ((f.page ?? 1) - 1) * size
      return list.slice(from, from + size)
    },
    get_withholding_reclass_notice: () => ({ acknowledged: true, periods: [], total_state: 0, total_federal: 0, unresolved: [] }),
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await openPayRunScreen('/payroll/pay-runs', { list: PayRunListView })
  router = view.router
  return view.wrapper
}

setUpViewTests()

describe('the pay run list', () => {
  it('shows the runs with the summary cards and opens a draft in the editor, others in the detail', async () => {
    core([
      row(1, { status: 'draft', total_gross_pay: 500 }),
      row(2, { status: 'approved' }),
      row(3, { pay_date: '2026-03-06', total_gross_pay: 1234.5 }),
      row(4, { pay_date: '2026-02-20', total_gross_pay: 100 }),
    ])
    const w = await open()
    expect(one(w, 'pay-run-add').text()).toBe('Run Payroll')
    expect(one(w, 'fig-drafts').text()).toBe('1')
    expect(one(w, 'fig-awaiting').text()).toBe('1')
    expect(one(w, 'fig-gross').text()).toBe('$1,334.50')
    expect(q(w, 'pay-run-status').map((s) => s.text())).toEqual(['Draft', 'Approved', 'Processed', 'Processed'])

    await q(w, 'pay-run-row')[0].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs/1/edit')
    await router.push('/payroll/pay-runs')
    await flushPromises()
    await q(w, 'pay-run-row')[2].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/payroll/pay-runs/3')
  })

  it('pages through the runs and starts from the first page when the status filter changes', async () => {
    const calls = core(Array.from({ length: 30 }, (_, n) => row(n + 1, { status: n % 2 ? 'processed' : 'draft' })))
    const w = await open()
    expect(q(w, 'pay-run-row')).toHaveLength(25)
    await one(w, 'pay-run-next').trigger('click')
    await flushPromises()
    expect(q(w, 'pay-run-row')).toHaveLength(5)
    expect(one(w, 'pay-run-page').text()).toBe('Page 2')
    await one(w, 'prl-status').setValue('draft')
    await flushPromises()
    expect(callsOf(calls, 'get_pay_runs').map((a) => a.filter)).toEqual([
      { page: 1, per_page: 25 },
      { page: 2, per_page: 25 },
      { page: 1, per_page: 25, status: 'draft' },
    ])
    expect(q(w, 'pay-run-row')).toHaveLength(15)
  })

  it('a status whose read fails shows why, with none of the runs or figures read before', async () => {
    let fail = false
    core([row(1, { status: 'draft' }), row(2)], {
      get_pay_runs: () => (fail ? Promise.reject('Database error: busy') : [row(1, { status: 'draft' }), row(2)]),
    })
    const w = await open()
    expect(q(w, 'pay-run-row')).toHaveLength(2)
    fail = true
    await one(w, 'prl-status').setValue('draft')
    await flushPromises()
    expect(one(w, 'pay-run-error').text()).toBe('Error loading pay runs: Database error: busy')
    expect(q(w, 'pay-run-row')).toHaveLength(0)
    expect(one(w, 'fig-drafts').text()).toBe('0')
    expect(one(w, 'fig-gross').text()).toBe('$0.00')
  })

  it('keeps only the answer to the status chosen last', async () => {
    const late = heldAnswer()
    core([], {
      get_pay_runs: ({ filter }) => {
        const status = (filter as PayRunFilter).status
        if (status === 'draft') return late.hold([row(1, { status: 'draft' }), row(2, { status: 'draft' })])
        return status === 'approved' ? [row(3, { status: 'approved' })] : []
      },
    })
    const w = await open()
    await one(w, 'prl-status').setValue('draft')
    await one(w, 'prl-status').setValue('approved')
    await late.releaseLast()
    expect(q(w, 'pay-run-status').map((s) => s.text())).toEqual(['Approved'])
  })

  it('says why the list is missing when it fails to load', async () => {
    core([], { get_pay_runs: () => { throw 'Database error: disk I/O error' } })
    const w = await open()
    expect(one(w, 'pay-run-error').text()).toBe('Error loading pay runs: Database error: disk I/O error')
    expect(q(w, 'pay-run-empty')).toHaveLength(0)
  })
})

describe('the withholding reclassification notice', () => {
  const notice = (fields: Partial<ReclassNotice> = {}): ReclassNotice => ({
    acknowledged: false,
    periods: [{ state: 'CA', year: 2026, quarter: 1, state_amount: 120, federal_amount: 0, paychecks: 6, employees: 2 }],
    total_state: 120,
    total_federal: 0,
    unresolved: [],
    ...fields,
  })

  it('shows the summary until noted, with the federal column only when federal amounts exist', async () => {
    let current = notice()
    const calls = core([], {
      get_withholding_reclass_notice: () => current,
      acknowledge_withholding_reclass: () => {
        current = notice({ acknowledged: true })
        return null
      },
    })
    const w = await open()
    expect(one(w, 'reclass-text').text()).not.toContain('box 2')
    expect(one(w, 'reclass-period').findAll('td').map((c) => c.text())).toEqual(['CA', 'Q1 2026', '$120.00', '6', '2'])
    await one(w, 'reclass-ack').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'acknowledge_withholding_reclass')).toHaveLength(1)
    expect(q(w, 'reclass-notice')).toHaveLength(0)
  })

  it('prefills each unresolved paycheck, sends the split as typed and shows a refusal under the panel', async () => {
    const unresolved = [{
      payroll_item_id: 77, pay_run_id: 3, pay_date: '2025-12-05', employee_id: 9, employee_name: 'Ada Lovelace',
      state: null, amount: 50, state_extra_now: 30, legacy_federal_now: 20,
    }]
    const calls = core([], {
      get_withholding_reclass_notice: () => notice({ acknowledged: true, unresolved }),
      resolve_withholding_reclass: () => { throw 'Validation error: The state and federal amounts must add up to 50.00.' },
    })
    const w = await open()
    expect(q(w, 'reclass-periods')).toHaveLength(0)
    expect((one(w, 'reclass-state').element as HTMLInputElement).value).toBe('30.00')
    expect((one(w, 'reclass-federal').element as HTMLInputElement).value).toBe('20.00')
    expect(one(w, 'reclass-row').findAll('td')[2].text()).toBe('—')
    await one(w, 'reclass-federal').setValue('')
    await one(w, 'reclass-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'resolve_withholding_reclass')).toEqual([{ payrollItemId: 77, federalAmount: 0, stateAmount: 30 }])
    expect(one(w, 'reclass-error').text()).toBe('Validation error: The state and federal amounts must add up to 50.00.')
    // Typed figures come back from the number inputs as numbers.
    await one(w, 'reclass-state').setValue('12.5')
    await one(w, 'reclass-federal').setValue('37.5')
    await one(w, 'reclass-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'resolve_withholding_reclass')[1]).toEqual({ payrollItemId: 77, federalAmount: 37.5, stateAmount: 12.5 })
  })

  it('shows nothing when the notice cannot be read', async () => {
    core([], { get_withholding_reclass_notice: () => { throw 'Command get_withholding_reclass_notice not found' } })
    const w = await open()
    expect(q(w, 'reclass-notice')).toHaveLength(0)
    expect(q(w, 'pay-run-list')).toHaveLength(1)
  })
})
