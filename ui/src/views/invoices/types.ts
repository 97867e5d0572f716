import type { InvoiceForm, InvoiceLineForm, PaymentForm } from '@/types/invoices'

export * from '@/types/invoices'

// The invoice screens edit their own copies of an invoice, its lines and a payment.
export type Invoice = InvoiceForm
export type InvoiceLineItem = InvoiceLineForm
export type Payment = PaymentForm
