import type { StatementCustomer, StatementEmailResult, StatementLine } from '@/generated/commands'
