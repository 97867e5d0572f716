import type { Customer as CustomerRecord } from '@/generated/commands'
import type { Owned } from '@/lib/invoke'

export type Customer = Owned<CustomerRecord>

/** A stored, active customer with a billing address and no shipping one. */
export function customer(fields: Partial<Customer> = {}): Customer {
  return {
    id: 5,
    customer_number: 'C-005',
    company_name: 'Acme Corp',
    first_name: 'Ann',
    last_name: 'Lee',
    email: 'ap@acme.test',
    phone: null,
    mobile: '555-0199',
    billing_address_line1: '1 Main St',
    billing_address_line2: 'Suite 2',
    billing_city: 'Springfield',
    billing_state: 'IL',
    billing_postal_code: '62701',
    billing_country: 'US',
    shipping_address_line1: null,
    shipping_address_line2: null,
    shipping_city: null,
    shipping_state: null,
    shipping_postal_code: null,
    shipping_country: null,
    shipping_contact_name: null,
    shipping_same_as_billing: true,
    payment_terms: 15,
    credit_limit: null,
    tax_rate_id: null,
    tax_exempt: false,
    notes: 'Call first\nDock at back',
    is_active: true,
    created_at: null,
    updated_at: null,
    row_version: 1,
    ...fields,
  }
}
