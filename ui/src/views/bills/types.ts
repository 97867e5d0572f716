export * from '@/types/bills'
