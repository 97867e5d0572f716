/** The customer form's model: what a new customer starts with and what a save sends. */
import type { CustomerInput } from '@/generated/commands'
import type { StoredRecord } from '@/types/stored'
import { blankAddress } from '@/lib/address'

/** A customer as the form holds and sends it: what the core takes, its three flags filled. */
export type CustomerForm = StoredRecord<CustomerInput, 'shipping_same_as_billing' | 'tax_exempt' | 'is_active'>

/**
 * The form edits the record with its two numbers as typed, so a cleared field stays cleared. A
 * number field's model may come back as a number once something numeric is typed in it.
 */
export interface CustomerFormState {
  record: CustomerForm
  termsText: string | number
  creditLimitText: string | number
}

export function newCustomerRecord(): CustomerForm {
  return {
    company_name: '',
    first_name: '',
    last_name: '',
    email: '',
    phone: '',
    mobile: '',
    ...blankAddress('billing_'),
    ...blankAddress('shipping_', ''),
    shipping_contact_name: '',
    shipping_same_as_billing: true,
    payment_terms: 30,
    tax_exempt: false,
    is_active: true,
    notes: '',
  }
}

function numberText(value: number | null | undefined): string {
  return value === null || value === undefined ? '' : String(value)
}

/** The form over a record: a copy of every field, so fields without a control keep their values. */
export function formStateFrom(customer: CustomerForm): CustomerFormState {
  const record = JSON.parse(JSON.stringify(customer)) as CustomerForm
  return { record, termsText: numberText(record.payment_terms), creditLimitText: numberText(record.credit_limit) }
}

export type SaveCheck = { ok: true; customer: CustomerForm } | { ok: false; error: string }

const INT32_MAX = 2147483647

/**
 * The record a save sends. The core judges every rule of a customer; the page only refuses what
 * it could not send at all (a fraction of a day, a credit limit that is no number). An empty
 * number or a tax rate of none is left out, which stores no value.
 */
export function customerForSave(state: CustomerFormState): SaveCheck {
  const customer: CustomerForm = { ...state.record }

  const terms = String(state.termsText).trim()
  if (terms === '') {
    delete customer.payment_terms
  } else {
    const n = Number(terms)
    if (!Number.isInteger(n) || Math.abs(n) > INT32_MAX) {
      return { ok: false, error: 'Payment terms must be a whole number of days' }
    }
    customer.payment_terms = n
  }

  const limit = String(state.creditLimitText).trim()
  if (limit === '') {
    delete customer.credit_limit
  } else {
    const n = Number(limit)
    if (!Number.isFinite(n)) return { ok: false, error: 'Credit limit must be a number' }
    customer.credit_limit = n
  }

  if (customer.tax_rate_id === null || customer.tax_rate_id === undefined) delete customer.tax_rate_id
  return { ok: true, customer }
}
