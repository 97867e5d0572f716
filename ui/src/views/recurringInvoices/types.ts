export * from '@/types/recurringInvoices'
// The area's records as the core declares them.
export type { GeneratedRecurringInvoice, RecurringInvoice, RecurringInvoiceInput, RecurringInvoiceListRow } from '@/generated/commands'
