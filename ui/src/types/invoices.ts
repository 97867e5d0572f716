/** The invoice records in the forms the core sends and takes. */
import type { StoredRecord } from './stored'
import type { InvoiceInput, InvoiceLineItemInput, PaymentInput, LateFeeResult, ReminderResult, LateFeeRunResult, LineAttribute, ReminderRunResult, WaiveResult } from '@/generated/commands'
import type { InvoiceSummary } from '@/generated/commands'
import type { InvoiceFilterInput } from '@/generated/commands'
import type { GivenFilter } from '@/lib/rows'

export type InvoiceStatus = 'draft' | 'sent' | 'viewed' | 'partial' | 'paid' | 'overdue' | 'void'

/** A free label/value detail printed on a document line (colour, size, imprint). */
export type { LineAttribute }

/** A line as the invoice form holds and sends it, with the page's own mark of a typed tax. */
export type InvoiceLineForm = StoredRecord<
  InvoiceLineItemInput,
  'line_order' | 'quantity' | 'unit_price' | 'discount_percent' | 'attributes' | 'tax_amount' | 'line_total'
> & {
  /** The page's own mark of a tax typed over the rate's; never sent. */
  tax_typed?: boolean
}

/** An invoice as the invoice form holds and sends it: the record's input with the figures the core fills. */
export type InvoiceForm = StoredRecord<
  Omit<InvoiceInput, 'status' | 'line_items'>,
  | 'currency_code'
  | 'exchange_rate'
  | 'subtotal'
  | 'tax_amount'
  | 'discount_amount'
  | 'discount_percent'
  | 'total'
  | 'amount_paid'
  | 'balance_due'
  | 'freight_amount'
  | 'reminder_count'
  | 'late_fee_amount'
> & {
  status: InvoiceStatus
  line_items: InvoiceLineForm[]
}

/** What `get_invoices` takes; every key is optional. */
export type InvoiceFilter = GivenFilter<InvoiceFilterInput>

export type PaymentMethod = 'cash' | 'check' | 'credit_card' | 'bank_transfer' | 'other'

/** A payment as the payment form holds and sends it. */
export type PaymentForm = StoredRecord<PaymentInput, 'to_undeposited_funds' | 'returned'>

/** One fee charged by a late-fee run. */
export type { LateFeeResult }

export type { LateFeeRunResult }

export type { WaiveResult }

export type { ReminderRunResult }

export type { ReminderResult }

export type { InvoiceSummary }
