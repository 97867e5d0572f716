import { ref, type Ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand, type PageCommand } from '@/lib/invoke'
import { createEntityStore } from './entityStore'
import type {
  BillFromOrderRequest,
  ConvertToBillRequest,
  PurchaseOrder,
  PurchaseOrderFilter,
  PurchaseOrderReceipt,
  PurchaseOrderSummary,
  ReceiveItemsRequest,
} from '@/views/purchaseOrders/types'

/** The purchase-order screens' way to the core: orders, receiving, billing, status and the PDF. */
export const usePurchaseOrderStore = defineStore('purchaseOrder', () => {
  const store = createEntityStore<PurchaseOrderSummary | PurchaseOrder, number>({
    commands: {
      list: 'get_purchase_orders',
      get: 'get_purchase_order',
      create: 'create_purchase_order',
      update: 'update_purchase_order',
      remove: 'delete_purchase_order',
    },
    entityArg: 'order',
  })
  const purchaseOrders = store.items as Ref<PurchaseOrderSummary[]>
  const currentOrder = store.currentItem as Ref<PurchaseOrder | null>
  const receipts = ref<PurchaseOrderReceipt[]>([])

  async function receiveItems(request: ReceiveItemsRequest): Promise<number> {
    const id = await store.runCommand<number>('receive_purchase_order_items', { request })
    if (currentOrder.value?.id) await store.fetchItem(currentOrder.value.id)
    await store.fetchItems()
    return id
  }

  async function fetchReceipts(poId: number): Promise<PurchaseOrderReceipt[]> {
    receipts.value = (await invokeCommand<PurchaseOrderReceipt[] | null>('get_purchase_order_receipts', { poId })) ?? []
    return receipts.value
  }

  async function updateStatus(id: number, status: string): Promise<void> {
    await store.runCommand('update_purchase_order_status', { id, status })
    if (currentOrder.value?.id === id) await store.fetchItem(id)
    await store.fetchItems()
  }

  async function convertToBill(request: ConvertToBillRequest): Promise<number> {
    const id = await store.runCommand<number>('convert_purchase_order_to_bill', { request })
    await store.fetchItems()
    return id
  }

  return {
    purchaseOrders,
    currentOrder,
    receipts,
    loading: store.loading,
    error: store.error,
    fetchPurchaseOrders: (filter?: PurchaseOrderFilter): Promise<void> =>
      store.fetchItems((filter ?? {}) as Record<string, unknown>),
    fetchPurchaseOrder: (id: number): Promise<PurchaseOrder> => store.fetchItem(id) as Promise<PurchaseOrder>,
    createPurchaseOrder: (order: PurchaseOrder): Promise<number> => store.create<number>(order),
    updatePurchaseOrder: (order: PurchaseOrder, extra?: Record<string, unknown>): Promise<unknown> =>
      store.update(order, extra),
    deletePurchaseOrder: (id: number): Promise<void> => store.remove(id),
    getNextPoNumber: async (): Promise<string> => {
        return invokeCommand<string>('get_next_po_number', {})
    },
    receiveItems,
    fetchReceipts,
    getOpenOrders: async (): Promise<PurchaseOrderSummary[]> => {
        return (await invokeCommand<PurchaseOrderSummary[] | null>('get_open_purchase_orders', {})) ?? []
    },
    convertToBill,
    updateStatus,
    /** Bills the order's lines (the detail screen's bill dialog); answers the new bill's id. */
    billOrder: (request: BillFromOrderRequest): Promise<number> =>
      store.runCommand<number>('bill_purchase_order', { request }),
    previewPdf: (orderId: number): Promise<unknown> => store.runCommand('preview_purchase_order_pdf', { orderId }),
    savePdf: (orderId: number, filePath: string): Promise<unknown> =>
      store.runCommand('save_purchase_order_pdf', { orderId, filePath }),
    /** Any list the form picks from, by its command; a failure is raised. */
    pickList: async <T>(command: PageCommand, args: Record<string, unknown> = {}): Promise<T[]> =>
      (await store.runCommand<T[] | null>(command, args)) ?? [],
  }
})
