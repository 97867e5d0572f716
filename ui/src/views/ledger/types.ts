export * from '@/types/ledger'
