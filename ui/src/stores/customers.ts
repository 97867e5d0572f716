import type { Ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand, type VersionArgument } from '@/lib/invoke'
import type { CustomerPaymentSummary, EstimateSummary, InvoiceSummary } from '@/generated/commands'
import type { SalesOrderListRow as SalesOrderSummary } from '@/types/salesOrders'
import { createEntityStore, type RemoveManyResult } from './entityStore'
import type { CustomerFilter, CustomerListRow, MergePreviewLine } from '@/types/customers'
import type { Customer, CustomerContact, CustomerContactInput, CustomerInput } from '@/generated/commands'
import type { Owned } from '@/lib/invoke'

/** Rows the customer list asks the core for at a time. */
export const CUSTOMER_PAGE_SIZE = 100

/** The lists of a customer's documents on the customer page. */
export type CustomerDocumentCommand = 'get_invoices' | 'get_estimates' | 'get_customer_payments' | 'get_sales_orders'

/**
 * The customer screens' way to the core: the customer list, the customer being looked at, its
 * contacts and documents, and merging. A list fetched without a filter, and the
 * refresh after every change, is the first page of all customers: a company's customer file can
 * be long, and the screens that show it page through the core.
 */
export const useCustomerStore = defineStore('customer', () => {
  const store = createEntityStore<CustomerListRow, Owned<Customer>, CustomerFilter, number>({
    commands: {
      list: (filter) => invokeCommand('get_customers', { filter }),
      get: (id) => invokeCommand('get_customer', { id }),
      remove: (id) => invokeCommand('delete_customer', { id }),
    },
    defaultFilter: { per_page: CUSTOMER_PAGE_SIZE },
  })

  const customers: Ref<CustomerListRow[]> = store.items
  const currentCustomer: Ref<Owned<Customer> | null> = store.currentItem

  return {
    customers,
    currentCustomer,
    loading: store.loading,
    error: store.error,
    fetchCustomers: (filter?: CustomerFilter): Promise<void> => store.fetchItems(filter),
    fetchCustomer: (id: number): Promise<Owned<Customer>> => store.fetchItem(id),
    createCustomer: (customer: CustomerInput): Promise<Owned<Customer>> =>
      store.change(() => invokeCommand('create_customer', { customer })),
    updateCustomer: (customer: CustomerInput, extra?: VersionArgument): Promise<Owned<Customer>> =>
      store.change(() => invokeCommand('update_customer', { customer, ...extra })),
    deleteCustomer: (id: number): Promise<void> => store.remove(id),
    deleteCustomers: (ids: number[]): Promise<RemoveManyResult<number>> => store.removeMany(ids),
    /** A list for choosing one customer (the merge dialog), which leaves `customers` as it is. */
    pickCustomers: async (filter: CustomerFilter): Promise<CustomerListRow[]> =>
      (await store.runCommand(() => invokeCommand('get_customers', { filter }))) ?? [],
    /** The lists of a customer's documents. */
    customerDocuments: {
      get_invoices: async (customerId: number): Promise<InvoiceSummary[]> =>
        (await store.runCommand(() => invokeCommand('get_invoices', { filter: { customer_id: customerId } }))) ?? [],
      get_estimates: async (customerId: number): Promise<EstimateSummary[]> =>
        (await store.runCommand(() => invokeCommand('get_estimates', { filter: { customer_id: customerId } }))) ?? [],
      get_customer_payments: async (customerId: number): Promise<CustomerPaymentSummary[]> =>
        (await store.runCommand(() => invokeCommand('get_customer_payments', { customerId }))) ?? [],
      get_sales_orders: async (customerId: number): Promise<SalesOrderSummary[]> =>
        (await store.runCommand(() => invokeCommand('get_sales_orders', { filter: { customer_id: customerId } }))) ?? [],
    } satisfies Record<CustomerDocumentCommand, (customerId: number) => Promise<unknown[]>>,
    contacts: async (customerId: number): Promise<Owned<CustomerContact>[]> =>
      (await store.runCommand(() => invokeCommand('get_customer_contacts', { customerId }))) ?? [],
    createContact: (contact: CustomerContactInput): Promise<number> =>
      store.runCommand(() => invokeCommand('create_customer_contact', { contact })),
    updateContact: (contact: CustomerContactInput): Promise<null> =>
      store.runCommand(() => invokeCommand('update_customer_contact', { contact })),
    deleteContact: (id: number): Promise<null> => store.runCommand(() => invokeCommand('delete_customer_contact', { id })),
    mergePreview: async (loserId: number): Promise<MergePreviewLine[]> =>
      (await store.runCommand(() => invokeCommand('preview_customer_merge', { loserId }))) ?? [],
    mergeCustomers: (survivorId: number, loserId: number): Promise<null> =>
      store.runCommand(() => invokeCommand('merge_customers', { survivorId, loserId })),
  }
})
