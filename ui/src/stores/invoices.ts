import { computed, ref, type Ref } from 'vue'
import { defineStore } from 'pinia'
import { roundCents } from '@/lib/format'
import { invokeCommand } from '@/lib/invoke'
import type { Customer, CustomerContact } from '@/views/customers/types'
import { createEntityStore } from './entityStore'
import type {
  Invoice,
  InvoiceFilter,
  InvoiceSummary,
  LateFeeRunResult,
  Payment,
  WaiveResult,
} from '@/views/invoices/types'

/** Rows the invoice list asks the core for at a time. */
export const INVOICE_PAGE_SIZE = 100

/**
 * What is still owed on the listed invoices that are neither paid nor void, in the company's
 * currency: an invoice in another currency counts at its own rate, as receivables hold it.
 */
export function outstandingOf(rows: readonly InvoiceSummary[]): number {
  try {
    return rows
      .filter((r) => r.status !== 'paid' && r.status !== 'void')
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
  const store = createEntityStore<InvoiceSummary | Invoice, number>({
    commands: {
      list: 'get_invoices',
      get: 'get_invoice',
      create: 'create_invoice',
      update: 'update_invoice',
      remove: 'delete_invoice',
    },
    entityArg: 'invoice',
    defaultFilter: { per_page: INVOICE_PAGE_SIZE },
  })

  const invoices = store.items as Ref<InvoiceSummary[]>
  const currentInvoice = store.currentItem as Ref<Invoice | null>
  const payments = ref<Payment[]>([])
  const totalOutstanding = computed(() => outstandingOf(invoices.value))

  async function recordPayment(payment: Payment): Promise<Payment> {
    const answer = await store.runCommand<Payment>('record_payment', { payment })
    if (currentInvoice.value?.id === payment.invoice_id) await store.fetchItem(payment.invoice_id)
    await store.fetchItems()
    return answer
  }

  async function fetchPayments(invoiceId: number): Promise<Payment[]> {
    const list = (await store.runCommand<Payment[] | null>('get_invoice_payments', { invoiceId })) ?? []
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
    fetchInvoices: (filter?: InvoiceFilter): Promise<void> =>
      store.fetchItems(filter as Record<string, unknown> | undefined),
    fetchInvoice: (id: number): Promise<Invoice> => store.fetchItem(id) as Promise<Invoice>,
    createInvoice: (invoice: Invoice, extra?: Record<string, unknown>): Promise<Invoice> =>
      store.create<Invoice>(invoice, extra),
    updateInvoice: (invoice: Invoice, extra?: Record<string, unknown>): Promise<Invoice> =>
      store.update<Invoice>(invoice, extra),
    deleteInvoice: (id: number): Promise<void> => store.remove(id),
    recordPayment,
    fetchPayments,
    voidInvoice: (id: number): Promise<unknown> => store.runCommand('void_invoice', { id }),
    deletePayment: (paymentId: number): Promise<unknown> => store.runCommand('delete_payment', { paymentId }),
    waiveLateFees: (invoiceId: number, date: string | null): Promise<WaiveResult> =>
      store.runCommand<WaiveResult>('waive_invoice_late_fees', { invoiceId, date }),
    applyPendingLateFees: (asOf: string | null): Promise<LateFeeRunResult> =>
      store.runCommand<LateFeeRunResult>('process_pending_late_fees', { asOf }),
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
    (await invokeCommand<CustomerOption[] | null>('get_customers', { filter: { is_active: true } })) ?? [],
  customer: (id: number) => invokeCommand<Customer>('get_customer', { id }),
  contacts: async (customerId: number) =>
    (await invokeCommand<CustomerContact[] | null>('get_customer_contacts', { customerId })) ?? [],
  setCustomerTerms: (customerId: number, terms: number) =>
    invokeCommand('set_customer_payment_terms', { customerId, terms }),
  projects: async () => (await invokeCommand<ProjectRow[] | null>('get_projects', { filter: {} })) ?? [],
  freightTaxRate: (customerId: number, taxRateId: number | null) =>
    invokeCommand<unknown>('freight_tax_rate', { customerId, taxRateId }),
}
