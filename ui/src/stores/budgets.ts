import { defineStore } from 'pinia'
import { ref } from 'vue'
import { invokeCommand, type PageCommand } from '@/lib/invoke'
import { ledgerCommands } from './ledger'
import { storeActions } from './storeActions'
import type { BudgetFilter } from '@/types/budgets'
import type { Budget, BudgetAlert, BudgetAlertInput, BudgetInput, BudgetItem, BudgetItemInput, BudgetSummary, BudgetVsActual, BudgetWithItems, TriggeredAlert } from '@/generated/commands'

/**
 * The budget screens' way to the core: budgets, their lines and alerts, the alerts that have
 * fired and the budget against actual report. One `loading` flag and one `error` for the whole
 * store; a list load keeps its failure in `error`, every other action keeps it and throws it.
 * A write reloads what it changed before it returns.
 */
export const useBudgetStore = defineStore('budget', () => {
  const budgets = ref<BudgetSummary[]>([])
  const currentBudget = ref<Budget | null>(null)
  const currentBudgetWithItems = ref<BudgetWithItems | null>(null)
  const budgetItems = ref<BudgetItem[]>([])
  const budgetAlerts = ref<BudgetAlert[]>([])
  const triggeredAlerts = ref<TriggeredAlert[]>([])
  const budgetVsActualReport = ref<BudgetVsActual | null>(null)
  const fiscalYears = ref<number[]>([])
  const { loading, error, run } = storeActions<string>(String)

  /** Runs one action under the store's flag; a failure is kept and thrown. */
  const act = <T>(work: () => Promise<T>): Promise<T> => run(work, true) as Promise<T>

  const call = invokeCommand

  // The list is asked for again as a search is typed; only the latest request's answer fills it.
  let latestBudgets = 0
  async function loadBudgets(filter: BudgetFilter): Promise<void> {
    const mine = ++latestBudgets
    const rows = (await call('get_budgets', { filter })) ?? []
    if (mine === latestBudgets) budgets.value = rows
  }
  async function loadItems(budgetId: number): Promise<BudgetItem[]> {
    budgetItems.value = (await call('get_budget_items', { budgetId })) ?? []
    return budgetItems.value
  }
  async function loadAlerts(budgetId: number): Promise<BudgetAlert[]> {
    budgetAlerts.value = (await call('get_budget_alerts', { budgetId })) ?? []
    return budgetAlerts.value
  }
  async function loadWithItems(id: number): Promise<BudgetWithItems> {
    const loaded = await call('get_budget_with_items', { id })
    currentBudgetWithItems.value = loaded
    return loaded
  }

  return {
    budgets,
    currentBudget,
    currentBudgetWithItems,
    budgetItems,
    budgetAlerts,
    triggeredAlerts,
    budgetVsActualReport,
    fiscalYears,
    loading,
    error,

    async fetchBudgets(filter: BudgetFilter = {}): Promise<void> {
      try {
        await act(() => loadBudgets(filter))
      } catch {
        // Kept in `error`; the list stays as it was.
      }
    },
    fetchBudget: (id: number): Promise<Budget> =>
      act(async () => {
        currentBudget.value = await call('get_budget', { id })
        return currentBudget.value
      }),
    fetchBudgetWithItems: (id: number): Promise<BudgetWithItems> => act(() => loadWithItems(id)),
    createBudget: (budget: BudgetInput): Promise<number> =>
      act(async () => {
        const id = await call('create_budget', { budget })
        await loadBudgets({})
        return id
      }),
    updateBudget: (budget: BudgetInput): Promise<void> =>
      act(async () => {
        await call('update_budget', { budget })
        await loadBudgets({})
      }),
    deleteBudget: (id: number): Promise<void> =>
      act(async () => {
        await call('delete_budget', { id })
        await loadBudgets({})
      }),

    fetchBudgetItems: (budgetId: number): Promise<BudgetItem[]> => act(() => loadItems(budgetId)),
    createBudgetItem: (item: BudgetItemInput): Promise<number> =>
      act(async () => {
        const id = await call('create_budget_item', { item })
        await loadItems(item.budget_id)
        return id
      }),
    updateBudgetItem: (item: BudgetItemInput): Promise<void> =>
      act(async () => {
        await call('update_budget_item', { item })
        await loadItems(item.budget_id)
      }),
    deleteBudgetItem: (id: number, budgetId: number): Promise<void> =>
      act(async () => {
        await call('delete_budget_item', { id })
        await loadItems(budgetId)
      }),

    fetchBudgetAlerts: (budgetId: number): Promise<BudgetAlert[]> => act(() => loadAlerts(budgetId)),
    createBudgetAlert: (alert: BudgetAlertInput): Promise<number> =>
      act(async () => {
        const id = await call('create_budget_alert', { alert })
        await loadAlerts(alert.budget_id)
        return id
      }),
    updateBudgetAlert: (alert: BudgetAlertInput): Promise<void> =>
      act(async () => {
        await call('update_budget_alert', { alert })
        await loadAlerts(alert.budget_id)
      }),
    deleteBudgetAlert: (id: number, budgetId: number): Promise<void> =>
      act(async () => {
        await call('delete_budget_alert', { id })
        await loadAlerts(budgetId)
      }),

    fetchTriggeredAlerts: (): Promise<TriggeredAlert[]> =>
      act(async () => {
        triggeredAlerts.value = (await call('get_triggered_alerts')) ?? []
        return triggeredAlerts.value
      }),
    fetchBudgetVsActual: (budgetId: number): Promise<BudgetVsActual> =>
      act(async () => {
        budgetVsActualReport.value = await call('get_budget_vs_actual', { budgetId })
        return budgetVsActualReport.value
      }),
    refreshBudgetActuals: (budgetId: number): Promise<void> =>
      act(async () => {
        await call('refresh_budget_actuals', { budgetId })
        await loadWithItems(budgetId)
      }),

    /** The years budgets are kept for; outside the store's loading flag. */
    async fetchFiscalYears(): Promise<number[]> {
      try {
        fiscalYears.value = (await call('get_budget_fiscal_years')) ?? []
        return fiscalYears.value
      } catch (e) {
        error.value = String(e)
        throw e
      }
    },
  }
})

/** An account, class or location the budget form offers. */
export interface BudgetChoice {
  id: number
  name: string
  account_number?: string
  full_name?: string
  is_active?: boolean
}

/** The budget form's choices: every active account, and the active classes and locations. */
export const budgetChoices = {
  accounts: async (): Promise<BudgetChoice[]> =>
    ((await invokeCommand('get_accounts')) ?? []).filter((a) => a.is_active),
  classes: (): Promise<BudgetChoice[]> => ledgerCommands.classes(),
  locations: (): Promise<BudgetChoice[]> => ledgerCommands.locations(),
}
