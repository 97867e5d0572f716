export * from '@/types/receipts'
