import { computed, ref, type Ref } from 'vue'
import type { ReturnCheckResult } from '@/components/ReturnCheckDialog.vue'
import { errorText } from '@/lib/invoke'
import { ask, notify } from '@/stores/dialogs'
import { moneyInCommands } from '@/stores/moneyIn'

/** How a screen names one of its payments in the return dialog, and the id the return is entered against. */
export interface CheckOf<P> {
  label: (payment: P) => string
  id: (payment: P) => number | null | undefined
}

/**
 * A payment's check that came back from the bank, on a screen that lists payments: the payment
 * whose return is being entered (its dialog is open while there is one), what follows the return,
 * and a return entered by mistake undone. `refresh` reads again what the screen shows.
 */
export function useReturnedChecks<P>(sourceType: 'payment' | 'received_payment', refresh: () => unknown, check: CheckOf<P>) {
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

  /** Everything the return dialog is given, listeners too; null while no payment (with an id) is being returned. */
  const returnDialog = computed(() => {
    const payment = returning.value
    const sourceId = payment === null ? null : check.id(payment)
    if (payment === null || sourceId == null) return null
    return {
      label: check.label(payment),
      sourceType,
      sourceId,
      onClose: () => (returning.value = null),
      onReturned: afterReturn,
    }
  })

  return { returning, returnDialog, afterReturn, undoReturn }
}
