import { isCheckPrintNotice, runCheckOutput } from '@/composables/useCheckOutput'
import { errorText } from '@/lib/invoke'
import { checkCommands } from '@/stores/checks'
import { notify } from '@/stores/dialogs'
import { vendorCommands } from '@/stores/vendors'
import type { Vendor } from '@/generated/commands'

/** The vendor's address as a check prints it: the two lines, then city, state and ZIP; blank lines dropped. */
export function payeeAddressOf(v: Partial<Vendor> | null | undefined): string {
  if (!v) return ''
  const place = [v.city, v.state].filter((p) => p && p.trim()).join(', ')
  const last = [place, v.postal_code ?? ''].filter((p) => p && p.trim()).join(' ')
  return [v.address_line1 ?? '', v.address_line2 ?? '', last].filter((l) => l.trim()).join('\n')
}

/** The file a single bill check is offered under: its number, or "check" without one. */
export function billCheckFileName(reference: string | null | undefined): string {
  return `Check-${reference?.trim() || 'check'}.pdf`
}

/**
 * Prints the check of one payment on one bill (not a Pay Bills payment) through the check
 * output. Failures are told to the user here, as the bill screens word them.
 */
export async function printBillCheck(
  bill: { bill_number: string; vendor_id?: number | null; vendor_name?: string | null; currency_code?: string | null },
  payment: { amount: number; payment_date: string; reference_number?: string | null },
): Promise<void> {
  try {
    const vendor = bill.vendor_id ? ((await vendorCommands.vendor(bill.vendor_id)) as Partial<Vendor> | null) : null
    const reference = payment.reference_number?.trim() ?? ''
    const done = await runCheckOutput(billCheckFileName(reference), (path) =>
      checkCommands.saveCheck(
        {
          payee: bill.vendor_name || vendor?.company_name || '',
          payeeAddress: payeeAddressOf(vendor),
          amount: payment.amount,
          date: payment.payment_date,
          memo: `Bill ${bill.bill_number}`,
          checkNumber: reference,
          // The payment is in the bill's currency, and the check states it so.
          currency: bill.currency_code || null,
        },
        path,
      ),
    )
    if (isCheckPrintNotice(done)) notify(done)
  } catch (e) {
    notify('Error printing check: ' + errorText(e))
  }
}
