/**
 * Recurring bills on the page: the template as the core sends it, what "Make recurring" makes of
 * a bill, what the edit row sends back, and the texts of the screen.
 */
import type { Frequency } from '@/lib/recurrence'
import { nextRecurrenceDate } from '@/lib/recurrence'
import { copiedLines } from './billModel'
import type { Bill } from './types'

export type { GeneratedRecurringBill } from '@/types/bills'
export type RecurringBill = RecurringBillForm
import type { RecurringBillForm } from '@/types/bills'

/** Cents, halves upward, as the page rounds. */
export function roundCents(amount: number): number {
  return Math.round(amount * 100) / 100
}

/** "1 recurring bill due", "3 recurring bills due". */
export function dueBannerText(count: number): string {
  return `${count} recurring bill${count === 1 ? '' : 's'} due`
}

/** The vendor and the first line, the empty ones left out, joined by " — ", at most 80 characters. */
export function suggestedName(vendorName: string | null | undefined, firstDescription: string | null | undefined): string {
  return [vendorName ?? '', firstDescription ?? '']
    .filter((part) => part !== '')
    .join(' — ')
    .slice(0, 80)
}

function utcDay(date: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date)
  if (!m) return null
  const t = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
  return Number.isNaN(t) ? null : t
}

/** Whole days from the bill's date to its due date, at least 0; 30 when either does not read. */
export function suggestedDueDays(billDate: string, dueDate: string): number {
  const from = utcDay(billDate)
  const to = utcDay(dueDate)
  if (from === null || to === null) return 30
  return Math.max(0, Math.round((to - from) / 86_400_000))
}

export interface MakeRecurringForm {
  name: string
  frequency: Frequency
  interval: number | ''
  next_run_date: string
  end_date: string
  due_days: number | ''
}

/** The dialog's first values for a bill. */
export function makeRecurringForm(bill: Bill): MakeRecurringForm {
  return {
    name: suggestedName(bill.vendor_name, bill.line_items[0]?.description),
    frequency: 'monthly',
    interval: 1,
    next_run_date: nextRecurrenceDate(bill.bill_date, 'monthly'),
    end_date: '',
    due_days: suggestedDueDays(bill.bill_date, bill.due_date),
  }
}

const emptyToNull = (text: string | null | undefined): string | null => (text ? text : null)

/** The template "Make recurring" creates: the bill's vendor, lines, tax and reference on the form's schedule. */
export function templateFromBill(bill: Bill, form: MakeRecurringForm): RecurringBill {
  return {
    name: form.name.trim(),
    vendor_id: bill.vendor_id,
    frequency: form.frequency,
    interval_count: form.interval === '' || form.interval === 0 ? 1 : form.interval,
    next_run_date: form.next_run_date,
    end_date: form.end_date === '' ? null : form.end_date,
    due_days: form.due_days === '' ? null : form.due_days,
    reference_number: emptyToNull(bill.reference_number),
    notes: emptyToNull(bill.notes),
    tax_amount: bill.tax_amount ?? 0,
    lines: copiedLines(bill.line_items),
    is_active: true,
  }
}

/** A deep copy for the edit row, a missing end date as the empty text. */
export function editCopy(t: RecurringBill): RecurringBill {
  const copy = JSON.parse(JSON.stringify(t)) as RecurringBill
  copy.end_date = copy.end_date ?? ''
  return copy
}

/** What Save sends: the copy with an empty end date as null and each line's total recomputed. */
export function updatedTemplate(copy: RecurringBill): RecurringBill {
  return {
    ...copy,
    end_date: copy.end_date ? copy.end_date : null,
    // A number field cleared by the user holds the empty text.
    due_days: typeof copy.due_days === 'number' ? copy.due_days : null,
    lines: copy.lines.map((l) => ({ ...l, line_total: roundCents(l.quantity * l.unit_price) })),
  }
}

/** The edit row's amount: a field for a single line, a sentence for several. */
export function amountEditor(t: RecurringBill): { label: string; editable: boolean; text: string } {
  if (t.lines.length === 1) {
    return { label: t.lines[0].quantity !== 1 ? 'Unit price' : 'Amount', editable: true, text: '' }
  }
  return {
    label: 'Amount',
    editable: false,
    text: `${t.lines.length} lines — make a revised bill recurring to change them`,
  }
}
