import { addDays, todayIso } from '@/lib/dates'
import { withDocumentFigures } from '@/views/invoices/invoiceModel'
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


/** How long an estimate stands: "Valid until" is this many days after its date. */
export const ESTIMATE_VALID_DAYS = 30

export function newEstimate(): Estimate {
  return {
    estimate_number: '',
    customer_id: 0,
    estimate_date: todayIso(),
    // Thirty days after the estimate's own (local) date, never the UTC calendar's.
    expiry_date: addDays(todayIso(), ESTIMATE_VALID_DAYS),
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

/** The estimate carrying the figures the core will store for it, the page's marks left off its lines. */
export function withTotals(e: Estimate): Estimate {
  return withDocumentFigures(e, 0)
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
