import type { DashboardStats } from '@/generated/commands'

export interface ChartData {
  revenue_expenses?: MonthFigures[]
  ar_aging?: Partial<AgingBuckets>
  ap_aging?: Partial<AgingBuckets>
}

export interface DashboardData {
  stats: DashboardStats
  cash_flow_projection: CashFlowPeriod[]
  recent_activity: RecentActivity[]
}

export interface AgingBuckets {
  current: number
  days_1_30: number
  days_31_60: number
  days_61_90: number
  over_90: number
  total?: number
}

export interface MonthFigures {
  month: string
  revenue: number
  expenses: number
  net: number
}

export interface RecentActivity {
  activity_type: 'invoice' | 'bill' | string
  description: string
  amount: number
  date: string
  link: string
}

export interface CashFlowPeriod {
  period_label: string
  expected_inflows: number
  expected_outflows: number
  net_cash_flow: number
}

export type { DashboardStats }
