import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call } from '@/testing/commandCore'
import CashFlowView from './CashFlowView.vue'
import ExpenseByVendorView from './ExpenseByVendorView.vue'
import IncomeByCustomerView from './IncomeByCustomerView.vue'
import ProfitLossByLocationView from './ProfitLossByLocationView.vue'

setUpViewTests({ now: new Date(2025, 4, 20, 10, 0) })

// What each screen is read with: the period, the basis, and the reply drawn for it.
const period = (args: Record<string, unknown>) => ({ start_date: args.startDate, end_date: args.endDate, basis: args.basis })

function core(): Call[] {
  window.localStorage.clear()
  return answerFrom(invoke, {
    get_company_settings: () => ({ company_name: 'Harbor Books', fiscal_year_start_month: 1, default_reporting_basis: 'accrual' }),
    get_cash_flow: (args) => ({
      start_date: args.startDate,
      end_date: args.endDate,
      operating_activities: [],
      investing_activities: [],
      financing_activities: [],
      total_operating: 0,
      total_investing: 0,
      total_financing: 0,
      net_cash_change: 0,
      beginning_cash: 0,
      ending_cash: 0,
    }),
    get_income_by_customer: (args) => ({ ...period(args), customers: [], total_income: 0 }),
    get_expense_by_vendor: (args) => ({ ...period(args), vendors: [], total_expenses: 0 }),
    get_profit_loss_by_location: (args) => ({
      ...period(args),
      undated_settlement_count: 0,
      columns: [],
      revenue: [],
      expenses: [],
      total_revenue: [],
      total_expenses: [],
      net_income: [],
      grand_total_revenue: 0,
      grand_total_expenses: 0,
      grand_net_income: 0,
    }),
  })
}

const SCREENS = [
  ['income by customer', '/reports/income-by-customer', IncomeByCustomerView, 'get_income_by_customer', 'ibc', '2025-01-01'],
  ['expense by vendor', '/reports/expense-by-vendor', ExpenseByVendorView, 'get_expense_by_vendor', 'ebv', '2025-01-01'],
  // This one opens on the company's fiscal year (read once for the whole run of the page, so the
  // calendar year every other test reads it as).
  ['profit and loss by location', '/reports/pl-by-location', ProfitLossByLocationView, 'get_profit_loss_by_location', 'pll', '2025-01-01'],
] as const

async function open(path: string, component: unknown): Promise<VueWrapper> {
  const { wrapper } = await mountView(path, [{ path, component: component as never }])
  await flushPromises()
  return wrapper
}

describe('reports over a period on a basis', () => {
  it.each(SCREENS)('%s: reads its opening period on the default basis, then what is typed and chosen', async (_, path, component, command, stem, start) => {
    const calls = core()
    const w = await open(path, component)
    expect(callsOf(calls, command)).toEqual([{ startDate: start, endDate: '2025-05-20', basis: 'accrual' }])

    await w.get(`input#${stem}-start`).setValue('03/01/2025')
    await w.get(`input#${stem}-start`).trigger('blur')
    await w.get('[data-testid="report-run"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, command).at(-1)).toEqual({ startDate: '2025-03-01', endDate: '2025-05-20', basis: 'accrual' })

    await w.get('[data-testid="basis-cash"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, command).at(-1)).toEqual({ startDate: '2025-03-01', endDate: '2025-05-20', basis: 'cash' })
    expect(w.get('[data-testid="report-basis"]').text()).toMatch(/cash/i)

    const year = w.findAll('.report-presets button').find((b) => b.text() === 'This Year')!
    await year.trigger('click')
    await flushPromises()
    expect(callsOf(calls, command).at(-1)).toEqual({ startDate: '2025-01-01', endDate: '2025-05-20', basis: 'cash' })
  })

  it('the cash flow statement reads the year to date on opening, and a month when asked', async () => {
    const calls = core()
    const w = await open('/reports/cash-flow', CashFlowView)
    expect(callsOf(calls, 'get_cash_flow')).toEqual([{ startDate: '2025-01-01', endDate: '2025-05-20' }])
    await w.findAll('.report-presets button').find((b) => b.text() === 'This Month')!.trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_cash_flow').at(-1)).toEqual({ startDate: '2025-05-01', endDate: '2025-05-20' })
  })
})
