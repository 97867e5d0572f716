import { invokeCommand } from '@/lib/invoke'
import { sentNumber, sentOptionalNumber } from '@/lib/formNumbers'
import type { CompanySettings } from '@/types/settings'
import type { CompanySettingsInput, InvoiceLabelsInput, TaxRate, TaxRateInput } from '@/generated/commands'
import { storedRows } from '@/lib/rows'

/**
 * The settings screens' way to the core: the company's settings, its document wording, logo and
 * tax rates, which other forms (a customer's tax rate) and the frame (the company's name, fiscal
 * year and type) read too. These hold no state, so they are plain functions; each screen keeps
 * what it shows, and a failure reaches the caller as the core's text.
 */
export const settingsCommands = {
  companySettings: () => invokeCommand('get_company_settings'),
  saveCompanySettings: async (settings: CompanySettings) =>
    invokeCommand('update_company_settings', { settings: companySettingsSent(settings) }),
  applyNonprofitChart: () => invokeCommand('apply_nonprofit_chart'),

  /** The stored document wording as the core keeps it; the page fills in what is missing. */
  invoiceLabels: () => invokeCommand('get_invoice_labels'),
  saveInvoiceLabels: (labels: InvoiceLabelsInput) => invokeCommand('update_invoice_labels', { labels }),
  resetInvoiceLabels: () => invokeCommand('reset_invoice_labels'),
  logoPreview: (path: string) => invokeCommand('read_logo_preview', { path }),

  taxRates: async () => storedRows(await invokeCommand('get_tax_rates')),
  createTaxRate: async (rate: TaxRateInput) => invokeCommand('create_tax_rate', { rate: taxRateSent(rate) }),
  updateTaxRate: async (rate: TaxRateInput) => invokeCommand('update_tax_rate', { rate: taxRateSent(rate) }),
  activeJurisdictions: async () =>
    (await invokeCommand('get_tax_jurisdictions', { filter: { is_active: true } })) ?? [],
}

/** The settings form's copy as the core reads it. */
export function companySettingsSent(settings: CompanySettings): CompanySettingsInput {
  // A box the record read never had is sent as it was (absent), for the core to judge.
  const number = (value: number | string, label: string) =>
    value === undefined ? value : sentNumber(value, label)
  return {
    ...settings,
    fiscal_year_start_month: number(settings.fiscal_year_start_month, 'Fiscal year start month'),
    next_invoice_number: number(settings.next_invoice_number, 'Next invoice number'),
    next_estimate_number: number(settings.next_estimate_number, 'Next estimate number'),
    default_payment_terms: number(settings.default_payment_terms, 'Default payment terms'),
    late_fee_value: sentOptionalNumber(settings.late_fee_value, 'Late fee'),
    late_fee_grace_days: sentOptionalNumber(settings.late_fee_grace_days, 'Grace days'),
    late_fee_repeat_days: sentOptionalNumber(settings.late_fee_repeat_days, 'Repeat days'),
    reminder_days_before_due: sentOptionalNumber(settings.reminder_days_before_due, 'Days before due'),
  }
}

/** The tax rate dialog's form as the core reads it. */
export function taxRateSent(rate: TaxRateInput): TaxRateInput {
  return { ...rate, rate: sentNumber(rate.rate, 'Rate') }
}
