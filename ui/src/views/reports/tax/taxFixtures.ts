/** 1099 reports for the tests of the 1099 report screen and of the official forms. */
import type { Form1099Report, Form1099Vendor } from '@/stores/taxReports'

export const vendor1099 = (over: Partial<Form1099Vendor> = {}): Form1099Vendor => ({
  vendor_id: 1, vendor_number: null, company_name: 'Alder Build', contact_name: null, address_line1: '1 Main St',
  address_line2: null, city: 'Salem', state: 'OR', postal_code: '97301', tax_id: '123456789', tax_id_type: 'ein',
  total_payments: 2500, payment_count: 3, paid_total: 2500, not_counted: 0, ...over,
})

export function report1099(over: Partial<Form1099Report> = {}): Form1099Report {
  return {
    tax_year: 2026, threshold: 2000, total_vendors: 3, vendors_above_threshold: 1, total_reportable_payments: 2500,
    vendors: [vendor1099()], counts: 'all', counted_accounts: [], ...over,
  }
}
