import { ref } from 'vue'
import { notify } from '@/stores/dialogs'
import { useBudgetStore } from '@/stores/budgets'

/**
 * Reads a budget's actual amounts from the books again (`refreshing` meanwhile), then the screen
 * reads what it shows of them; a failure is told in a message box.
 */
export function useRefreshActuals(reload: () => Promise<void>) {
  const store = useBudgetStore()
  const refreshing = ref(false)

  async function refresh(budgetId: number): Promise<void> {
    refreshing.value = true
    try {
      await store.refreshBudgetActuals(budgetId)
      await reload()
    } catch (e) {
      console.error(e)
      notify('Failed to refresh actual amounts. Please try again.')
    } finally {
      refreshing.value = false
    }
  }

  return { refreshing, refresh }
}
