import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import DashboardView from './DashboardView.vue'
import { compactMoney, layBars } from './dashboardModel'
import { heldAnswer } from '@/testing/heldAnswer'

setUpViewTests()

const stats = {
  total_revenue: 1200, total_expenses: 1500, net_income: -300, accounts_receivable: 900, accounts_payable: 400,
  overdue_receivables: 150, overdue_payables: 0, total_customers: 7, total_vendors: 3, active_invoices: 4, unpaid_bills: 2,
}
const data = (revenue = 1200) => ({
  stats: { ...stats, total_revenue: revenue },
  cash_flow_projection: [
    { period_label: '30 Days', expected_inflows: 500, expected_outflows: 700, net_cash_flow: -200 },
    { period_label: '60 Days', expected_inflows: 900, expected_outflows: 700, net_cash_flow: 200 },
    { period_label: '90 Days', expected_inflows: 900, expected_outflows: 700, net_cash_flow: 200 },
  ],
  recent_activity: [
    { activity_type: 'invoice', description: 'INV-7 - Alder', amount: 250, date: '2026-03-02', link: '/invoices/7' },
    { activity_type: 'bill', description: 'B-3 - Birch', amount: 80.5, date: '2026-03-01', link: '/bills/3' },
  ],
})
const zeroAging = { current: 0, days_1_30: 0, days_31_60: 0, days_61_90: 0, over_90: 0, total: 0 }
const months = (values: number[]) =>
  values.map((v, i) => ({ month: `2026-${String(i + 1).padStart(2, '0')}`, revenue: v, expenses: v / 2, net: v / 2 }))
const chart = {
  revenue_expenses: months([1, 2, 3, 4, 5, 6, 7, 8]),
  ar_aging: { current: 600, days_1_30: 200, days_31_60: 0, days_61_90: 0, over_90: 200, total: 999 },
  ap_aging: zeroAging,
}
const invoicesReport = {
  id: 4, name: 'Open invoices', description: null, on_dashboard: true,
  definition: JSON.stringify({ data_source: 'invoices', columns: ['invoice_number', 'total', 'hours'] }),
}
const eightRows = {
  columns: [
    { key: 'invoice_number', label: 'Invoice #', kind: 'text' },
    { key: 'total', label: 'Total', kind: 'currency' },
    { key: 'hours', label: 'Hours', kind: 'number' },
  ],
  rows: [
    ['INV-1', 1234.5, 1234.567], ['INV-2', null, 2], ['', 3, 3], ['INV-4', 4, 4],
    ['INV-5', 5, 5], ['INV-6', 6, 6], ['INV-7', 7, 7], ['INV-8', 8, 8],
  ],
  row_count: 8,
  truncated: false,
}

const routes = [
  { path: '/', component: DashboardView },
  { path: '/:rest(.*)*', component: stand('elsewhere') },
]

function answer(overrides: Record<string, Handler> = {}) {
  return answerFrom(invoke, {
    get_company_settings: () => ({ company_name: 'Harbor Books', default_reporting_basis: 'accrual' }),
    get_dashboard_data: () => data(),
    get_dashboard_chart_data: () => chart,
    list_custom_reports: () => [invoicesReport, { ...invoicesReport, id: 5, name: 'Not pinned', on_dashboard: false }],
    run_custom_report: () => eightRows,
    ...overrides,
  })
}

describe('the dashboard', () => {
  afterEach(() => {
    vi.restoreAllMocks()
  })

  it.each([
    ['no default basis', () => ({ company_name: 'Harbor Books' }), 'accrual', 'Accrual basis'],
    ['a cash default', () => ({ default_reporting_basis: 'cash' }), 'cash', 'Cash basis'],
    ['settings that cannot be read', () => { throw 'Database error: gone' }, 'accrual', 'Accrual basis'],
  ])('opens on the default basis with %s', async (_, settings, basis, words) => {
    const calls = answer({ get_company_settings: settings })
    const { wrapper } = await mountView('/', routes)
    expect(callsOf(calls, 'get_dashboard_data')).toEqual([{ basis }])
    expect(callsOf(calls, 'get_dashboard_chart_data')).toEqual([{ basis }])
    expect(wrapper.get('[data-testid="dashboard-subtitle"]').text()).toBe(`Financial overview for your business · ${words}`)
  })

  it('shows the figures, balances, projection and activity, a bill in red with "-"', async () => {
    answer()
    const { wrapper } = await mountView('/', routes)
    expect(wrapper.get('[data-testid="stat-revenue"]').text()).toBe('$1,200.00')
    const net = wrapper.get('[data-testid="stat-net"]')
    expect([net.text(), net.classes('negative')]).toEqual(['-$300.00', true])
    expect(wrapper.get('[data-testid="stat-customers"]').text()).toBe('7')
    expect(wrapper.get('[data-testid="ar-overdue"]').text()).toBe('$150.00')
    expect(wrapper.get('[data-testid="ap-count"]').text()).toBe('2')
    const periods = wrapper.findAll('[data-testid="cash-flow-period"]')
    expect(periods.map((p) => p.find('h3').text())).toEqual(['30 Days', '60 Days', '90 Days'])
    expect(periods[0].findAll('dd').map((d) => d.text())).toEqual(['+$500.00', '-$700.00', '-$200.00'])
    expect(periods[0].findAll('dd')[2].classes('negative')).toBe(true)
    const amounts = wrapper.findAll('[data-testid="activity-amount"]')
    expect(amounts.map((a) => [a.text(), a.classes('negative')])).toEqual([['+$250.00', false], ['-$80.50', true]])
    expect(wrapper.findAll('[data-testid="activity-row"]').map((r) => r.attributes('href'))).toEqual(['/invoices/7', '/bills/3'])
  })

  it('switching the basis reloads the figures and charts but not the pinned reports', async () => {
    const calls = answer({ get_dashboard_data: ({ basis }) => data(basis === 'cash' ? 800 : 1200) })
    const { wrapper } = await mountView('/', routes)
    await wrapper.get('[data-testid="basis-cash"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_dashboard_data')).toEqual([{ basis: 'accrual' }, { basis: 'cash' }])
    expect(callsOf(calls, 'get_dashboard_chart_data')).toEqual([{ basis: 'accrual' }, { basis: 'cash' }])
    expect(callsOf(calls, 'list_custom_reports')).toHaveLength(1)
    expect(callsOf(calls, 'run_custom_report')).toHaveLength(1)
    expect(wrapper.get('[data-testid="stat-revenue"]').text()).toBe('$800.00')
    expect(wrapper.get('[data-testid="dashboard-subtitle"]').text()).toContain('Cash basis')
    expect(wrapper.findAll('[data-testid="pinned-report"]')).toHaveLength(1)
  })

  it('a refused figures call keeps the last figures and says so on the console', async () => {
    let fail = false
    answer({ get_dashboard_data: () => { if (fail) throw 'Database error: locked'; return data() } })
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { wrapper } = await mountView('/', routes)
    fail = true
    await wrapper.get('[data-testid="basis-cash"]').trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-testid="stat-revenue"]').text()).toBe('$1,200.00')
    expect(logged).toHaveBeenCalledWith('Failed to load dashboard data:', 'Database error: locked')
  })

  it('says on the screen that figures a refused call kept are from before, until a reading succeeds', async () => {
    let fail = false
    answer({ get_dashboard_data: () => (fail ? Promise.reject('Database error: locked') : data()) })
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { wrapper } = await mountView('/', routes)
    expect(wrapper.find('[data-testid="dashboard-error"]').exists()).toBe(false)
    fail = true
    await wrapper.get('[data-testid="basis-cash"]').trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-testid="dashboard-error"]').text()).toBe(
      'The dashboard could not be read: Database error: locked. What is shown is from an earlier reading, not the cash basis just asked for.',
    )
    fail = false
    await wrapper.get('[data-testid="basis-accrual"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="dashboard-error"]').exists()).toBe(false)
    logged.mockRestore()
  })

  it('keeps only the figures of the basis chosen last', async () => {
    const late = heldAnswer()
    answer({
      get_dashboard_data: ({ basis }) =>
        basis === 'cash' ? late.hold(data(500)) : data(),
    })
    const { wrapper } = await mountView('/', routes)
    await wrapper.get('[data-testid="basis-cash"]').trigger('click')
    await wrapper.get('[data-testid="basis-accrual"]').trigger('click')
    await late.releaseLast()
    expect(wrapper.get('[data-testid="stat-revenue"]').text()).toBe('$1,200.00')
  })

  it('runs each pinned report with its definition and shows 6 of its 8 rows', async () => {
    const calls = answer()
    const { wrapper } = await mountView('/', routes)
    expect(callsOf(calls, 'run_custom_report')).toEqual([{ query: JSON.parse(invoicesReport.definition) }])
    const card = wrapper.get('[data-testid="pinned-report"]')
    expect(card.find('h2').text()).toBe('Open invoices')
    const rows = card.findAll('[data-testid="pinned-row"]')
    expect(rows).toHaveLength(6)
    expect(rows[0].findAll('td').map((c) => c.text())).toEqual(['INV-1', '$1,234.50', '1,234.57'])
    expect(rows[1].findAll('td').map((c) => c.text())).toEqual(['INV-2', '—', '2'])
    expect(rows[2].findAll('td')[0].text()).toBe('—')
    expect(card.findAll('th').map((h) => h.classes('num'))).toEqual([false, true, true])
    expect(card.get('[data-testid="pinned-more"]').text()).toBe('Showing 6 of 8 rows')
  })

  it.each([
    ['the reports are not yet available', { list_custom_reports: () => { throw 'Command list_custom_reports is not yet available' } }],
    ['a definition cannot be read', { list_custom_reports: () => [{ ...invoicesReport, definition: '{' }] }],
  ])('pins nothing when %s', async (_, overrides) => {
    answer(overrides as Record<string, Handler>)
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { wrapper } = await mountView('/', routes)
    expect(wrapper.findAll('[data-testid="pinned-report"]')).toHaveLength(0)
    expect(logged.mock.calls.map((c) => c[0])).toContain('Failed to load pinned reports:')
    expect(wrapper.get('[data-testid="stat-revenue"]').text()).toBe('$1,200.00')
  })

  it('leaves out a pinned report whose run fails, and says "No data" for one without rows', async () => {
    const second = { ...invoicesReport, id: 6, name: 'Nothing yet', definition: '{"data_source":"bills"}' }
    answer({
      list_custom_reports: () => [invoicesReport, second],
      run_custom_report: ({ query }) => {
        if ((query as { data_source: string }).data_source === 'invoices') throw 'Validation error: Select at least one column'
        return { columns: [], rows: [], row_count: 0, truncated: false }
      },
    })
    const { wrapper } = await mountView('/', routes)
    const cards = wrapper.findAll('[data-testid="pinned-report"]')
    expect(cards.map((c) => c.find('h2').text())).toEqual(['Nothing yet'])
    expect(cards[0].get('[data-testid="pinned-empty"]').text()).toBe('No data')
  })

  it('draws six flat bars of "$0" for six months of nothing, and an empty aging bar', async () => {
    answer({ get_dashboard_chart_data: () => ({ revenue_expenses: months([0, 0, 0, 0, 0, 0]), ar_aging: zeroAging, ap_aging: zeroAging }) })
    const { wrapper } = await mountView('/', routes)
    const revenue = wrapper.findAll('[data-testid="bar-chart"]')[0]
    expect(revenue.findAll('[data-testid="bar-value"]').map((v) => v.text())).toEqual(Array(6).fill('$0'))
    expect(revenue.findAll('rect').map((r) => r.attributes('height'))).toEqual(Array(6).fill('0'))
    expect(revenue.findAll('[data-testid="bar-label"]').map((v) => v.text())).toEqual(['01', '02', '03', '04', '05', '06'])
    const aging = wrapper.get('[data-testid="ap-aging"]')
    expect(aging.findAll('[data-testid="aging-segment"]').map((s) => (s.element as HTMLElement).style.width)).toEqual(Array(5).fill('0%'))
    expect(aging.findAll('[data-testid="aging-amount"]').map((s) => s.text())).toEqual(Array(5).fill('$0'))
  })

  it('charts the last six months and the aging by its buckets, not the reply\'s total', async () => {
    answer()
    const { wrapper } = await mountView('/', routes)
    const revenue = wrapper.findAll('[data-testid="bar-chart"]')[0]
    expect(revenue.findAll('[data-testid="bar-label"]').map((v) => v.text())).toEqual(['03', '04', '05', '06', '07', '08'])
    const ar = wrapper.get('[data-testid="ar-aging"]')
    expect(ar.get('[data-testid="aging-total"]').text()).toBe('$1.0K')
    expect(ar.findAll('[data-testid="aging-segment"]').map((s) => (s.element as HTMLElement).style.width)).toEqual(['60%', '20%', '0%', '0%', '20%'])
    expect(ar.findAll('[data-testid="aging-segment"]')[0].attributes('title')).toBe('Current: $600.00')
  })

  it('says so when there are no months, and no activity', async () => {
    answer({
      get_dashboard_data: () => ({ ...data(), recent_activity: [] }),
      get_dashboard_chart_data: () => ({}),
    })
    const { wrapper } = await mountView('/', routes)
    expect(wrapper.text()).toContain('No revenue data available')
    expect(wrapper.text()).toContain('No expense data available')
    expect(wrapper.get('[data-testid="recent-activity"]').text()).toContain('No recent activity')
  })
})

describe('the chart rules', () => {
  it.each([
    [0, 'magnitude', '$0'], [-0.4, 'magnitude', '$0'], [999.4, 'magnitude', '$999'], [1000, 'magnitude', '$1.0K'],
    [-2500, 'magnitude', '$-2.5K'], [1_250_000, 'magnitude', '$1.3M'], [-2500, 'value', '$-2500'],
    [1_000_000, 'value', '$1.0M'],
  ] as const)('writes %d by its %s as %s', (value, by, text) => {
    expect(compactMoney(value, by)).toBe(text)
  })

  it('keeps bars between 20 and 60 wide and scales them to the largest at 140 for a chart of 180', () => {
    expect(layBars([{ label: 'a', value: 50 }, { label: 'b', value: -100 }], 180).map((b) => [b.x, b.width, b.height, b.fill]))
      .toEqual([[50, 60, 70, '#10b981'], [120, 60, 140, '#ef4444']])
    const many = layBars(Array.from({ length: 20 }, (_, i) => ({ label: String(i), value: i })))
    expect([many[0].width, many[1].x]).toEqual([20, 80])
    expect(layBars([{ label: 'small', value: 0.5 }])[0].height).toBe(80)
  })
})
