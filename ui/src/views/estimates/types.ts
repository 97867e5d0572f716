export * from '@/types/estimates'
