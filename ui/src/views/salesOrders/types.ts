export * from '@/types/salesOrders'
