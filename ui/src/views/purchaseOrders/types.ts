export * from '@/types/purchaseOrders'
