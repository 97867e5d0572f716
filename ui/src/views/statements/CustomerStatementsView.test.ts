import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom } from '@/testing/commandCore'
import CustomerStatementsView from './CustomerStatementsView.vue'
import type { StatementCustomer } from './statementsModel'

setUpViewTests({ now: new Date(2026, 2, 10, 12) })

const customer = (id: number, name: string, email: string): StatementCustomer => ({
  customer_id: id, customer_name: name, email, opening_balance: 0, closing_balance: 100, activity: 1, past_due_30: 0,
})
const both = [customer(1, 'Acme Supply', 'ap@acme.example'), customer(2, 'Birch & Co', 'pay@birch.example')]

/** get_statement_customers answers only when the test lets the next answer go. */
function slowCore() {
  const waiting: (() => void)[] = []
  answerFrom(invoke, {
    get_statement_customers: () => new Promise((resolve) => waiting.push(() => resolve(both))),
    get_customer_statement: () => ({
      customer_id: 1, customer_name: 'Acme Supply', email: 'ap@acme.example', address_lines: [], start_date: '2026-02-01',
      end_date: '2026-02-28', opening_balance: 0, lines: [], closing_balance: 100, unapplied_credits: 0,
      aging: { current: 100, days_1_30: 0, days_31_60: 0, days_61_90: 0, over_90: 0 },
    }),
  })
  return {
    answer: async (n = 1) => {
      for (let i = 0; i < n; i++) waiting.shift()?.()
      await flushPromises()
    },
  }
}

const rowsOf = (w: VueWrapper) => w.findAll('[data-testid^="stmt-row-"]').map((r) => r.attributes('data-testid'))
const button = (w: VueWrapper, id: string) => w.get(`[data-testid="${id}"]`)

describe('the statement run', () => {
  it('shows the rows and counts of a new list only once it has come, never the last one\'s', async () => {
    const core = slowCore()
    const { wrapper: w, router } = await mountView('/sales/statements?customer=1', [
      { path: '/sales/statements', component: CustomerStatementsView },
    ])
    await core.answer()
    expect(rowsOf(w)).toEqual(['stmt-row-1'])
    expect(button(w, 'stmt-email-chosen').text()).toBe('Email 1')

    // The whole run: until its list comes, neither the one customer's row nor its count stays.
    await router.push('/sales/statements')
    await flushPromises()
    expect(rowsOf(w)).toEqual([])
    expect(button(w, 'stmt-email-chosen').text()).toBe('Email')
    expect(button(w, 'stmt-email-chosen').attributes('disabled')).toBeDefined()
    await core.answer()
    expect(rowsOf(w)).toEqual(['stmt-row-1', 'stmt-row-2'])
    expect(button(w, 'stmt-email-chosen').text()).toBe('Email 2')
    expect(button(w, 'stmt-save').text()).toBe('Save 2 as PDF')
  })

  it('shows the later of two loads, even when the earlier one answers last', async () => {
    const answers: ((rows: StatementCustomer[]) => void)[] = []
    answerFrom(invoke, { get_statement_customers: () => new Promise((resolve) => answers.push(resolve)) })
    const { wrapper: w, router } = await mountView('/sales/statements', [
      { path: '/sales/statements', component: CustomerStatementsView },
    ])
    // Opened for one customer while the whole run is still being read.
    await router.push('/sales/statements?customer=2')
    await flushPromises()
    answers[1]([both[1]])
    await flushPromises()
    answers[0](both)
    await flushPromises()
    expect(rowsOf(w)).toEqual(['stmt-row-2'])
    expect(button(w, 'stmt-email-chosen').text()).toBe('Email 1')
  })
})
