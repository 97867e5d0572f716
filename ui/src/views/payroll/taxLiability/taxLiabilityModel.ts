/** The tax liability screen's own computations: periods, the default account, labels and the payment form. */
import type { TaxPeriodFigures, TaxYearSummary, WithholdingOwed } from '@/types/payroll'
import type { TaxPaymentSent } from '@/stores/taxLiability'
export type { TaxPeriodFigures, TaxYearSummary, WithholdingOwed } from '@/types/payroll'
import type { Owned } from '@/lib/invoke'
import type { Stored } from '@/lib/rows'
import type { TaxPayment as TaxPaymentRecord } from '@/generated/commands'
/** A payment as the list answers it: a stored row, with its id. */
export type TaxPayment = Stored<Owned<TaxPaymentRecord>>

export interface BankAccountChoice {
  id: number
  name: string
  account_type: string
  is_active: boolean
}

/** What the "Record Payment" dialog holds; the amount is '' while the box is empty. */
export interface PaymentForm {
  tax_type: string
  payment_date: string
  amount: number | ''
  period_start: string
  period_end: string
  reference_number: string
  notes: string
  bank_account_id: number | null
}

interface PaymentKind {
  value: string
  /** In the dialog's choice. */
  option: string
  /** In the list of payments. */
  listed: string
  /** Withheld from pay for someone else, rather than a tax. */
  withholding: boolean
}

export const PAYMENT_KINDS: readonly PaymentKind[] = [
  { value: 'federal_941', option: 'Federal 941 (Quarterly)', listed: 'Federal 941', withholding: false },
  { value: 'futa_940', option: 'FUTA 940 (Annual)', listed: 'FUTA 940', withholding: false },
  { value: 'state_withholding', option: 'State Withholding', listed: 'State Withholding', withholding: false },
  { value: 'suta', option: 'State Unemployment (SUTA)', listed: 'State Unemployment', withholding: false },
  { value: 'retirement_plan', option: '401(k) / retirement plan', listed: 'Retirement plan', withholding: true },
  { value: 'health_insurance', option: 'Health insurance premiums', listed: 'Health insurance', withholding: true },
  { value: 'hsa', option: 'HSA contributions', listed: 'HSA', withholding: true },
  { value: 'garnishment', option: 'Garnishment', listed: 'Garnishment', withholding: true },
  { value: 'other_deduction', option: 'Other deduction', listed: 'Other deduction', withholding: true },
]

export const TAX_KINDS = PAYMENT_KINDS.filter((k) => !k.withholding)
export const WITHHOLDING_KINDS = PAYMENT_KINDS.filter((k) => k.withholding)

/** The list's word for a kind of payment; a kind the page does not know is shown as stored. */
export function paymentTypeLabel(taxType: string): string {
  return PAYMENT_KINDS.find((k) => k.value === taxType)?.listed ?? taxType
}

/** The current calendar year and the four before it, the current one first. */
export function yearChoices(now: Date = new Date()): number[] {
  const year = now.getFullYear()
  return [0, 1, 2, 3, 4].map((n) => year - n)
}

export const MONTH_NAMES = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
] as const

/** The periods of the withholdings owed: 'year', 'q1'..'q4' and 'm1'..'m12'. */
export const PERIOD_CHOICES: readonly { value: string; label: string }[] = [
  { value: 'year', label: 'Whole year' },
  ...[1, 2, 3, 4].map((q) => ({ value: `q${q}`, label: `Quarter ${q}` })),
  ...MONTH_NAMES.map((name, i) => ({ value: `m${i + 1}`, label: name })),
]

const pad2 = (n: number) => String(n).padStart(2, '0')

/** The number of days in a month (1 to 12) of a year, leap Februaries included. */
function daysIn(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate()
}

/** The first and last day, inclusive, of a period of the year; an unknown period is the whole year. */
export function periodRange(year: number, period: string): { startDate: string; endDate: string } {
  let first = 1
  let last = 12
  const q = /^q([1-4])$/.exec(period)
  const m = /^m(1[0-2]|[1-9])$/.exec(period)
  if (q) {
    last = 3 * Number(q[1])
    first = last - 2
  } else if (m) {
    first = last = Number(m[1])
  }
  return {
    startDate: `${year}-${pad2(first)}-01`,
    endDate: `${year}-${pad2(last)}-${pad2(daysIn(year, last))}`,
  }
}

/** A new payment's account: the first active checking account, else the first active one, else none. */
export function defaultBankAccountId(accounts: readonly BankAccountChoice[]): number | null {
  const active = accounts.filter((a) => a.is_active)
  return (active.find((a) => a.account_type === 'checking') ?? active[0])?.id ?? null
}

/** Where a recorded payment came from, as the list says it. */
export function paidFromLabel(payment: TaxPayment, activeAccounts: readonly BankAccountChoice[]): string {
  if (payment.journal_entry_id == null) return 'Not posted'
  return activeAccounts.find((a) => a.id === payment.bank_account_id)?.name ?? 'Bank'
}

/** Today as the UTC calendar day, "YYYY-MM-DD". */
export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10)
}

export function newPaymentForm(bankAccountId: number | null, today: string = todayUtc()): PaymentForm {
  return {
    tax_type: 'federal_941',
    payment_date: today,
    amount: 0,
    period_start: '',
    period_end: '',
    reference_number: '',
    notes: '',
    bank_account_id: bankAccountId,
  }
}

/** The dialog filled to pay what a row of the withholdings owed still owes for the chosen period. */
export function paymentForOwed(
  row: WithholdingOwed,
  range: { startDate: string; endDate: string },
  bankAccountId: number | null,
  today: string = todayUtc(),
): PaymentForm {
  return {
    ...newPaymentForm(bankAccountId, today),
    tax_type: row.kind,
    amount: row.owed,
    period_start: range.startDate,
    period_end: range.endDate,
  }
}

/** The dialog can be sent once it has an amount and both ends of its period. */
export function paymentFormComplete(form: PaymentForm): boolean {
  return form.amount !== '' && Number(form.amount) !== 0 && form.period_start !== '' && form.period_end !== ''
}

/** What `create_tax_payment` is sent: the fields as entered, empty texts included. */
export function paymentToSend(form: PaymentForm): TaxPaymentSent {
  return {
    tax_type: form.tax_type,
    payment_date: form.payment_date,
    amount: Number(form.amount),
    period_start: form.period_start,
    period_end: form.period_end,
    reference_number: form.reference_number,
    notes: form.notes,
    bank_account_id: form.bank_account_id,
  }
}

/** The sum of the payments' amounts, added in cents. */
export function totalPaid(payments: readonly TaxPayment[]): number {
  return payments.reduce((cents, p) => cents + Math.round(p.amount * 100), 0) / 100
}

/** Above half a cent: a row still owing, shown in red with its "Pay" button. */
export const stillOwed = (amount: number) => amount > 0.005
