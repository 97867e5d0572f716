export * from '@/types/mileage'
