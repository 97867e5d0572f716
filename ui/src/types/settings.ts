import type { DamagedTable, TaxRate } from '@/generated/commands'

/** The company's settings record as the settings page holds and sends it. */
export interface CompanySettings {
  id: number
  company_name: string
  address_line1?: string | null
  address_line2?: string | null
  city?: string | null
  state?: string | null
  postal_code?: string | null
  country?: string | null
  phone?: string | null
  email?: string | null
  website?: string | null
  tax_id?: string | null
  logo_path?: string | null
  currency_code: string
  // Number boxes put an empty text here when they are emptied; the core then refuses the save.
  fiscal_year_start_month: number | string
  invoice_prefix: string
  estimate_prefix: string
  next_invoice_number: number | string
  next_estimate_number: number | string
  default_payment_terms: number | string
  late_fee_enabled?: boolean
  late_fee_type?: string
  late_fee_value?: number | string
  late_fee_grace_days?: number | string
  late_fee_repeat_days?: number | string
  reminder_enabled?: boolean
  reminder_days_before_due?: number | string
  reminder_days_after_due?: string
  reminder_auto_send?: boolean
  entity_type: string
  auto_send_recurring_invoices?: boolean
  default_reporting_basis?: string
  federal_depositor_status?: string | null
  state_employer_id?: string | null
  created_at?: string | null
  updated_at?: string | null
  [other: string]: unknown
}

/** An active tax jurisdiction, as far as the rates need one. */
export interface Jurisdiction {
  id: number
  name: string
}

/** A tax rate as the list answers it: a stored row, its rate a number. */
export interface TaxRateRow extends Omit<TaxRate, 'id' | 'rate'> {
  id: number
  rate: number
}

