import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import BudgetDetailView from './BudgetDetailView.vue'
import BudgetFormView from './BudgetFormView.vue'
import BudgetListView from './BudgetListView.vue'
import BudgetVsActualView from './BudgetVsActualView.vue'
import type { BudgetItem, BudgetSummary, BudgetWithItems, TriggeredAlert } from './types'
import { TYPING_PAUSE_MS } from '@/composables/useTypedSearch'
import { q } from '@/testing/byTestid'

setUpViewTests({ now: new Date(2026, 5, 15, 12) })

const routes = [
  { path: '/', component: stand('home') },
  { path: '/reports', component: stand('reports') },
  { path: '/budgets', component: BudgetListView },
  { path: '/budgets/new', component: BudgetFormView },
  { path: '/budgets/:id', component: BudgetDetailView },
  { path: '/budgets/:id/edit', component: BudgetFormView },
  { path: '/reports/budget-vs-actual', component: BudgetVsActualView },
]
const open = async (path: string) => (await mountView(path, routes, { from: '/' })).wrapper

const summary: BudgetSummary = {
  id: 3,
  name: 'Operations',
  fiscal_year: 2026,
  start_date: '2026-01-01',
  end_date: '2026-12-31',
  budget_type: 'annual',
  status: 'active',
  total_budgeted: 1000,
  total_spent: 1250,
  variance: -250,
  variance_percent: -25,
  item_count: 2,
}

function fired(n: number, account: string | null): TriggeredAlert {
  return {
    alert_id: n,
    budget_id: 3,
    budget_name: `Budget ${n}`,
    budget_item_id: account ? 9 : null,
    account_name: account,
    alert_type: 'threshold',
    threshold_percent: 80,
    budgeted_amount: 100,
    actual_amount: 85,
    current_percent: 85.25,
  }
}

function item(id: number, account: number, budgeted: number, extra: Partial<BudgetItem> = {}): BudgetItem {
  return {
    id,
    budget_id: 3,
    account_id: account,
    class_id: null,
    location_id: null,
    period_start: '2026-01-01',
    period_end: '2026-12-31',
    budgeted_amount: budgeted,
    actual_amount: 0,
    variance: budgeted,
    notes: '',
    created_at: null,
    updated_at: null,
    account_number: String(account),
    account_name: `Account ${account}`,
    class_name: null,
    location_name: null,
    is_income: false,
    ...extra,
  }
}

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_budgets: () => [summary],
    get_triggered_alerts: () => [],
    get_budget_fiscal_years: () => [],
    get_accounts: () => [
      { id: 60, account_number: '6000', name: 'Wages', is_active: true },
      { id: 61, account_number: '6100', name: 'Rent', is_active: true },
      { id: 62, account_number: '6200', name: 'Closed', is_active: false },
    ],
    get_classes: () => [{ id: 5, name: 'Camp', full_name: 'Programs:Camp' }],
    get_locations: () => [],
    ...overrides,
  })
}

describe('the budget list', () => {
  it('shows a budget with its period and variance, and a banner of the first three fired alerts', async () => {
    core({ get_triggered_alerts: () => [fired(1, null), fired(2, 'Rent'), fired(3, null), fired(4, null), fired(5, null)] })
    const w = await open('/budgets')
    expect(q(w, 'budget-period')[0].text()).toBe('Jan 1 - Dec 31, 2026')
    expect(q(w, 'budget-alert-count')[0].text()).toBe('5 budget alert(s) triggered')
    expect(q(w, 'budget-alert').map((a) => a.text())).toEqual([
      'Budget 1: 85.3% of budget used',
      'Budget 2 - Rent: 85.3% of budget used',
      'Budget 3: 85.3% of budget used',
    ])
    expect(q(w, 'budget-row')[0].text()).toContain('(-25.0%)')
  })

  it('asks once, a typing pause after the last key of a search', async () => {
    vi.useFakeTimers()
    const calls = core()
    const w = await open('/budgets')
    const box = w.find('[data-testid="budget-search"]')
    for (const text of ['o', 'op', 'ops', 'opsx']) {
      await box.setValue(text)
      vi.advanceTimersByTime(TYPING_PAUSE_MS / 2)
    }
    expect(callsOf(calls, 'get_budgets')).toHaveLength(1)
    vi.advanceTimersByTime(TYPING_PAUSE_MS / 2)
    await flushPromises()
    expect(callsOf(calls, 'get_budgets')).toEqual([{ filter: {} }, { filter: { search: 'opsx' } }])
    vi.useRealTimers()
  })

  it('falls back to the next, current and previous year when the years cannot be read', async () => {
    core({
      get_budget_fiscal_years: () => {
        throw 'Database error: gone'
      },
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = await open('/budgets')
    expect(w.findAll('#budget-year option').map((o) => o.text())).toEqual(['All Years', '2027', '2026', '2025'])
  })
})

/** The core of budget 3 stored with two lines, open to edit: it answers the reads and `writes`. */
function editedBudget(writes: Record<string, Handler>): Call[] {
  const stored: BudgetWithItems = {
    budget: { ...summary, id: 3, notes: null, created_at: null, updated_at: null },
    items: [item(11, 60, 100), item(12, 61, 200)],
    alerts: [],
  }
  return core({ get_budget_with_items: () => stored, update_budget: () => null, get_budget_items: () => stored.items, ...writes })
}

describe('the budget form', () => {
  it('creates a budget with its lines that have an account, over the dates the type gives', async () => {
    const calls = core({ create_budget: () => 3, create_budget_item: () => 1, get_budget_items: () => [], get_budget_with_items: () => null })
    const w = await open('/budgets/new')
    await w.find('#budget-name').setValue('Operations')
    await w.find('#budget-fiscal-year').setValue('2027')
    await w.find('#budget-form-type').setValue('quarterly')
    await w.find('[data-testid="budget-add-line"]').trigger('click')
    await w.find('[data-testid="budget-add-line"]').trigger('click')
    const lines = q(w, 'budget-line')
    expect(w.findAll('#budget-line-account-0 option').map((o) => o.text())).toEqual([
      'Select account',
      '6000 - Wages',
      '6100 - Rent',
    ])
    await lines[0].find('select').setValue('60')
    const amounts = q(w, 'budget-line-amount')
    await amounts[0].setValue('250')
    await amounts[0].trigger('blur')
    await amounts[1].setValue('100')
    await amounts[1].trigger('blur')
    expect(q(w, 'budget-form-total')[0].text()).toBe('$350.00')
    await w.find('form').trigger('submit')
    await flushPromises()
    const [created] = callsOf(calls, 'create_budget') as { budget: Record<string, unknown> }[]
    expect(created.budget).toMatchObject({ name: 'Operations', fiscal_year: 2027, start_date: '2027-01-01', end_date: '2027-03-31', total_budgeted: 350 })
    expect(callsOf(calls, 'create_budget_item')).toEqual([
      {
        item: {
          budget_id: 3,
          account_id: 60,
          period_start: '2027-01-01',
          period_end: '2027-03-31',
          budgeted_amount: 250,
          actual_amount: 0,
          variance: 250,
          notes: '',
        },
      },
    ])
  })

  it('deletes a removed line before it updates the others', async () => {
    const calls = editedBudget({ delete_budget_item: () => null, update_budget_item: () => null })
    const w = await open('/budgets/3/edit')
    expect(w.find('h1').text()).toBe('Edit Budget')
    await q(w, 'budget-remove-line')[0].trigger('click')
    await w.find('form').trigger('submit')
    await flushPromises()
    const order = calls.map((c) => c.name).filter((n) => /^(update|delete)_budget/.test(n))
    expect(order).toEqual(['update_budget', 'delete_budget_item', 'update_budget_item'])
    expect(callsOf(calls, 'delete_budget_item')).toEqual([{ id: 11 }])
  })

  it('saves an edited budget whole when a line was added without an account', async () => {
    const calls = editedBudget({ update_budget_item: () => null, create_budget_item: () => 13 })
    const w = await open('/budgets/3/edit')
    await w.find('[data-testid="budget-add-line"]').trigger('click')
    await w.find('[data-testid="budget-add-line"]').trigger('click')
    await q(w, 'budget-line')[3].find('select').setValue('61')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'update_budget_item').map((c) => (c as { item: BudgetItem }).item.id)).toEqual([11, 12])
    expect(callsOf(calls, 'create_budget_item')).toEqual([
      { item: expect.objectContaining({ budget_id: 3, account_id: 61 }) },
    ])
  })
})

describe('the budget detail', () => {
  it('labels an income-only budget by what it earned', async () => {
    core({
      get_budget_with_items: () => ({
        budget: { ...summary, total_budgeted: 1000, total_spent: 850, notes: null },
        items: [item(11, 40, 1000, { actual_amount: 850, is_income: true })],
        alerts: [],
      }),
    })
    const w = await open('/budgets/3')
    expect(q(w, 'budget-cards')[0].findAll('.label').map((l) => l.text())).toEqual(['Income Budgeted', 'Earned', 'Short', 'Of Target'])
    expect(q(w, 'budget-period-long')[0].text()).toBe('January 1, 2026 - December 31, 2026')
  })

  it('refreshes the actual amounts and shows them', async () => {
    let actual = 0
    const calls = core({
      get_budget_with_items: () => ({
        budget: { ...summary, total_spent: actual, notes: null },
        items: [item(11, 60, 1000, { actual_amount: actual })],
        alerts: [],
      }),
      refresh_budget_actuals: () => {
        actual = 420
        return null
      },
    })
    const w = await open('/budgets/3')
    await q(w, 'budget-refresh')[0].trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'refresh_budget_actuals')).toEqual([{ budgetId: 3 }])
    expect(q(w, 'budget-item-actual')[0].text()).toBe('$420.00')
  })

  it('says so when an alert above 100 % is refused', async () => {
    core({
      get_budget_with_items: () => ({ budget: { ...summary, notes: null }, items: [], alerts: [] }),
      create_budget_alert: () => {
        throw 'Validation error: Threshold percent must be between 0 and 100'
      },
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = await open('/budgets/3')
    await q(w, 'budget-add-alert')[0].trigger('click')
    const box = document.querySelector<HTMLInputElement>('[data-testid="budget-alert-threshold"]')!
    box.value = '150'
    box.dispatchEvent(new Event('input'))
    document.querySelector<HTMLFormElement>('#budget-alert-form')!.dispatchEvent(new Event('submit'))
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual(['Failed to create alert. Please try again.'])
    settleCurrentDialog(true)
  })
})

describe('the budget against actual report', () => {
  it('loads the budget named in the address and nets income against spending', async () => {
    core({
      get_budget_vs_actual: () => ({
        budget_id: 3,
        budget_name: 'Operations',
        fiscal_year: 2026,
        start_date: '2026-01-01',
        end_date: '2026-12-31',
        items: [
          { account_id: 40, account_number: '4000', account_name: 'Sales', account_category: 'revenue', budgeted_amount: 5000, actual_amount: 5500, variance: 500, variance_percent: 10, is_over_budget: false, is_income: true },
          { account_id: 60, account_number: '6000', account_name: 'Wages', account_category: 'expense', budgeted_amount: 3000, actual_amount: 3200, variance: -200, variance_percent: -6.67, is_over_budget: true, is_income: false },
        ],
        total_budgeted: 2000,
        total_actual: 2300,
        total_variance: 300,
        total_variance_percent: 15,
        income_budgeted: 5000,
        income_actual: 5500,
        spending_budgeted: 3000,
        spending_actual: 3200,
      }),
    })
    const w = await open('/reports/budget-vs-actual?budget_id=3')
    expect(q(w, 'bva-group').map((g) => g.text())).toEqual(['Revenue', 'Expense'])
    expect(q(w, 'bva-total')[0].text()).toContain('Net Income')
    expect(q(w, 'bva-total')[0].text()).toContain('$2,300.00')
    expect(q(w, 'bva-variance-percent')[0].text()).toBe('15.0%')
    expect(q(w, 'bva-unfavorable')[0].text()).toContain('Wages: $200.00 over (6.7%)')
    expect(q(w, 'bva-favorable')[0].text()).toContain('Sales: $500.00 ahead (10.0%)')
  })
})

describe('the budget against actual report follows the budget in its address', () => {
  function reportOf(id: number, name: string) {
    return {
      budget_id: id, budget_name: name, fiscal_year: 2026, start_date: '2026-01-01', end_date: '2026-12-31', items: [],
      total_budgeted: 0, total_actual: 0, total_variance: 0, total_variance_percent: 0,
      income_budgeted: 0, income_actual: 0, spending_budgeted: 0, spending_actual: 0,
    }
  }

  it('shows the budget a later link names, drops the slower answer for the one left and empties for none', async () => {
    const pending = new Map<number, (answer: unknown) => void>()
    core({
      get_budgets: () => [summary, { ...summary, id: 4, name: 'Events' }],
      get_budget_vs_actual: (args) => new Promise((resolve) => pending.set(args.budgetId as number, resolve)),
    })
    const { wrapper: w, router } = await mountView('/reports/budget-vs-actual?budget_id=3', routes, { from: '/' })
    await router.push('/reports/budget-vs-actual?budget_id=4')
    await flushPromises()
    expect([...pending.keys()]).toEqual([3, 4])
    pending.get(4)!(reportOf(4, 'Events'))
    await flushPromises()
    pending.get(3)!(reportOf(3, 'Operations'))
    await flushPromises()
    expect(w.find('[data-testid="report-content"]').text()).toContain('Events')
    expect(w.find('[data-testid="report-content"]').text()).not.toContain('Operations')
    expect((w.find('[data-testid="bva-budget"]').element as HTMLSelectElement).value).toBe('4')

    await router.push('/reports/budget-vs-actual')
    await flushPromises()
    expect(q(w, 'bva-empty')).toHaveLength(1)
    expect(w.find('[role="status"]').exists()).toBe(false)
  })

  it('marks the report of the budget left as not current when the budget a link names cannot be read', async () => {
    core({
      get_budgets: () => [summary, { ...summary, id: 4, name: 'Events' }],
      get_budget_vs_actual: (args) => (args.budgetId === 4 ? Promise.reject('Database error: locked') : reportOf(3, 'Operations')),
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { wrapper: w, router } = await mountView('/reports/budget-vs-actual?budget_id=3', routes, { from: '/' })
    expect(w.find('[data-testid="report-stale"]').exists()).toBe(false)
    await router.push('/reports/budget-vs-actual?budget_id=4')
    await flushPromises()
    expect(w.get('[data-testid="report-stale"]').text()).toContain('Not current')
    await router.push('/reports/budget-vs-actual?budget_id=3')
    await flushPromises()
    expect(w.find('[data-testid="report-stale"]').exists()).toBe(false)
    vi.mocked(console.error).mockRestore()
  })
})
