import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import ReconciliationView from './ReconciliationView.vue'
import { periodDates } from './reviewModel'


setUpViewTests({ now: new Date(2025, 1, 14, 10, 0) })

const account = { id: 3, name: 'Operating', account_type: 'checking', ledger_account_id: 1, current_balance: 0, is_active: true }
const line = (id: number, description: string, amount: number, status = 'unreconciled') => ({
  id, bank_account_id: 3, transaction_date: '2025-02-03', description, amount, reconciliation_status: status,
  matched_journal_entry_id: null, check_number: null, memo: null, payee: null,
})

function core(overrides: Record<string, Handler> = {}) {
  return answerFrom(invoke, {
    get_bank_account: () => account,
    get_bank_transactions: () => [line(11, 'OFFICE DEPOT 4471 02/03', -120)],
    get_bank_transaction_totals: () => ({ line_count: 1, money_in: 0, money_out: 120 }),
    get_reconciliation_summary: () => ({ total: 1, unreconciled: 1, matched: 0, reconciled: 0, excluded: 0, unreconciled_amount: -120 }),
    get_accounts: () => [
      { id: 1, account_number: '1000', name: 'Checking', category: 'asset' },
      { id: 6, account_number: '6100', name: 'Supplies', category: 'expense' },
      { id: 7, account_number: '6200', name: 'Postage', category: 'expense' },
    ],
    get_customers: () => [],
    get_vendors: () => [],
    get_bank_accounts: () => [account],
    get_classes: () => Promise.reject('Command get_classes not found'),
    get_locations: () => Promise.reject('Command get_locations not found'),
    suggest_bank_category: () => null,
    categorize_bank_transaction: () => 99,
    save_bank_rule: () => 5,
    apply_bank_rules: () => ({ categorized: 1, suggested: 0, failed: [] }),
    ...overrides,
  })
}

const q = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`)

async function openDialog() {
  const view = await mountView('/banking/accounts/3/reconcile', [
    { path: '/banking/accounts/:id/reconcile', component: ReconciliationView },
    { path: '/:rest(.*)', component: stand('other') },
  ])
  await q(view.wrapper, 'review-categorize').trigger('click')
  await flushPromises()
  return view.wrapper
}

describe('categorizing a bank line', () => {
  it('refuses a split that does not add up, then sends one that does, with no category of its own', async () => {
    const calls = core()
    const w = await openDialog()
    expect(q(w, 'cat-category').findAll('option').map((o) => o.text())).not.toContain('1000 - Checking')
    await q(w, 'cat-category').setValue(6)
    await q(w, 'cat-split').trigger('click')
    const amounts = () => w.findAll('[data-testid="split-line"] input[inputmode="decimal"]')
    const accountsOf = () => w.findAll('[data-testid="split-line"] select')
    await amounts()[0]!.setValue(100)
    await accountsOf()[1]!.setValue(7)
    await amounts()[1]!.setValue(19.99)
    expect(q(w, 'split-state').text()).toBe('$0.01 left to assign')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(q(w, 'cat-problem').text()).toBe('The split lines add up to 119.99, not the 120.00 of the line.')
    expect(callsOf(calls, 'categorize_bank_transaction')).toEqual([])

    await amounts()[1]!.setValue(20)
    expect(q(w, 'split-state').text()).toBe('Adds up')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'categorize_bank_transaction')).toEqual([
      {
        request: {
          bank_transaction_id: 11, category_account_id: 0, customer_id: null, vendor_id: null, payee: null, memo: null,
          class_id: null, location_id: null,
          splits: [
            { account_id: 6, amount: 100, class_id: null, location_id: null, memo: null },
            { account_id: 7, amount: 20, class_id: null, location_id: null, memo: null },
          ],
        },
      },
    ])
    expect(q(w, 'categorize-dialog').exists()).toBe(false)
  })

  it('makes a rule from the line, categorizes it, then runs the rules', async () => {
    const calls = core()
    const w = await openDialog()
    await q(w, 'cat-category').setValue(6)
    await q(w, 'cat-make-rule').setValue(true)
    expect((q(w, 'cat-rule-text').element as HTMLInputElement).value).toBe('OFFICE DEPOT')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(calls.map((c) => c.name).filter((n) => ['save_bank_rule', 'categorize_bank_transaction', 'apply_bank_rules'].includes(n))).toEqual([
      'save_bank_rule', 'categorize_bank_transaction', 'apply_bank_rules',
    ])
    expect(callsOf(calls, 'save_bank_rule')[0]).toMatchObject({
      rule: { name: 'OFFICE DEPOT', match_text: 'OFFICE DEPOT', direction: 'out', match_type: 'contains', priority: 100, bank_account_id: 3, category_account_id: 6, auto_post: true },
    })
    // A single category goes with an empty split list: the core reads splits as a list.
    expect(callsOf(calls, 'categorize_bank_transaction')[0]).toMatchObject({
      request: { bank_transaction_id: 11, category_account_id: 6, splits: [] },
    })
    expect(q(w, 'review-rules-notice').text()).toBe('Bank rules: 1 categorized')
  })

  it('offers the active classes and locations and sends the ones chosen', async () => {
    const calls = core({
      get_classes: () => [{ id: 4, name: 'Retail' }],
      get_locations: () => [{ id: 8, name: 'Austin' }],
    })
    const w = await openDialog()
    expect(callsOf(calls, 'get_classes')).toEqual([{ filter: { is_active: true } }])
    expect(callsOf(calls, 'get_locations')).toEqual([{ filter: { is_active: true } }])
    await q(w, 'cat-category').setValue(6)
    await w.find('#cat-class').setValue(4)
    await w.find('#cat-location').setValue(8)
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'categorize_bank_transaction')[0]).toMatchObject({
      request: { bank_transaction_id: 11, category_account_id: 6, class_id: 4, location_id: 8 },
    })
  })

  it('a failed posting is told and the dialog stays open', async () => {
    core({ categorize_bank_transaction: () => Promise.reject('Validation error: The books are closed') })
    const w = await openDialog()
    await q(w, 'cat-category').setValue(6)
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual(['Failed to categorize: Validation error: The books are closed'])
    expect(q(w, 'categorize-dialog').exists()).toBe(true)
  })
})

describe('the period buttons', () => {
  it.each([
    ['this-month', '2025-02-01', '2025-02-28'],
    ['last-month', '2025-01-01', '2025-01-31'],
    ['this-quarter', '2025-01-01', '2025-03-31'],
    ['last-quarter', '2024-10-01', '2024-12-31'],
    ['this-year', '2025-01-01', '2025-12-31'],
    ['last-year', '2024-01-01', '2024-12-31'],
    ['all', '', ''],
  ] as const)('%s', (which, from, to) => {
    expect(periodDates(which, new Date(2025, 1, 14))).toEqual({ from, to })
  })
})

describe('the bank feed of a long statement', () => {
  it('pages through every line it counts, and a new filter starts again on the first page', async () => {
    const page = (n: number) => Array.from({ length: n }, (_, i) => line(100 + i, `LINE ${i}`, -1))
    const calls = core({
      get_bank_transactions: (args) => {
        const { page: p } = (args as { filter: { page: number } }).filter
        return page(p === 30 ? 50 : 100)
      },
      get_bank_transaction_totals: () => ({ line_count: 2950, money_in: 0, money_out: 2950 }),
    })
    const { wrapper } = await mountView('/banking/accounts/3/reconcile', [
      { path: '/banking/accounts/:id/reconcile', component: ReconciliationView },
    ])
    expect(wrapper.findAll('[data-testid="review-row"]')).toHaveLength(100)
    expect(q(wrapper, 'review-pager-count').text()).toBe('1–100 of 2,950 lines')
    const first = callsOf(calls, 'get_bank_transactions')[0]!.filter as Record<string, unknown>
    expect(first).toMatchObject({ bank_account_id: 3, reconciliation_status: 'unreconciled', page: 1, per_page: 100 })
    // The count is of the same filter, without its page.
    expect(callsOf(calls, 'get_bank_transaction_totals')[0]).toEqual({
      filter: { bank_account_id: 3, sort_direction: 'desc', reconciliation_status: 'unreconciled' },
    })

    await q(wrapper, 'review-pager-next').trigger('click')
    await flushPromises()
    expect(q(wrapper, 'review-pager-count').text()).toBe('101–200 of 2,950 lines')
    expect(callsOf(calls, 'get_bank_transactions').at(-1)!.filter).toMatchObject({ page: 2 })

    await wrapper.find('#rv-sign').setValue('negative')
    await flushPromises()
    expect(callsOf(calls, 'get_bank_transactions').at(-1)!.filter).toMatchObject({ page: 1, amount_sign: 'negative' })
  })
})

describe('the bank feed read twice at once', () => {
  it('shows the lines and the count of the later read, even when the earlier one answers last', async () => {
    // The first filter's answers are held until the second filter's read has answered.
    let release: () => void = () => {}
    const held = new Promise<void>((resolve) => (release = resolve))
    const slowly = <T,>(status: unknown, answer: T) => (status === 'matched' ? held.then(() => answer) : answer)
    core({
      get_bank_transactions: (args) => {
        const { reconciliation_status: status } = (args as { filter: { reconciliation_status?: string } }).filter
        return slowly(status, status === 'matched' ? [line(12, 'MATCHED ONE', -5, 'matched')] : [line(11, 'OFFICE DEPOT 4471 02/03', -120), line(13, 'PAYROLL', 900, 'reconciled')])
      },
      get_bank_transaction_totals: (args) => {
        const { reconciliation_status: status } = (args as { filter: { reconciliation_status?: string } }).filter
        return slowly(status, { line_count: status === 'matched' ? 1 : 2, money_in: 0, money_out: 0 })
      },
    })
    const { wrapper } = await mountView('/banking/accounts/3/reconcile', [
      { path: '/banking/accounts/:id/reconcile', component: ReconciliationView },
    ])
    await wrapper.find('#rv-status').setValue('matched')
    await flushPromises()
    await wrapper.find('#rv-status').setValue('')
    await flushPromises()
    release()
    await flushPromises()
    expect(wrapper.findAll('[data-testid="review-row"]').map((r) => r.findAll('td')[1]!.text())).toEqual(['OFFICE DEPOT 4471 02/03', 'PAYROLL'])
    expect(q(wrapper, 'review-pager-count').text()).toBe('1–2 of 2 lines')
  })
})
