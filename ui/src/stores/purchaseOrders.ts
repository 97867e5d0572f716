import { ref, type Ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand, type ArgsOf } from '@/lib/invoke'
import { createEntityStore } from './entityStore'
import type {
  BillFromOrderRequest,
  ConvertToBillRequest,
  PurchaseOrderForm as PurchaseOrder,
  PurchaseOrderFilter,
  StoredReceipt,
  PurchaseOrderSummary,
  ReceiveItemsRequest,
} from '@/types/purchaseOrders'
import { storedRows } from '@/lib/rows'

/** The purchase-order screens' way to the core: orders, receiving, billing, status and the PDF. */
export const usePurchaseOrderStore = defineStore('purchaseOrder', () => {
  const store = createEntityStore<PurchaseOrderSummary, PurchaseOrder, PurchaseOrderFilter, number>({
    commands: {
      list: (filter) => invokeCommand('get_purchase_orders', { filter }),
      get: (id) => invokeCommand('get_purchase_order', { id }),
      remove: (id) => invokeCommand('delete_purchase_order', { id }),
    },
    defaultFilter: {},
  })
  const purchaseOrders: Ref<PurchaseOrderSummary[]> = store.items
  const currentOrder: Ref<PurchaseOrder | null> = store.currentItem
  const receipts = ref<StoredReceipt[]>([])

  async function receiveItems(request: ReceiveItemsRequest): Promise<number> {
    const id = await store.runCommand(() => invokeCommand('receive_purchase_order_items', { request }))
    if (currentOrder.value?.id) await store.fetchItem(currentOrder.value.id)
    await store.fetchItems()
    return id
  }

  async function fetchReceipts(poId: number): Promise<StoredReceipt[]> {
    receipts.value = storedRows(await invokeCommand('get_purchase_order_receipts', { poId })).map((receipt) => ({
      ...receipt,
      items: storedRows(receipt.items),
    }))
    return receipts.value
  }

  async function updateStatus(id: number, status: string): Promise<void> {
    await store.runCommand(() => invokeCommand('update_purchase_order_status', { id, status }))
    if (currentOrder.value?.id === id) await store.fetchItem(id)
    await store.fetchItems()
  }

  async function convertToBill(request: ConvertToBillRequest): Promise<number> {
    const id = await store.runCommand(() => invokeCommand('convert_purchase_order_to_bill', { request }))
    await store.fetchItems()
    return id
  }

  return {
    purchaseOrders,
    currentOrder,
    receipts,
    loading: store.loading,
    error: store.error,
    fetchPurchaseOrders: (filter?: PurchaseOrderFilter): Promise<void> => store.fetchItems(filter ?? {}),
    fetchPurchaseOrder: (id: number): Promise<PurchaseOrder> => store.fetchItem(id),
    createPurchaseOrder: (order: PurchaseOrder): Promise<number> =>
      store.change(() => invokeCommand('create_purchase_order', { order })),
    updatePurchaseOrder: async (order: PurchaseOrder, extra?: { expectedRowVersion?: number }): Promise<void> => {
      await store.change(() => invokeCommand('update_purchase_order', { order, ...extra }))
    },
    deletePurchaseOrder: (id: number): Promise<void> => store.remove(id),
    getNextPoNumber: async (): Promise<string> => {
        return invokeCommand('get_next_po_number')
    },
    receiveItems,
    fetchReceipts,
    getOpenOrders: async (): Promise<PurchaseOrderSummary[]> => {
        return (await invokeCommand('get_open_purchase_orders')) ?? []
    },
    convertToBill,
    updateStatus,
    /** Bills the order's lines (the detail screen's bill dialog); answers the new bill's id. */
    billOrder: (request: BillFromOrderRequest): Promise<number> =>
      store.runCommand(() => invokeCommand('bill_purchase_order', { request })),
    previewPdf: async (orderId: number): Promise<void> => {
      await store.runCommand(() => invokeCommand('preview_purchase_order_pdf', { orderId }))
    },
    savePdf: async (orderId: number, filePath: string): Promise<void> => {
      await store.runCommand(() => invokeCommand('save_purchase_order_pdf', { orderId, filePath }))
    },
    /** The lists the order screens pick from; a failure is raised. */
    pickList: {
      get_vendors: async (args: ArgsOf<'get_vendors'>) =>
        (await store.runCommand(() => invokeCommand('get_vendors', args))) ?? [],
      get_products: async (args: ArgsOf<'get_products'>) =>
        (await store.runCommand(() => invokeCommand('get_products', args))) ?? [],
    },
  }
})

