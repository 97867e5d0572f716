import type { AgingBuckets, CashFlowPeriod, DashboardData, DashboardStats, MonthlyRevenueExpense } from '@/generated/commands'

export interface ChartData {
  revenue_expenses?: MonthFigures[]
  ar_aging?: Partial<AgingBuckets>
  ap_aging?: Partial<AgingBuckets>
}

export type MonthFigures = MonthlyRevenueExpense
