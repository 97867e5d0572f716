import type { Ref } from 'vue'
import { defineStore } from 'pinia'
import { createEntityStore, type RemoveManyResult } from './entityStore'
import type { Customer, CustomerFilter, CustomerListRow } from '@/views/customers/types'

/** Rows the customer list asks the core for at a time. */
export const CUSTOMER_PAGE_SIZE = 100

/**
 * The customer list and the customer being looked at. A list fetched without a filter, and the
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
    updateCustomer: (customer: Customer): Promise<Customer> => store.update<Customer>(customer),
    deleteCustomer: (id: number): Promise<void> => store.remove(id),
    deleteCustomers: (ids: number[]): Promise<RemoveManyResult<number>> => store.removeMany(ids),
  }
})
