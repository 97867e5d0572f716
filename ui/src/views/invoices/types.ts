export * from '@/types/invoices'
