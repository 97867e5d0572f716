import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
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

describe('receiving a payment from the customer a link names', () => {
  const invoiceOf = (customer: number) => ({
    id: customer, invoice_number: `INV-${customer}`, invoice_date: '2026-02-01', due_date: '2026-03-01',
    total: 100, balance_due: 100, foreign_currency: null,
  })
  const customerOf = (args: Record<string, unknown>) => Number(args.customerId ?? args.customer_id)

  it('follows the customer of each link while open, and fills nothing from a customer already left', async () => {
    const held: Record<number, () => void> = {}
    answerFrom(invoke, {
      get_customers: () => [5, 6, 7, 8].map((id) => ({ id, company_name: `Customer ${id}` })),
      get_bank_accounts: () => [],
      list_customer_credits: () => [],
      get_open_invoices_for_payment: (args) => {
        const customer = customerOf(args)
        // Customer 7's invoices come late, after the screen has moved on to customer 8.
        if (customer !== 7) return [invoiceOf(customer)]
        return new Promise((resolve) => (held[7] = () => resolve([invoiceOf(7)])))
      },
      get_received_payments: () => [],
    })
    const { wrapper, router } = await mountView('/payments/receive?customer=5', routes)
    const shown = () => ({
      customer: (wrapper.get('select#rp-customer').element as HTMLSelectElement).selectedOptions[0]?.text,
      invoices: wrapper.findAll('[data-testid="rp-invoice-row"]').map((r) => r.findAll('td')[1].text()),
    })
    expect(shown()).toEqual({ customer: 'Customer 5', invoices: ['INV-5'] })

    await router.push('/payments/receive?customer=6')
    await flushPromises()
    expect(shown()).toEqual({ customer: 'Customer 6', invoices: ['INV-6'] })

    await router.push('/payments/receive?customer=7')
    await flushPromises()
    await router.push('/payments/receive?customer=8')
    await flushPromises()
    held[7]()
    await flushPromises()
    expect(shown()).toEqual({ customer: 'Customer 8', invoices: ['INV-8'] })

    await router.push('/payments/receive')
    await flushPromises()
    expect(shown()).toEqual({ customer: 'Choose a customer…', invoices: [] })
    expect(wrapper.find('[data-testid="rp-invoices"]').exists()).toBe(false)
  })
})
