import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import type { InvoicePaymentLink, PaymentSettings } from '@/stores/payments'
import { invoke } from '@/testing/invokeMock'
import { setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import OnlinePaymentCard from './OnlinePaymentCard.vue'
import type { Invoice } from './types'

setUpViewTests()

const settings = { id: 1, stripe_enabled: true } as PaymentSettings
const link: InvoicePaymentLink = {
  id: 7,
  invoice_id: 12,
  stripe_payment_link_id: 'plink_1',
  stripe_payment_intent_id: null,
  link_url: 'https://pay.example/plink_1',
  amount: 80,
  currency: 'usd',
  status: 'active',
  expires_at: null,
  created_at: null,
}

function invoice(fields: Partial<Invoice> = {}): Invoice {
  return { id: 12, status: 'sent', balance_due: 80, ...fields } as Invoice
}

async function open(handlers: Record<string, Handler> = {}, inv: Invoice = invoice()) {
  const calls = answerFrom(invoke, {
    get_payment_settings: () => settings,
    get_active_payment_link: () => null,
    ...handlers,
  })
  const wrapper = mount(OnlinePaymentCard, { props: { invoice: inv } })
  await flushPromises()
  return { wrapper, calls }
}

describe('the Online Payment panel', () => {
  it.each([
    ['Stripe off', { get_payment_settings: () => ({ ...settings, stripe_enabled: false }) }, invoice()],
    ['a void invoice', {}, invoice({ status: 'void' })],
    ['nothing due', {}, invoice({ balance_due: 0 })],
  ])('is not shown with %s', async (_case, handlers, inv) => {
    const { wrapper } = await open(handlers, inv)
    expect(wrapper.find('[data-testid="online-payment"]').exists()).toBe(false)
  })

  it('makes a link and offers it to the printed invoice', async () => {
    const { wrapper, calls } = await open({ create_stripe_payment_link: () => link })
    await wrapper.find('[data-testid="online-payment-create"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'create_stripe_payment_link')).toEqual([{ invoiceId: 12 }])
    expect((wrapper.find('[data-testid="online-payment-link"]').element as HTMLInputElement).value).toBe(link.link_url)
    expect(wrapper.emitted('update:payLink')?.at(-1)).toEqual([link.link_url])
  })

  it('shows the server refusal in red', async () => {
    const { wrapper } = await open({
      create_stripe_payment_link: () => {
        throw 'Invalid API Key provided: sk_test_****'
      },
    })
    await wrapper.find('[data-testid="online-payment-create"]').trigger('click')
    await flushPromises()
    const line = wrapper.find('[data-testid="online-payment-message"]')
    expect(line.text()).toBe('Invalid API Key provided: sk_test_****')
    expect(line.classes()).toContain('form-error')
  })

  it('records a payment found and asks for the invoice again; says when there is none yet', async () => {
    let paid = false
    const { wrapper, calls } = await open({
      get_active_payment_link: () => link,
      reconcile_invoice_payment: () => (paid ? { paid: true, amount: 50 } : { paid: false, amount: 0 }),
    })
    await wrapper.find('[data-testid="online-payment-check"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="online-payment-message"]').text()).toBe(
      'No payment found yet — the link is still awaiting payment.',
    )
    expect(wrapper.emitted('paid')).toBeUndefined()
    paid = true
    await wrapper.find('[data-testid="online-payment-check"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="online-payment-message"]').text()).toBe('Payment of $50.00 received and recorded.')
    expect(wrapper.emitted('paid')).toHaveLength(1)
    expect(callsOf(calls, 'get_active_payment_link')).toHaveLength(2)
  })

  it('copies the link, and clears the line when the clipboard refuses', async () => {
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('denied'))
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
    const { wrapper } = await open({ get_active_payment_link: () => link })
    await wrapper.find('[data-testid="online-payment-copy"]').trigger('click')
    await flushPromises()
    expect(writeText).toHaveBeenCalledWith(link.link_url)
    expect(wrapper.find('[data-testid="online-payment-message"]').text()).toBe('Payment link copied to clipboard.')
    await wrapper.find('[data-testid="online-payment-copy"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="online-payment-message"]').exists()).toBe(false)
  })
})
