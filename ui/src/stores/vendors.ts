import type { Ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand } from '@/lib/invoke'
import { createEntityStore, type RemoveManyResult } from './entityStore'
import type { AccountRow } from '@/types/ledger'
import type { VendorFilter, VendorSummary } from '@/types/vendors'
import type { VendorInput } from '@/generated/commands'
import type { ReplyOf } from '@/lib/invoke'

/** A vendor as `get_vendor` answers it: a stored row, with its id. */
export type StoredVendor = Stored<ReplyOf<'get_vendor'>>
import { storedRow, type Stored } from '@/lib/rows'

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
  vendor: async (id: number): Promise<StoredVendor | null> => storedRow(await invokeCommand('get_vendor', { id })),
  searchActive: async (term: string): Promise<VendorChoice[]> =>
    (await invokeCommand('get_vendors', { filter: { search: term, is_active: true } })) ?? [],
}

/** The vendor screens' way to the core: the vendor list with balances and the vendor looked at. */
export const useVendorStore = defineStore('vendor', () => {
  const store = createEntityStore<VendorSummary, StoredVendor, VendorFilter, number>({
    commands: {
      list: (filter) => invokeCommand('get_vendors', { filter }),
      get: async (id) => storedRow(await invokeCommand('get_vendor', { id })),
      remove: (id) => invokeCommand('delete_vendor', { id }),
    },
    defaultFilter: {},
  })
  const vendors: Ref<VendorSummary[]> = store.items
  const currentVendor: Ref<StoredVendor | null> = store.currentItem
  return {
    vendors,
    currentVendor,
    loading: store.loading,
    error: store.error,
    fetchVendors: (filter?: VendorFilter): Promise<void> => store.fetchItems(filter),
    fetchVendor: (id: number): Promise<StoredVendor> => store.fetchItem(id),
    createVendor: (vendor: VendorInput): Promise<number> => store.change(() => invokeCommand('create_vendor', { vendor })),
    updateVendor: async (vendor: VendorInput, extra?: { expectedRowVersion?: number }): Promise<void> => {
      await store.change(() => invokeCommand('update_vendor', { vendor, ...extra }))
    },
    deleteVendor: (id: number): Promise<void> => store.remove(id),
    deleteVendors: (ids: number[]): Promise<RemoveManyResult<number>> => store.removeMany(ids),
    /** A vendor list for a picker, which leaves `vendors` as it is. */
    pickVendors: async (filter: VendorFilter): Promise<VendorSummary[]> =>
      (await store.runCommand(() => invokeCommand('get_vendors', { filter }))) ?? [],
    accounts: async (): Promise<AccountRow[]> =>
      (await store.runCommand(() => invokeCommand('get_accounts'))) ?? [],
  }
})
