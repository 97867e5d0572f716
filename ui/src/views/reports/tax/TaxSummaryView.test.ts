import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf } from '@/testing/commandCore'
import type { TaxLineMapping, TaxSummary } from '@/stores/taxReports'
import TaxSummaryView from './TaxSummaryView.vue'

setUpViewTests({ now: new Date(2026, 2, 20, 10, 0) })

const FORM_1065 = {
  form: '1065',
  name: 'Form 1065',
  lines: [
    { code: '1a', label: 'Gross receipts or sales', kind: 'income' },
    { code: '9', label: 'Salaries and wages', kind: 'deduction' },
    { code: '13', label: 'Rent', kind: 'deduction' },
    { code: 'none', label: 'Not on the return', kind: 'deduction' },
  ],
}

/** A small core: the company files as a partnership, three accounts, a summary per basis. */
function core(options: { failRun?: boolean; unmapped?: TaxSummary['unmapped'] } = {}) {
  const mappings: TaxLineMapping[] = [
    { account_id: 1, account_number: '4000', account_name: 'Sales', category: 'revenue', line: null, suggested: '1a' },
    { account_id: 2, account_number: '6000', account_name: 'Wages', category: 'expense', line: '9', suggested: null },
    { account_id: 3, account_number: '6200', account_name: 'Rent', category: 'expense', line: null, suggested: '13' },
  ]
  const suggestionOf: Record<number, string | null> = { 1: '1a', 2: '9', 3: '13' }
  let failRun = options.failRun ?? false
  const calls = answerFrom(invoke, {
    get_company_settings: () => ({ company_name: 'Harbor Books', fiscal_year_start_month: 1 }),
    get_tax_form: ({ form }) => (form === null || form === '1065' ? FORM_1065 : { ...FORM_1065, form, name: `Form ${form}` }),
    get_tax_line_mappings: () => mappings.map((m) => ({ ...m })),
    set_account_tax_line: ({ accountId, line }) => {
      const m = mappings.find((x) => x.account_id === accountId)!
      m.line = line as string | null
      m.suggested = line === null ? suggestionOf[m.account_id]! : null
      return null
    },
    accept_tax_line_suggestions: () => {
      let n = 0
      for (const m of mappings)
        if (m.line === null && m.suggested !== null) {
          m.line = m.suggested
          m.suggested = null
          n++
        }
      return n
    },
    get_tax_summary: ({ form, startDate, endDate, basis }) => {
      if (failRun) throw 'Database error: disk I/O error'
      return {
        form,
        form_name: 'Form 1065',
        start_date: startDate,
        end_date: endDate,
        basis,
        lines: [
          { code: 'none', label: 'Not on the return', kind: 'deduction', amount: -50, accounts: [['4900 Perks', -50]] },
          { code: '1a', label: 'Gross receipts or sales', kind: 'income', amount: basis === 'cash' ? 900 : 1000, accounts: [['4000 Sales', 1000]] },
          { code: '9', label: 'Salaries and wages', kind: 'deduction', amount: 400, accounts: [['6000 Wages', 250], ['6010 Bonus', 150]] },
        ],
        total_income: basis === 'cash' ? 900 : 1000,
        total_deductions: 400,
        unmapped: options.unmapped ?? [[3, '6200 Rent', 120]],
      }
    },
  })
  return { calls, mappings, failNext: (v: boolean) => (failRun = v) }
}

async function open() {
  const { wrapper } = await mountView('/reports/tax-summary', [{ path: '/reports/tax-summary', component: TaxSummaryView }])
  await flushPromises()
  return wrapper
}

describe('the tax summary screen', () => {
  it("opens on the company's return for last fiscal year and shows the lines, the unmapped accounts and the totals", async () => {
    const { calls } = core()
    const wrapper = await open()
    expect(callsOf(calls, 'get_tax_form')).toEqual([{ form: null }, { form: '1065' }])
    expect(callsOf(calls, 'get_tax_summary')).toEqual([
      { form: '1065', startDate: '2025-01-01', endDate: '2025-12-31', basis: 'accrual' },
    ])
    expect((wrapper.get('[data-testid="tax-return"]').element as HTMLSelectElement).value).toBe('1065')
    expect(wrapper.get('h2').text()).toBe('Tax Summary — Form 1065')
    expect(wrapper.get('[data-testid="tax-period"]').text()).toBe('2025-01-01 to 2025-12-31 · Accrual basis')
    const rows = wrapper.findAll('[data-testid="tax-line"]')
    expect(rows.map((r) => r.attributes('data-code'))).toEqual(['1a', '9', 'none'])
    expect(rows[2]!.findAll('td')[0]!.text()).toBe('')
    expect(rows[1]!.text()).toContain('6000 Wages $250.00; 6010 Bonus $150.00')
    expect(wrapper.get('[data-testid="tax-unmapped"]').text()).toBe(
      '1 account has activity but no line, so it is left out below: 6200 Rent ($120.00). Map them',
    )
    expect(wrapper.get('[data-testid="tax-net"]').text()).toBe('$600.00')
  })

  it('names every unmapped account when there are several', async () => {
    core({ unmapped: [[3, '6200 Rent', 120], [4, '6300 Power', 80.5], [5, '4200 Other', -10]] })
    const wrapper = await open()
    expect(wrapper.get('[data-testid="tax-unmapped"]').text()).toBe(
      '3 accounts have activity but no line, so they are left out below: 6200 Rent ($120.00), 6300 Power ($80.50), 4200 Other (-$10.00). Map them',
    )
  })

  it('runs again only on Run, with the basis chosen; a failed run keeps the summary and shows why', async () => {
    const { calls, failNext } = core()
    const wrapper = await open()
    await wrapper.get('[data-testid="tax-basis"]').setValue('cash')
    await flushPromises()
    expect(callsOf(calls, 'get_tax_summary')).toHaveLength(1)
    await wrapper.get('[data-testid="tax-run"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_tax_summary')[1]).toMatchObject({ basis: 'cash' })
    expect(wrapper.get('[data-testid="tax-period"]').text()).toContain('Cash basis')
    expect(wrapper.get('[data-testid="tax-total-income"]').text()).toBe('$900.00')

    failNext(true)
    await wrapper.get('[data-testid="tax-run"]').trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-testid="report-error"]').text()).toBe('Database error: disk I/O error')
    expect(wrapper.get('[data-testid="tax-total-income"]').text()).toBe('$900.00')
  })

  it('marks the summary a failed run keeps as not current, until a run succeeds', async () => {
    const { failNext } = core()
    const wrapper = await open()
    expect(wrapper.find('[data-testid="report-stale"]').exists()).toBe(false)
    failNext(true)
    await wrapper.get('[data-testid="tax-run"]').trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-testid="report-stale"]').text()).toContain('Not current')
    failNext(false)
    await wrapper.get('[data-testid="tax-run"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="report-stale"]').exists()).toBe(false)
  })

  it('files an account at once, clears it with "Not mapped", and takes every suggestion', async () => {
    const { calls } = core()
    const wrapper = await open()
    await wrapper.get('[data-testid="tax-map-them"]').trigger('click')
    const accept = () => wrapper.get('[data-testid="tax-accept"]')
    expect(accept().text()).toBe('Use the 2 suggestions')
    const options = wrapper.findAll('[data-testid="tax-mapping-line"]')[0]!.findAll('option').map((o) => o.text())
    expect(options).toEqual([
      'Not mapped — suggested: 1a Gross receipts or sales',
      '1a Gross receipts or sales',
      '9 Salaries and wages',
      '13 Rent',
      'Not on the return',
    ])

    await wrapper.findAll('[data-testid="tax-mapping-line"]')[2]!.setValue('none')
    await flushPromises()
    expect(callsOf(calls, 'set_account_tax_line')).toEqual([{ accountId: 3, form: '1065', line: 'none' }])
    expect(accept().text()).toBe('Use the 1 suggestion')
    expect(callsOf(calls, 'get_tax_summary')).toHaveLength(2) // a summary was shown, so it runs again

    await wrapper.findAll('[data-testid="tax-mapping-line"]')[1]!.setValue('')
    await flushPromises()
    expect(callsOf(calls, 'set_account_tax_line')[1]).toEqual({ accountId: 2, form: '1065', line: null })
    expect(wrapper.findAll('[data-testid="tax-mapping-line"]')[1]!.find('option').text()).toBe(
      'Not mapped — suggested: 9 Salaries and wages',
    )

    await accept().trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'accept_tax_line_suggestions')).toEqual([{ form: '1065' }])
    expect(accept().text()).toBe('Use the 0 suggestions')
    expect(accept().attributes('disabled')).toBeDefined()
    expect(
      wrapper.findAll('[data-testid="tax-mapping-line"]').map((s) => (s.element as HTMLSelectElement).value),
    ).toEqual(['1a', '9', 'none'])
  })

  it('changing the return clears the summary, loads its lines and runs it', async () => {
    const { calls } = core()
    const wrapper = await open()
    await wrapper.get('[data-testid="tax-return"]').setValue('990')
    await flushPromises()
    expect(callsOf(calls, 'get_tax_line_mappings').at(-1)).toEqual({ form: '990' })
    expect(callsOf(calls, 'get_tax_summary').at(-1)).toMatchObject({ form: '990' })
  })
})
