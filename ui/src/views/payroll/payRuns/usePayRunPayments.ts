/**
 * Paying a processed run's paychecks: printing the checks of those paid by check (numbered from
 * the next blank check of the chosen account) and making the direct-deposit file of those paid by
 * deposit (or taking back one the bank never got). Each leaves the run reloaded, and the choices
 * made again from what is still unpaid.
 */
import { reactive, type ComputedRef, type Ref } from 'vue'
import { saveAs } from '@/lib/fileDialogs'
import { formatCurrency } from '@/lib/format'
import { errorText } from '@/lib/invoke'
import { ask, notify } from '@/stores/dialogs'
import { usePayRunStore } from '@/stores/payRuns'
import { validCheckNumber } from './payRunModel'
import type { DirectDepositLine, PayRun, PayrollItem } from './types'

const PDF = [{ name: 'PDF', extensions: ['pdf'] }]

/** The set with `id` put in (`on`) or taken out, as a new set so the page sees the change. */
export function toggle(set: Set<number>, id: number, on: boolean): Set<number> {
  const next = new Set(set)
  if (on) next.add(id)
  else next.delete(id)
  return next
}

/**
 * Runs one of the run's actions while the page's buttons wait (`busy`); a failure is told on the
 * form that started it.
 */
export async function whileBusy(busy: Ref<boolean>, form: { error: string }, work: () => Promise<unknown>): Promise<void> {
  busy.value = true
  try {
    await work()
  } catch (e) {
    form.error = errorText(e)
  } finally {
    busy.value = false
  }
}

export interface PayRunPaymentsInput {
  run: Ref<PayRun | null>
  /** The paychecks that can be paid by check. */
  printable: ComputedRef<PayrollItem[]>
  /** The deposits ready to go in a file. */
  ready: ComputedRef<DirectDepositLine[]>
  /** While anything is being written; the page's buttons wait for it. */
  busy: Ref<boolean>
  /** Reads the run again after a change. */
  load: () => Promise<void>
}

export function usePayRunPayments({ run, printable, ready, busy, load }: PayRunPaymentsInput) {
  const store = usePayRunStore()

  // ---- checks ----
  const printForm = reactive({ bankId: 0, first: '', renumber: false, chosen: new Set<number>(), error: '' })
  async function proposeNumber(): Promise<void> {
    if (!printForm.bankId) return
    try {
      printForm.first = (await store.nextCheckNumber(printForm.bankId)) ?? ''
    } catch {
      printForm.first = ''
    }
  }
  async function printChecks(): Promise<void> {
    if (!run.value) return
    printForm.error = ''
    const ids = printable.value.filter((i) => printForm.chosen.has(i.employee_id)).map((i) => i.employee_id)
    if (ids.length === 0) {
      printForm.error = 'Choose at least one paycheck to print.'
      return
    }
    const needsNumber = printForm.renumber || printable.value.some((i) => ids.includes(i.employee_id) && !i.check_number)
    if (needsNumber && !validCheckNumber(printForm.first)) {
      printForm.error = 'Enter the number printed on the first check (digits only).'
      return
    }
    const request = {
      pay_run_id: run.value.id,
      bank_account_id: printForm.bankId,
      first_check_number: printForm.first.trim(),
      employee_ids: ids,
      renumber: printForm.renumber,
    }
    const name = `Paychecks-${run.value.pay_run_number}.pdf`
    await whileBusy(busy, printForm, async () => {
      const saved = await saveAs(name, PDF, (path) => store.printPaychecks(request, path))
      if (!saved) return
      const printed = saved.result
      notify(`Printed ${printed.length} check${printed.length === 1 ? '' : 's'}: ${printed.map((p) => `#${p.check_number} ${p.employee_name}`).join(', ')}.`)
      printForm.chosen = new Set()
      await load()
      // The numbers just printed are used now: offer the next blank check for the next printing.
      await proposeNumber()
    })
  }

  // ---- direct deposit ----
  const depositForm = reactive({ bankId: 0, effectiveDate: '', chosen: new Set<number>(), error: '' })
  async function makeDepositFile(): Promise<void> {
    if (!run.value) return
    depositForm.error = ''
    const ids = ready.value.filter((l) => depositForm.chosen.has(l.employee_id)).map((l) => l.employee_id)
    if (ids.length === 0) {
      depositForm.error = 'Choose at least one employee to pay by direct deposit.'
      return
    }
    const request = { pay_run_id: run.value.id, bank_account_id: depositForm.bankId, employee_ids: ids, effective_date: depositForm.effectiveDate }
    const name = `ACH-${run.value.pay_run_number}.txt`
    await whileBusy(busy, depositForm, async () => {
      const saved = await saveAs(name, [{ name: 'ACH file', extensions: ['txt', 'ach'] }], (path) =>
        store.makeDepositFile(request, path),
      )
      if (!saved) return
      const file = saved.result
      notify(`Direct deposit file saved: ${file.entry_count} deposit${file.entry_count === 1 ? '' : 's'}, ${formatCurrency(file.total_amount)}. Upload it to your bank.`)
      await load()
      depositForm.chosen = new Set(ready.value.map((l) => l.employee_id))
    })
  }

  async function takeBack(fileId: number): Promise<void> {
    if (!(await ask("Take this file back? Do this only if it wasn't sent to the bank. Its paychecks become unpaid again."))) return
    depositForm.error = ''
    try {
      await store.takeBackDepositFile(fileId)
      await load()
      depositForm.chosen = new Set(ready.value.map((l) => l.employee_id))
    } catch (e) {
      depositForm.error = errorText(e)
    }
  }

  return { printForm, proposeNumber, printChecks, depositForm, makeDepositFile, takeBack }
}
