import { invokeCommand } from '@/lib/invoke'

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
