import type { Ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand } from '@/lib/invoke'
import { createEntityStore, type RemoveManyResult } from './entityStore'
import type { Vendor, VendorFilter, VendorSummary } from '@/views/vendors/types'

/** A vendor as the pickers show it. */
export interface VendorChoice {
  id: number
  company_name: string
  vendor_number?: string | null
}

/**
 * Vendor look-ups for the forms that choose a vendor (a product's primary vendor). The core
 * searches, so a long vendor list is never loaded whole.
 */
export const vendorCommands = {
  vendor: (id: number) => invokeCommand<{ company_name?: string | null } | null>('get_vendor', { id }),
  searchActive: async (term: string) =>
    (await invokeCommand<VendorChoice[] | null>('get_vendors', { filter: { search: term, is_active: true } })) ?? [],
}

/** The vendor screens' way to the core: the vendor list with balances and the vendor looked at. */
export const useVendorStore = defineStore('vendor', () => {
  const store = createEntityStore<VendorSummary | Vendor, number>({
    commands: {
      list: 'get_vendors',
      get: 'get_vendor',
      create: 'create_vendor',
      update: 'update_vendor',
      remove: 'delete_vendor',
    },
    entityArg: 'vendor',
  })
  const vendors = store.items as Ref<VendorSummary[]>
  const currentVendor = store.currentItem as Ref<Vendor | null>
  return {
    vendors,
    currentVendor,
    loading: store.loading,
    error: store.error,
    fetchVendors: (filter?: VendorFilter): Promise<void> => store.fetchItems(filter as Record<string, unknown> | undefined),
    fetchVendor: (id: number): Promise<Vendor> => store.fetchItem(id) as Promise<Vendor>,
    createVendor: (vendor: Vendor): Promise<number> => store.create<number>(vendor),
    updateVendor: (vendor: Vendor, extra?: Record<string, unknown>): Promise<unknown> => store.update(vendor, extra),
    deleteVendor: (id: number): Promise<void> => store.remove(id),
    deleteVendors: (ids: number[]): Promise<RemoveManyResult<number>> => store.removeMany(ids),
    /** A vendor list for a picker, which leaves `vendors` as it is. */
    pickVendors: async (filter: VendorFilter): Promise<VendorSummary[]> =>
      (await store.runCommand<VendorSummary[] | null>('get_vendors', { filter })) ?? [],
    accounts: async <T>(): Promise<T[]> => (await store.runCommand<T[] | null>('get_accounts', {})) ?? [],
  }
})
