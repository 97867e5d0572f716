import type { VendorInput } from '@/generated/commands'
import type { StoredRecord } from '@/types/stored'
import { blankAddress } from '@/lib/address'

/** A vendor as the form holds it: what `create_vendor` / `update_vendor` take, its flags filled. */
export type VendorForm = StoredRecord<VendorInput, 'is_1099_eligible' | 'tax_id_type' | 'w9_received'>

/** A new vendor as the form starts it; the core numbers it when it is created. */
export function newVendorRecord(): VendorForm {
  return {
    company_name: '',
    contact_name: '',
    email: '',
    phone: '',
    website: '',
    ...blankAddress(),
    tax_id: '',
    is_1099_eligible: false,
    tax_id_type: 'ein',
    default_expense_account_id: null,
    payment_terms: 30,
    discount_percent: null,
    discount_days: null,
    notes: '',
    w9_received: false,
    is_active: true,
  }
}

/** A number field's text as a value: empty is none. */
export function numberOrNone(text: string | number | null | undefined): number | null {
  if (text === null || text === undefined || String(text).trim() === '') return null
  const n = Number(text)
  return Number.isFinite(n) ? n : null
}

/** The vendor's city, state and postal code as one line, empty parts left out. */
export function cityLine(v: Pick<VendorForm, 'city' | 'state' | 'postal_code'>): string {
  const place = [v.city, v.state].filter((p) => p && p.trim() !== '').join(', ')
  return [place, v.postal_code ?? ''].filter((p) => p.trim() !== '').join(' ')
}

export function hasAddress(v: VendorForm): boolean {
  return Boolean(v.address_line1 || v.city || v.state)
}
