import { describe, expect, it } from 'vitest'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom } from '@/testing/commandCore'
import ReceivePaymentView from './ReceivePaymentView.vue'

setUpViewTests({ now: new Date(2026, 2, 10, 10, 0) })

const routes = [
  { path: '/payments/receive', component: ReceivePaymentView },
  { path: '/:rest(.*)', component: stand('elsewhere') },
]

describe('receiving a payment', () => {
  it('shows each open invoice’s balance in that invoice’s currency', async () => {
    answerFrom(invoke, {
      get_customers: () => [{ id: 5, company_name: 'Acme Corp' }],
      get_bank_accounts: () => [],
      list_customer_credits: () => [],
      get_open_invoices_for_payment: () => [
        { id: 1, invoice_number: 'INV-1', invoice_date: '2026-02-01', due_date: '2026-03-01', total: 1000, balance_due: 1000, foreign_currency: 'EUR' },
        { id: 2, invoice_number: 'INV-2', invoice_date: '2026-02-02', due_date: '2026-03-02', total: 250.5, balance_due: 250.5, foreign_currency: null },
      ],
      get_received_payments: () => [],
    })
    const { wrapper } = await mountView('/payments/receive?customer=5', routes)
    const balances = wrapper.findAll('[data-testid="rp-balance"]').map((b) => b.text())
    expect(balances).toEqual(['€1,000.00', '$250.50'])
  })
})
