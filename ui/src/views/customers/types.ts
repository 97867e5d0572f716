export * from '@/types/customers'
