export * from '@/types/recurringInvoices'
