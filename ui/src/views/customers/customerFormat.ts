/** Display rules and small computations the customer screens share. */
import type { Customer } from '@/generated/commands'
import type { CustomerInvoice, CustomerPayment, MergePreviewLine } from './types'

function filled(text: string | null | undefined): text is string {
  return typeof text === 'string' && text.trim() !== ''
}

/** "First Last", the one that is there, or "Unknown" when neither is. */
export function displayNameFromParts(first: string | null | undefined, last: string | null | undefined): string {
  if (filled(first) && filled(last)) return `${first} ${last}`
  if (filled(first)) return first
  if (filled(last)) return last
  return 'Unknown'
}

/** The company name when there is one, else the person's name. */
export function customerDisplayName(customer: Pick<Customer, 'company_name' | 'first_name' | 'last_name'>): string {
  return filled(customer.company_name) ? customer.company_name : displayNameFromParts(customer.first_name, customer.last_name)
}

/** "12 customers", "1 customer". */
export function customerCount(n: number): string {
  return `${n} ${n === 1 ? 'customer' : 'customers'}`
}

function plural(n: number): string {
  return n === 1 ? '' : 's'
}

export function bulkDeleteMessage(n: number): string {
  return (
    `You're about to permanently delete ${n} customer${plural(n)}. This cannot be undone.\n\n` +
    "Customers that have invoices or other history can't be deleted and will be skipped — deactivate those instead."
  )
}

export function bulkDeleteNote(deleted: number, failed: number): string {
  if (failed === 0) return `Deleted ${deleted} customer${plural(deleted)}.`
  return `Deleted ${deleted}. ${failed} could not be deleted because they have invoices or other history — deactivate those instead.`
}

/** "partially_invoiced" → "Partially invoiced". */
export function statusLabel(status: string | null | undefined): string {
  const words = (status ?? '').replace(/_/g, ' ')
  return words.charAt(0).toUpperCase() + words.slice(1)
}

const STATUS_BADGES: Readonly<Record<string, string>> = {
  paid: 'badge-success',
  accepted: 'badge-success',
  partial: 'badge-warning',
  overdue: 'badge-danger',
  rejected: 'badge-danger',
  void: '',
  draft: '',
}

/** The badge class of a document status: a plain (grey) badge has none of its own. */
export function statusBadgeClass(status: string | null | undefined): string {
  const s = status ?? ''
  return Object.hasOwn(STATUS_BADGES, s) ? STATUS_BADGES[s] : 'badge-info'
}

export interface CustomerFigures {
  outstanding: number
  invoiced: number
  paid: number
  openInvoices: number
}

const UNPOSTED = new Set(['draft', 'void'])

export function customerFigures(invoices: readonly CustomerInvoice[], payments: readonly CustomerPayment[]): CustomerFigures {
  let outstanding = 0
  let invoiced = 0
  let openInvoices = 0
  for (const invoice of invoices) {
    if (UNPOSTED.has(invoice.status)) continue
    invoiced += invoice.total ?? 0
    if (invoice.status !== 'paid') {
      outstanding += invoice.balance_due ?? 0
      openInvoices++
    }
  }
  const paid = payments.filter((p) => !p.voided_at).reduce((sum, p) => sum + (p.amount ?? 0), 0)
  return { outstanding, invoiced, paid, openInvoices }
}

/** "3 × time entries". */
export function mergeLineText([table, count]: MergePreviewLine): string {
  return `${count} × ${table.replace(/_/g, ' ')}`
}

/** The lines of an address that are there: street lines, "City, ST 12345", country. */
export function addressLines(parts: {
  line1?: string | null
  line2?: string | null
  city?: string | null
  state?: string | null
  postal?: string | null
  country?: string | null
}): string[] {
  const lines: string[] = []
  if (filled(parts.line1)) lines.push(parts.line1)
  if (filled(parts.line2)) lines.push(parts.line2)
  const region = [parts.state, parts.postal].filter(filled).join(' ')
  const place = [parts.city, region].filter(filled).join(', ')
  if (place) lines.push(place)
  if (filled(parts.country)) lines.push(parts.country)
  return lines
}

export function billingAddress(c: Customer): string[] {
  return addressLines({
    line1: c.billing_address_line1,
    line2: c.billing_address_line2,
    city: c.billing_city,
    state: c.billing_state,
    postal: c.billing_postal_code,
    country: c.billing_country,
  })
}

export function shippingAddress(c: Customer): string[] {
  const lines = addressLines({
    line1: c.shipping_address_line1,
    line2: c.shipping_address_line2,
    city: c.shipping_city,
    state: c.shipping_state,
    postal: c.shipping_postal_code,
    country: c.shipping_country,
  })
  if (lines.length && filled(c.shipping_contact_name)) lines.unshift(`Attn: ${c.shipping_contact_name}`)
  return lines
}

/** "Net 30 days"; a customer without terms is on the usual thirty days. */
export function termsText(terms: number | null | undefined): string {
  return `Net ${terms ?? 30} days`
}
