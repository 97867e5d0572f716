import type { PurchaseOrderForm } from '@/types/purchaseOrders'

export * from '@/types/purchaseOrders'

// The order screens edit their own copy of an order.
export type PurchaseOrder = PurchaseOrderForm
