import { addDays, todayIso } from '@/composables/useDates'
import type { Estimate, EstimateStatus } from './types'

/** Rows the estimate list asks for at a time. */
export const ESTIMATE_PAGE_SIZE = 100

export const STATUS_OPTIONS: { value: string; label: string }[] = [
  { value: '', label: 'All statuses' },
  { value: 'draft', label: 'Draft' },
  { value: 'sent', label: 'Sent' },
  { value: 'accepted', label: 'Accepted' },
  { value: 'rejected', label: 'Rejected' },
  { value: 'converted', label: 'Converted' },
  { value: 'expired', label: 'Expired' },
]

export function statusLabel(status: string): string {
  return STATUS_OPTIONS.find((o) => o.value === status && o.value !== '')?.label ?? status
}


export function newEstimate(): Estimate {
  return {
    estimate_number: '',
    customer_id: 0,
    estimate_date: todayIso(),
    // Thirty days after the estimate's own (local) date, never the UTC calendar's.
    expiry_date: addDays(todayIso(), 30),
    status: 'draft',
    subtotal: 0,
    tax_amount: 0,
    discount_amount: 0,
    discount_percent: 0,
    total: 0,
    notes: '',
    terms: '',
    footer: '',
    line_items: [],
  }
}

/** The page's own totals before saving (the core computes them again). */
export function withTotals(e: Estimate): Estimate {
  let subtotal = 0
  let tax = 0
  for (const l of e.line_items) {
    const gross = l.quantity * l.unit_price
    subtotal += gross - (gross * (l.discount_percent ?? 0)) / 100
    tax += l.tax_amount ?? 0
  }
  const discount = (subtotal * (e.discount_percent ?? 0)) / 100
  return { ...e, subtotal, tax_amount: tax, discount_amount: discount, total: subtotal - discount + tax }
}

export function formRefusal(e: Estimate): string | null {
  if (!e.customer_id) return 'Please select a customer'
  if (e.line_items.length === 0) return 'Please add at least one line item'
  return null
}

/** The statuses an estimate may be moved to by hand from its status. */
export function nextStatuses(status: EstimateStatus): EstimateStatus[] {
  if (status === 'draft') return ['sent']
  if (status === 'sent') return ['accepted', 'rejected']
  return []
}
