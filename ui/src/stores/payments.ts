import { invokeCommand } from '@/lib/invoke'
import { bankAccountRows } from '@/lib/bankAccounts'

/** The online-payment settings row. The two secret keys come back as their masks only. */
export interface PaymentSettings {
  id: number
  stripe_enabled: boolean
  stripe_publishable_key: string | null
  stripe_secret_key: string | null
  stripe_webhook_secret: string | null
  payment_instructions: string | null
  stripe_payout_account_id: number | null
  created_at: string | null
  updated_at: string | null
}

export interface InvoicePaymentLink {
  id: number | null
  invoice_id: number
  stripe_payment_link_id: string | null
  stripe_payment_intent_id: string | null
  link_url: string
  amount: number
  currency: string
  status: string
  expires_at: string | null
  created_at: string | null
}

export interface ReconcileResult {
  paid: boolean
  amount: number
}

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

declare module '@/types/replies' {
  interface PageReplies {
  }
}
