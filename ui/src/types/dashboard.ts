import type { DashboardStats, CashFlowPeriod, DashboardData, MonthlyRevenueExpense } from '@/generated/commands'

export interface ChartData {
  revenue_expenses?: MonthFigures[]
  ar_aging?: Partial<AgingBuckets>
  ap_aging?: Partial<AgingBuckets>
}

export type { DashboardData }

export interface AgingBuckets {
  current: number
  days_1_30: number
  days_31_60: number
  days_61_90: number
  over_90: number
  total?: number
}

export type MonthFigures = MonthlyRevenueExpense

export interface RecentActivity {
  activity_type: 'invoice' | 'bill' | string
  description: string
  amount: number
  date: string
  link: string
}

export type { CashFlowPeriod }

export type { DashboardStats }
