export * from '@/types/vendors'
