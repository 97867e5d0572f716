import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { dialogQueue } from '@/stores/dialogs'
import type { PaymentSettings } from '@/stores/payments'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import PaymentsSection from './PaymentsSection.vue'

setUpViewTests()

const MASK = '\u2022'.repeat(8)

function stored(fields: Partial<PaymentSettings> = {}): PaymentSettings {
  return {
    id: 1,
    stripe_enabled: true,
    stripe_publishable_key: 'pk_test_123',
    stripe_secret_key: `${MASK}9xQz`,
    stripe_webhook_secret: MASK,
    payment_instructions: null,
    stripe_payout_account_id: null,
    created_at: '2024-06-01 10:00:00',
    updated_at: '2024-06-02 10:00:00',
    ...fields,
  }
}

const accounts = [
  { id: 3, name: 'Operating', institution_name: 'First Bank', is_active: true },
  { id: 4, name: 'Petty', institution_name: null, is_active: true },
  { id: 5, name: 'Closed', institution_name: null, is_active: false },
]

async function open(handlers: Record<string, Handler> = {}) {
  const calls = answerFrom(invoke, {
    get_payment_settings: () => stored(),
    get_bank_accounts: () => accounts,
    ...handlers,
  })
  const { wrapper } = await mountView('/', [{ path: '/', component: PaymentsSection }])
  return { wrapper, calls }
}

describe('the Payments settings', () => {
  it('shows the secret key only as its mask and sends the mask back untouched', async () => {
    const { wrapper, calls } = await open({ update_payment_settings: (args) => args.settings })
    const secret = wrapper.find('#stripe-secret-key').element as HTMLInputElement
    expect(secret.type).toBe('password')
    expect(secret.value).toBe(`${MASK}9xQz`)
    const options = wrapper.findAll('#stripe-payout-account option').map((o) => o.text())
    expect(options).toEqual(['Default Cash account', 'Operating — First Bank', 'Petty'])

    await wrapper.find('#stripe-payout-account').setValue('3')
    await wrapper.find('[data-testid="payment-instructions"]').setValue('Wire to 1234')
    await wrapper.find('[data-testid="payment-settings-form"]').trigger('submit')
    await flushPromises()
    const sent = callsOf(calls, 'update_payment_settings')[0].settings as PaymentSettings
    expect(sent).toMatchObject({
      id: 1,
      stripe_secret_key: `${MASK}9xQz`,
      stripe_webhook_secret: MASK,
      stripe_payout_account_id: 3,
      payment_instructions: 'Wire to 1234',
      created_at: '2024-06-01 10:00:00',
    })
    expect(dialogQueue.map((d) => d.message)).toContain('Payment settings saved successfully!')
  })

  it('hides the keys while Stripe is off and still saves them', async () => {
    const { wrapper, calls } = await open({ update_payment_settings: (args) => args.settings })
    await wrapper.find('[data-testid="stripe-enabled"]').setValue(false)
    expect(wrapper.find('#stripe-secret-key').exists()).toBe(false)
    expect(wrapper.find('[data-testid="payment-instructions"]').exists()).toBe(true)
    await wrapper.find('[data-testid="payment-settings-form"]').trigger('submit')
    await flushPromises()
    const sent = callsOf(calls, 'update_payment_settings')[0].settings as PaymentSettings
    expect(sent.stripe_enabled).toBe(false)
    expect(sent.stripe_publishable_key).toBe('pk_test_123')
    expect(sent.stripe_secret_key).toBe(`${MASK}9xQz`)
  })

  it('falls back to an empty form when loading fails, and says when a save fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { wrapper } = await open({
      get_payment_settings: () => {
        throw 'Database error: disk I/O error'
      },
      update_payment_settings: () => {
        throw 'Database error: FOREIGN KEY constraint failed'
      },
    })
    expect((wrapper.find('[data-testid="stripe-enabled"]').element as HTMLInputElement).checked).toBe(false)
    expect(error).toHaveBeenCalledWith('Failed to load payment settings:', 'Database error: disk I/O error')
    await wrapper.find('[data-testid="payment-settings-form"]').trigger('submit')
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toContain('Failed to save payment settings. Please try again.')
    error.mockRestore()
  })
})
