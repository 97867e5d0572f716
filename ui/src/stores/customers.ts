import type { Ref } from 'vue'
import { defineStore } from 'pinia'
import type { PageCommand } from '@/lib/invoke'
import { createEntityStore, type RemoveManyResult } from './entityStore'
import type { Customer, CustomerContact, CustomerFilter, CustomerListRow, MergePreviewLine } from '@/views/customers/types'

/** Rows the customer list asks the core for at a time. */
export const CUSTOMER_PAGE_SIZE = 100

/**
 * The customer screens' way to the core: the customer list, the customer being looked at, its
 * contacts and documents, and merging. A list fetched without a filter, and the
 * refresh after every change, is the first page of all customers: a company's customer file can
 * be long, and the screens that show it page through the core.
 */
export const useCustomerStore = defineStore('customer', () => {
  const store = createEntityStore<CustomerListRow | Customer, number>({
    commands: {
      list: 'get_customers',
      get: 'get_customer',
      create: 'create_customer',
      update: 'update_customer',
      remove: 'delete_customer',
    },
    entityArg: 'customer',
    defaultFilter: { per_page: CUSTOMER_PAGE_SIZE },
  })

  // The list holds list rows and the current record is a whole customer; one generic store
  // serves both, so the two are named and typed here.
  const customers = store.items as Ref<CustomerListRow[]>
  const currentCustomer = store.currentItem as Ref<Customer | null>

  return {
    customers,
    currentCustomer,
    loading: store.loading,
    error: store.error,
    fetchCustomers: (filter?: CustomerFilter): Promise<void> => store.fetchItems(filter as Record<string, unknown> | undefined),
    fetchCustomer: (id: number): Promise<Customer> => store.fetchItem(id) as Promise<Customer>,
    createCustomer: (customer: Customer): Promise<Customer> => store.create<Customer>(customer),
    updateCustomer: (customer: Customer, extra?: Record<string, unknown>): Promise<Customer> =>
      store.update<Customer>(customer, extra),
    deleteCustomer: (id: number): Promise<void> => store.remove(id),
    deleteCustomers: (ids: number[]): Promise<RemoveManyResult<number>> => store.removeMany(ids),
    /** A list for choosing one customer (the merge dialog), which leaves `customers` as it is. */
    pickCustomers: async (filter: CustomerFilter): Promise<CustomerListRow[]> =>
      (await store.runCommand<CustomerListRow[] | null>('get_customers', { filter })) ?? [],
    /** One of the lists of a customer's documents, by the command that lists them. */
    customerDocuments: async <T>(command: PageCommand, args: Record<string, unknown>): Promise<T[]> =>
      (await store.runCommand<T[] | null>(command, args)) ?? [],
    contacts: async (customerId: number): Promise<CustomerContact[]> =>
      (await store.runCommand<CustomerContact[] | null>('get_customer_contacts', { customerId })) ?? [],
    createContact: (contact: Partial<CustomerContact>): Promise<unknown> =>
      store.runCommand('create_customer_contact', { contact }),
    updateContact: (contact: CustomerContact): Promise<unknown> => store.runCommand('update_customer_contact', { contact }),
    deleteContact: (id: CustomerContact['id']): Promise<unknown> => store.runCommand('delete_customer_contact', { id }),
    mergePreview: async (loserId: number): Promise<MergePreviewLine[]> =>
      (await store.runCommand<MergePreviewLine[] | null>('preview_customer_merge', { loserId })) ?? [],
    mergeCustomers: (survivorId: number, loserId: number): Promise<unknown> =>
      store.runCommand('merge_customers', { survivorId, loserId }),
  }
})
