export * from '@/types/payRuns'
