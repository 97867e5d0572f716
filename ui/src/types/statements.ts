import type { StatementCustomer, StatementEmailResult, StatementLine } from '@/generated/commands'

export interface CustomerStatement {
  customer_id: number
  customer_name: string
  email: string | null
  address_lines: string[]
  start_date: string
  end_date: string
  opening_balance: number
  lines: StatementLine[]
  closing_balance: number
  aging: { current: number; days_1_30: number; days_31_60: number; days_61_90: number; over_90: number }
  unapplied_credits: number
}

export type { StatementCustomer }

export type { StatementEmailResult }

export type { StatementLine }
