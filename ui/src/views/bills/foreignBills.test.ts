import { describe, expect, it } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom } from '@/testing/commandCore'
import BillDetailView from './BillDetailView.vue'
import BillListView from './BillListView.vue'
import PayBillsView from './PayBillsView.vue'
import { one } from '@/testing/byTestid'

setUpViewTests({ now: new Date(2025, 4, 20, 10, 0) })

const routes = [
  { path: '/bills', component: BillListView },
  { path: '/bills/pay', component: PayBillsView },
  { path: '/bills/:id', component: BillDetailView },
  { path: '/:rest(.*)', component: stand('elsewhere') },
]

const figures = (text: string) => text.match(/[€$][\d,.]+/g) ?? []
const inBody = (id: string) => document.body.querySelector<HTMLElement>(`[data-testid="${id}"]`)

const euroBill = {
  id: 7,
  bill_number: 'BILL-7',
  vendor_id: 2,
  vendor_name: 'Rhein Tools',
  currency_code: 'EUR',
  exchange_rate: 1.1,
  bill_date: '2025-05-01',
  due_date: '2025-05-31',
  status: 'partial',
  subtotal: 1000,
  tax_amount: 50,
  total: 1050,
  amount_paid: 250,
  balance_due: 800,
  line_items: [{ id: 1, account_id: 60, account_name: 'Tools', description: 'Drills', quantity: 4, unit_price: 250, line_total: 1000, line_order: 1 }],
}

function core(extra: Record<string, () => unknown> = {}) {
  return answerFrom(invoke, {
    get_bill: () => euroBill,
    get_bill_payments: () => [
      { id: 31, bill_id: 7, payment_date: '2025-05-02', amount: 250, payment_method: 'cash', reference_number: null, discount_amount: 0, voided: false },
    ],
    get_bank_accounts: () => [],
    get_vendors: () => [],
    get_recurring_bills: () => [],
    get_bill_discount_offer: () => null,
    ...extra,
  })
}

describe('a bill in another currency', () => {
  it('shows every figure of the bill and its payment dialog in that currency', async () => {
    core()
    const { wrapper } = await mountView('/bills/7', routes)
    expect(figures(one(wrapper, 'bd-line').text())).toEqual(['€250.00', '€1,000.00'])
    expect(figures(one(wrapper, 'bd-figures').text())).toEqual(['€1,000.00', '€50.00', '€1,050.00', '€250.00', '€800.00'])
    expect(figures(one(wrapper, 'bd-summary').text())).toEqual(['€1,050.00', '€250.00', '€800.00'])
    expect(figures(one(wrapper, 'bd-payment').text())).toEqual(['€250.00'])
    await one(wrapper, 'bd-pay').trigger('click')
    const dialog = inBody('bill-payment')!
    expect(dialog.querySelector('.money-input__sign')?.textContent).toBe('€')
    expect(dialog.textContent).toContain('Balance due: €800.00')
  })

  it('lists the bill in its currency and counts it in the company’s in the figures', async () => {
    core({
      get_bills: () => [
        { ...euroBill, total: 1050, balance_due: 800 },
        { id: 8, bill_number: 'BILL-8', vendor_id: 3, vendor_name: 'Local', currency_code: 'USD', exchange_rate: 1,
          bill_date: '2025-05-01', due_date: '2025-05-31', status: 'unpaid', total: 100, balance_due: 100 },
      ],
    })
    const { wrapper } = await mountView('/bills', routes)
    const rows = wrapper.findAll('[data-testid="bill-row"]')
    expect(rows.map((r) => figures(r.text()))).toEqual([['€1,050.00', '€800.00'], ['$100.00', '$100.00']])
    // 800 EUR at 1.10 is 880 USD of payables, plus the 100 USD bill.
    expect(wrapper.text()).toContain('Total Unpaid$980.00')
  })

  it('shows what is owed on it in its currency on Pay Bills', async () => {
    core({
      get_bills_to_pay: () => [
        { id: 7, bill_number: 'BILL-7', vendor_id: 2, vendor_name: 'Rhein Tools', bill_date: '2025-05-01', due_date: '2025-05-22',
          total: 1050, balance_due: 800, discount: null, foreign_currency: 'EUR' },
      ],
      get_vendor_payments: () => [],
    })
    const { wrapper } = await mountView('/bills/pay', routes)
    expect(figures(one(wrapper, 'pb-row').text())).toEqual(['€800.00'])
  })
})
