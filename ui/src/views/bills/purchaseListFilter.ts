import { computed, reactive, ref } from 'vue'
import { useRoute } from 'vue-router'
import { useStoreListRead } from '@/composables/useListPage'
import { useRecordTable } from '@/components/lists/useRecordList'
import type { RecordColumn } from '@/components/recordColumn'
import type { ArgsOf } from '@/lib/invoke'
import type { BillFilterInput } from '@/generated/commands'

/** What a purchase list (bills, purchase orders) is narrowed by. */
export type PurchaseListFilter = BillFilterInput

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

/** The store behind a purchase list: the failure of its last read, and the vendors to filter by. */
export interface PurchaseListStore {
  error: string | null
  pickList: { get_vendors(args: ArgsOf<'get_vendors'>): Promise<{ id: number; company_name: string }[]> }
}

/**
 * A purchase list (bills, purchase orders) read through its store, by `fetch` with the filter as
 * sent. The store keeps the rows of a read before a failed one: `rows` (the store's, by `stored`)
 * shows none of them then, nor do figures drawn from it; `table` binds them, under `columns`, to the
 * list's RecordTable. `loadVendors` fills the vendor filter;
 * with none read it offers none, and the list is read all the same.
 */
export function usePurchaseList<F extends PurchaseListFilter, R>(
  store: PurchaseListStore,
  fetch: (filter: F) => Promise<void>,
  stored: () => R[],
  columns: RecordColumn[],
) {
  const { filter, vendors, sent } = usePurchaseListFilter<F>()
  const { loading, error, load } = useStoreListRead(() => fetch(sent()), () => store.error)
  const rows = computed(() => (error.value ? [] : stored()))
  const table = useRecordTable({ columns, rows, loading, error })

  async function loadVendors(): Promise<void> {
    try {
      vendors.value = await store.pickList.get_vendors({ filter: { is_active: true } })
    } catch {
      vendors.value = []
    }
  }

  return { filter, vendors, loading, error, load, rows, loadVendors, table }
}
