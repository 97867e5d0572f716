/** A budget as the core stores it. */
import type { BudgetSummary, BudgetVsActualLine, TriggeredAlert } from '@/generated/commands'
import type { BudgetFilterInput } from '@/generated/commands'

export type BudgetFilter = BudgetFilterInput
