import { reactive, ref } from 'vue'
import { useRoute } from 'vue-router'

/** What a purchase list (bills, purchase orders) is narrowed by. */
export interface PurchaseListFilter {
  vendor_id?: number
  status?: string
  date_from?: string
  date_to?: string
}

/**
 * The filter of a purchase list: opened from a vendor (`?vendor=`), it starts on that vendor.
 * `sent` is the filter as the core is asked: a field left empty or cleared sets no bound rather
 * than matching nothing.
 */
export function usePurchaseListFilter<F extends PurchaseListFilter>() {
  const vendorParam = Number(useRoute().query.vendor)
  const filter = reactive<PurchaseListFilter>(Number.isFinite(vendorParam) && vendorParam > 0 ? { vendor_id: vendorParam } : {})
  const vendors = ref<{ id: number; company_name: string }[]>([])

  function sent(): F {
    const out: PurchaseListFilter = {}
    if (filter.vendor_id) out.vendor_id = filter.vendor_id
    if (filter.status) out.status = filter.status
    if (filter.date_from) out.date_from = filter.date_from
    if (filter.date_to) out.date_to = filter.date_to
    return out as F
  }

  return { filter, vendors, sent }
}
