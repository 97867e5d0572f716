/** A budget as the core stores it. */
import type { BudgetSummary, BudgetVsActualLine, TriggeredAlert } from '@/generated/commands'

export interface Budget {
  id: number | null
  name: string
  fiscal_year: number
  start_date: string
  end_date: string
  budget_type: string
  status: string
  total_budgeted: number
  total_spent: number
  notes: string | null
  created_at?: string | null
  updated_at?: string | null
}

export interface BudgetFilter {
  fiscal_year?: number
  budget_type?: string
  status?: string
  search?: string
}

/** One row of the budget list. */
export type { BudgetSummary }

/** One line of a budget: an amount for one account over a period, maybe for a class and location. */
export interface BudgetItem {
  id?: number | null
  budget_id: number
  account_id?: number | null
  class_id?: number | null
  location_id?: number | null
  period_start: string
  period_end: string
  budgeted_amount: number
  actual_amount: number
  variance: number
  notes?: string | null
  account_number?: string | null
  account_name?: string | null
  class_name?: string | null
  location_name?: string | null
  is_income?: boolean
}

export interface BudgetAlert {
  id?: number | null
  budget_id: number
  budget_item_id: number | null
  alert_type: string
  threshold_percent: number
  is_enabled: boolean
  last_triggered_at?: string | null
  created_at?: string | null
  budget_name?: string | null
  account_name?: string | null
}

export type { TriggeredAlert }

export interface BudgetWithItems {
  budget: Budget
  items: BudgetItem[]
  alerts: BudgetAlert[]
}

export type { BudgetVsActualLine }

export interface BudgetVsActual {
  budget_id: number
  budget_name: string
  fiscal_year: number
  start_date: string
  end_date: string
  items: BudgetVsActualLine[]
  total_budgeted: number
  total_actual: number
  total_variance: number
  total_variance_percent: number
  income_budgeted: number
  income_actual: number
  spending_budgeted: number
  spending_actual: number
}
