import type { CompanySettingsInput, DamagedTable, TaxRate } from '@/generated/commands'

/** Number boxes put an empty text here when they are emptied; the core then refuses the save. */
type NumberBox =
  | 'fiscal_year_start_month'
  | 'next_invoice_number'
  | 'next_estimate_number'
  | 'default_payment_terms'
  | 'late_fee_value'
  | 'late_fee_grace_days'
  | 'late_fee_repeat_days'
  | 'reminder_days_before_due'

/** The company's settings record as the settings page holds and sends it: the record the core
 *  takes, with its number boxes' texts and any further fields the core answers. */
export type CompanySettings = Omit<CompanySettingsInput, NumberBox | 'entity_type'> & {
  [K in keyof Pick<CompanySettingsInput, NumberBox>]: CompanySettingsInput[K] | string
} & {
  entity_type: string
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

