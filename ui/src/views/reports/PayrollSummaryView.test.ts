import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf } from '@/testing/commandCore'
import PayrollSummaryView from './PayrollSummaryView.vue'

setUpViewTests({ now: new Date(2026, 2, 20, 10, 0) })

const zero = {
  regular_hours: 0, overtime_hours: 0, gross_pay: 0, federal_tax: 0, state_tax: 0, social_security: 0, medicare: 0,
  other_deductions: 0, total_deductions: 0, net_pay: 0, employer_taxes: 0, retirement: 0, employer_retirement: 0,
  benefits: 0, garnishments: 0,
}
const ann = { ...zero, employee_id: 1, employee_name: 'Ann Lee', regular_hours: 80, overtime_hours: 2.5, gross_pay: 2100, net_pay: 1650.4, total_deductions: 449.6 }
const paycheck = (id: number, paid_by: string, check_number: string | null) => ({
  payroll_item_id: id, pay_run_id: 4, pay_run_number: 'PR-0004', pay_date: '2026-03-13', employee_name: 'Ann Lee',
  paid_by, check_number, bank_account: check_number === null ? null : 'Operating', gross_pay: 1050, total_deductions: 224.8, net_pay: 825.2,
})

describe('the payroll summary', () => {
  it('asks for the year to date and shows each employee, the totals and each paycheck with how it was paid', async () => {
    const calls = answerFrom(invoke, {
      get_company_settings: () => ({ company_name: 'Harbor Books', fiscal_year_start_month: 1 }),
      get_payroll_summary: ({ startDate, endDate }) => ({
        start_date: startDate,
        end_date: endDate,
        employees: [ann],
        totals: { ...zero, regular_hours: 80, overtime_hours: 2.5, gross_pay: 2100, net_pay: 1650.4, total_deductions: 449.6 },
        paychecks: [paycheck(11, 'check', '1042'), paycheck(12, 'direct_deposit', null), paycheck(13, 'not_printed', null)],
      }),
    })
    const { wrapper } = await mountView('/reports/payroll-summary', [{ path: '/reports/payroll-summary', component: PayrollSummaryView }])
    await flushPromises()
    expect(callsOf(calls, 'get_payroll_summary')).toEqual([{ startDate: '2026-01-01', endDate: '2026-03-20' }])
    const row = wrapper.get('[data-testid="ps-employee"]').findAll('td').map((c) => c.text())
    expect(row.slice(0, 4)).toEqual(['Ann Lee', '80', '2.5', '$2,100.00'])
    expect(wrapper.get('[data-testid="ps-total-net_pay"]').text()).toBe('$1,650.40')
    expect(wrapper.findAll('[data-testid="ps-paid-by"]').map((c) => c.text())).toEqual(['Check #1042', 'Direct deposit', 'Not printed'])
  })

  it('says so when no pay run was processed in the period', async () => {
    answerFrom(invoke, {
      get_company_settings: () => ({ company_name: 'Harbor Books', fiscal_year_start_month: 1 }),
      get_payroll_summary: ({ startDate, endDate }) => ({ start_date: startDate, end_date: endDate, employees: [], totals: zero, paychecks: [] }),
    })
    const { wrapper } = await mountView('/reports/payroll-summary', [{ path: '/reports/payroll-summary', component: PayrollSummaryView }])
    await flushPromises()
    expect(wrapper.get('[data-testid="ps-empty"]').text()).toBe('No processed pay runs in this period')
  })
})
