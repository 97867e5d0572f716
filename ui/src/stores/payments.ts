import { invokeCommand, type Owned } from '@/lib/invoke'
import { bankAccountRows } from '@/lib/bankAccounts'
import type { InvoicePaymentLink, PaymentSettings } from '@/generated/commands'
import type { ReconcileResult as ReconcileResultRecord } from '@/generated/commands'

/** The online-payment settings row. The two secret keys come back as their masks only. */
export type { PaymentSettings }

export type { InvoicePaymentLink }

export type ReconcileResult = Owned<ReconcileResultRecord>

export interface PayoutAccount {
  id: number
  name: string
  institution_name?: string | null
  is_active: boolean
}

export function emptyPaymentSettings(): PaymentSettings {
  return {
    id: 1,
    stripe_enabled: false,
    stripe_publishable_key: '',
    stripe_secret_key: '',
    stripe_webhook_secret: null,
    payment_instructions: '',
    stripe_payout_account_id: null,
    created_at: null,
    updated_at: null,
  }
}

export const paymentCommands = {
  settings: () => invokeCommand('get_payment_settings'),
  saveSettings: (settings: PaymentSettings) => invokeCommand('update_payment_settings', { settings }),
  bankAccounts: bankAccountRows,
  activeLink: (invoiceId: number) => invokeCommand('get_active_payment_link', { invoiceId }),
  createLink: (invoiceId: number) => invokeCommand('create_stripe_payment_link', { invoiceId }),
  checkPayment: (invoiceId: number) => invokeCommand('reconcile_invoice_payment', { invoiceId }),
}
