import { computed, ref, type Ref } from 'vue'
import { defineStore } from 'pinia'
import { roundCents } from '@/lib/format'
import { invokeCommand, type VersionArgument } from '@/lib/invoke'
import { storedRows } from '@/lib/rows'
import { createEntityStore } from './entityStore'
import type {
  InvoiceForm as Invoice,
  InvoiceFilter,
  InvoiceSummary,
  LateFeeRunResult,
  PaymentForm as Payment,
  WaiveResult,
} from '@/types/invoices'

/** Rows the invoice list asks the core for at a time. */
export const INVOICE_PAGE_SIZE = 100

/**
 * What is still owed on the listed invoices that are sent and neither paid nor void, in the
 * company's currency: an invoice in another currency counts at its own rate, as receivables hold
 * it. A draft is not owed yet: it has not been posted to receivables.
 */
export function outstandingOf(rows: readonly InvoiceSummary[]): number {
  try {
    return rows
      .filter((r) => r.status !== 'paid' && r.status !== 'void' && r.status !== 'draft')
      .reduce((sum, r) => sum + roundCents((r.balance_due ?? 0) * (r.exchange_rate || 1)), 0)
  } catch (e) {
    console.error('Error computing totalOutstanding:', e)
    return 0
  }
}

/**
 * The invoice screens' way to the core: the invoice list, the invoice being looked at with its
 * payments, and the actions on one invoice. After every change the list is fetched again as its
 * first page, the way the list screen first shows it.
 */
export const useInvoiceStore = defineStore('invoice', () => {
  const store = createEntityStore<InvoiceSummary, Invoice, InvoiceFilter, number>({
    commands: {
      list: (filter) => invokeCommand('get_invoices', { filter }),
      get: (id) => invokeCommand('get_invoice', { id }),
      remove: (id) => invokeCommand('delete_invoice', { id }),
    },
    defaultFilter: { per_page: INVOICE_PAGE_SIZE },
  })

  const invoices: Ref<InvoiceSummary[]> = store.items
  const currentInvoice: Ref<Invoice | null> = store.currentItem
  const payments = ref<Payment[]>([])
  const totalOutstanding = computed(() => outstandingOf(invoices.value))

  async function recordPayment(payment: Payment): Promise<Payment> {
    const answer = await store.runCommand(() => invokeCommand('record_payment', { payment }))
    if (currentInvoice.value?.id === payment.invoice_id) await store.fetchItem(payment.invoice_id)
    await store.fetchItems()
    return answer
  }

  async function fetchPayments(invoiceId: number): Promise<Payment[]> {
    const list = (await store.runCommand(() => invokeCommand('get_invoice_payments', { invoiceId }))) ?? []
    payments.value = list
    return list
  }

  return {
    invoices,
    currentInvoice,
    payments,
    loading: store.loading,
    error: store.error,
    totalOutstanding,
    fetchInvoices: (filter?: InvoiceFilter): Promise<void> => store.fetchItems(filter),
    fetchInvoice: (id: number): Promise<Invoice> => store.fetchItem(id),
    createInvoice: (invoice: Invoice, extra?: { timeEntryIds?: number[] }): Promise<Invoice> =>
      store.change(() => invokeCommand('create_invoice', { invoice, ...extra })),
    updateInvoice: (invoice: Invoice, extra?: VersionArgument): Promise<Invoice> =>
      store.change(() => invokeCommand('update_invoice', { invoice, ...extra })),
    deleteInvoice: (id: number): Promise<void> => store.remove(id),
    recordPayment,
    fetchPayments,
    voidInvoice: async (id: number): Promise<void> => {
      await store.runCommand(() => invokeCommand('void_invoice', { id }))
    },
    deletePayment: async (paymentId: number): Promise<void> => {
      await store.runCommand(() => invokeCommand('delete_payment', { paymentId }))
    },
    waiveLateFees: (invoiceId: number, date: string | null): Promise<WaiveResult> =>
      store.runCommand(() => invokeCommand('waive_invoice_late_fees', { invoiceId, date })),
    applyPendingLateFees: (asOf: string | null): Promise<LateFeeRunResult> =>
      store.runCommand(() => invokeCommand('process_pending_late_fees', { asOf })),
  }
})

export interface ProjectRow {
  id: number
  name: string
}

export interface CustomerOption {
  id: number
  display_name: string
}

/**
 * What the invoice screens read from neighbouring parts of the program. These hold no state and
 * leave the store's error alone: a lookup that fails falls back where the screen uses it.
 */
export const invoiceLookups = {
  activeCustomers: async () =>
    (await invokeCommand('get_customers', { filter: { is_active: true } })) ?? [],
  customer: (id: number) => invokeCommand('get_customer', { id }),
  contacts: async (customerId: number) =>
    (await invokeCommand('get_customer_contacts', { customerId })) ?? [],
  setCustomerTerms: (customerId: number, terms: number) =>
    invokeCommand('set_customer_payment_terms', { customerId, terms }),
  projects: async (): Promise<ProjectRow[]> => storedRows(await invokeCommand('get_projects', { filter: {} })),
  freightTaxRate: (customerId: number, taxRateId: number | null) =>
    invokeCommand('freight_tax_rate', { customerId, taxRateId }),
}
