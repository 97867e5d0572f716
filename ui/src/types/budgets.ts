/** A budget as the core stores it. */
import type { BudgetSummary, BudgetVsActualLine, TriggeredAlert } from '@/generated/commands'

export interface BudgetFilter {
  fiscal_year?: number
  budget_type?: string
  status?: string
  search?: string
}
