import { ref } from 'vue'
import { useBudgetStore } from '@/stores/budgets'
import { budgetWork } from './budgetWork'

/**
 * Reads a budget's actual amounts from the books again (`refreshing` meanwhile), then the screen
 * reads what it shows of them; a failure is told in a message box.
 */
export function useRefreshActuals(reload: () => Promise<void>) {
  const store = useBudgetStore()
  const refreshing = ref(false)

  async function refresh(budgetId: number): Promise<void> {
    refreshing.value = true
    await budgetWork(async () => {
      await store.refreshBudgetActuals(budgetId)
      await reload()
    }, 'refresh actual amounts')
    refreshing.value = false
  }

  return { refreshing, refresh }
}
