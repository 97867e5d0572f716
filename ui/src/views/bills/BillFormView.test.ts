import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom } from '@/testing/commandCore'
import BillFormView from './BillFormView.vue'

setUpViewTests({ now: new Date(2026, 2, 10, 12) })

function core(): void {
  answerFrom(invoke, {
    get_classes: () => [],
    get_vendors: () => [
      { id: 1, company_name: 'Acme Paper' },
      { id: 2, company_name: 'Metro Power' },
    ],
    get_accounts: () => [
      { id: 60, account_number: '6000', name: 'Office Supplies', category: 'expense' },
      { id: 61, account_number: '6100', name: 'Utilities', category: 'expense' },
    ],
    get_currencies: () => [],
    get_products: () => [],
    get_locations: () => [],
    get_next_bill_number: () => 'BILL-0007',
    get_vendor: ({ id }) => (id === 2 ? { id: 2, payment_terms: 15, default_expense_account_id: 61 } : { id: 1, payment_terms: null, default_expense_account_id: null }),
  })
}

const accountsOf = (w: VueWrapper) => w.findAll('[data-testid="bf-line-account"]').map((s) => (s.element as HTMLSelectElement).value)

describe('a new bill', () => {
  it('starts its lines on the vendor’s usual expense account, and leaves a chosen one alone', async () => {
    core()
    const { wrapper: w } = await mountView('/bills/new', [
      { path: '/bills', component: stand('list') },
      { path: '/bills/new', name: 'bill-new', component: BillFormView },
    ])
    await flushPromises()
    expect(accountsOf(w)).toEqual(['0'])
    await w.get('[data-testid="bf-line-account"]').setValue('60')
    await w.get('[data-testid="bf-add-line"]').trigger('click')
    await w.get('[data-testid="bf-vendor"]').setValue('2')
    await flushPromises()
    // The blank line takes Utilities; the one given Office Supplies keeps it.
    expect(accountsOf(w)).toEqual(['60', '61'])
    await w.get('[data-testid="bf-add-line"]').trigger('click')
    expect(accountsOf(w)).toEqual(['60', '61', '61'])
  })
})
