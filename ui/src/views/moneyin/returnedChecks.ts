import { ref, type Ref } from 'vue'
import type { ReturnCheckResult } from '@/components/ReturnCheckDialog.vue'
import { errorText } from '@/lib/invoke'
import { ask, notify } from '@/stores/dialogs'
import { moneyInCommands } from '@/stores/moneyIn'

/**
 * A payment's check that came back from the bank, on a screen that lists payments: the payment
 * whose return is being entered (its dialog is open while there is one), what follows the return,
 * and a return entered by mistake undone. `refresh` reads again what the screen shows.
 */
export function useReturnedChecks<P>(sourceType: 'payment' | 'received_payment', refresh: () => unknown) {
  const returning = ref(null) as Ref<P | null>

  async function afterReturn(result: ReturnCheckResult): Promise<void> {
    returning.value = null
    await refresh()
    if (result.fee_invoice_number) notify(`The returned-check fee was billed on invoice ${result.fee_invoice_number}.`)
  }

  /** Asks `question` first; a payment without the id of its return has nothing to undo. */
  async function undoReturn(question: string, sourceId: number | null | undefined): Promise<void> {
    if (!(await ask(question))) return
    if (sourceId == null) return
    try {
      await moneyInCommands.undoReturnedCheck({ sourceType, sourceId })
    } catch (e) {
      notify(`Could not undo the return: ${errorText(e)}`)
    }
    await refresh()
  }

  return { returning, afterReturn, undoReturn }
}
