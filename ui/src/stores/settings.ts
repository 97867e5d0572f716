import { asSent, invokeCommand } from '@/lib/invoke'
import type { CompanySettings, Jurisdiction, NonprofitChartResult, TaxRate } from '@/types/settings'
import type { CompanySettingsInput, TaxRateInput } from '@/generated/commands'

/**
 * The settings screens' way to the core: the company's settings, its document wording, logo and
 * tax rates, which other forms (a customer's tax rate) and the frame (the company's name, fiscal
 * year and type) read too. These hold no state, so they are plain functions; each screen keeps
 * what it shows, and a failure reaches the caller as the core's text.
 */
export const settingsCommands = {
  companySettings: () => invokeCommand('get_company_settings'),
  saveCompanySettings: (settings: CompanySettings) => invokeCommand('update_company_settings', { settings: asSent<CompanySettingsInput>(settings) }),
  applyNonprofitChart: () => invokeCommand('apply_nonprofit_chart'),

  /** The stored document wording as the core keeps it; the page fills in what is missing. */
  invoiceLabels: () => invokeCommand('get_invoice_labels'),
  saveInvoiceLabels: (labels: Record<string, unknown>) => invokeCommand('update_invoice_labels', { labels }),
  resetInvoiceLabels: () => invokeCommand('reset_invoice_labels'),
  logoPreview: (path: string) => invokeCommand('read_logo_preview', { path }),

  taxRates: async () => (await invokeCommand('get_tax_rates')) ?? [],
  createTaxRate: (rate: TaxRate) => invokeCommand('create_tax_rate', { rate: asSent<TaxRateInput>(rate) }),
  updateTaxRate: (rate: TaxRate) => invokeCommand('update_tax_rate', { rate: asSent<TaxRateInput>(rate) }),
  activeJurisdictions: async () =>
    (await invokeCommand('get_tax_jurisdictions', { filter: { is_active: true } })) ?? [],
}

