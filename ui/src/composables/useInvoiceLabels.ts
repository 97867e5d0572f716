import { settingsCommands } from '@/stores/settings'
import type { InvoiceLabels as InvoiceLabelsRecord } from '@/generated/commands'
import type { Owned } from '@/lib/invoke'

/** The wording printed on invoices: twelve captions and two optional standing texts. */
export type InvoiceLabels = Owned<InvoiceLabelsRecord>

export type InvoiceLabelKey = keyof InvoiceLabels

/** The standard wording, which also stands in for every caption left blank. */
export const STANDARD_LABELS: Readonly<InvoiceLabels> = Object.freeze({
  title: 'INVOICE',
  number: 'Invoice #',
  date: 'Invoice Date',
  due_date: 'Due Date',
  bill_to: 'Bill To',
  ship_to: 'Ship To',
  subtotal: 'Subtotal',
  total: 'Total',
  amount_paid: 'Amount Paid',
  balance_due: 'Balance Due',
  notes: 'Notes',
  terms: 'Terms & Conditions',
  intro: '',
  footer: '',
})

export const LABEL_KEYS = Object.keys(STANDARD_LABELS) as InvoiceLabelKey[]

/** The two texts that may stay empty; every other caption falls back to its standard text. */
const OPTIONAL_KEYS: ReadonlySet<InvoiceLabelKey> = new Set(['intro', 'footer'])

/**
 * The wording the core prints for a stored or sent value: each text trimmed, a caption that is
 * blank then taking its standard text. Values that are not texts are passed over.
 */
export function withDefaults(value?: unknown): InvoiceLabels {
  const labels: InvoiceLabels = { ...STANDARD_LABELS }
  if (!value || typeof value !== 'object') return labels
  const given = value as Record<string, unknown>
  for (const key of LABEL_KEYS) {
    const text = given[key]
    if (typeof text !== 'string') continue
    const trimmed = text.trim()
    if (OPTIONAL_KEYS.has(key) || trimmed !== '') labels[key] = trimmed
  }
  return labels
}

/** The stored wording; on any failure the standard wording, so a page never fails for want of it. */
export async function loadInvoiceLabels(): Promise<InvoiceLabels> {
  try {
    return withDefaults(await settingsCommands.invoiceLabels())
  } catch {
    return withDefaults()
  }
}

export function useInvoiceLabels() {
  return { STANDARD_LABELS, withDefaults, loadInvoiceLabels }
}
