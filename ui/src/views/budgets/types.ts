export * from '@/types/budgets'
