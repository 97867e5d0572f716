export * from '@/types/budgets'
// The area's records as the core declares them.
export type { Budget, BudgetAlert, BudgetAlertInput, BudgetInput, BudgetItem, BudgetItemInput, BudgetSummary, BudgetVsActual, BudgetVsActualLine, BudgetWithItems, TriggeredAlert } from '@/generated/commands'
