/** What the tax forms screen shows of a year's payroll figures, and which lines it shows. */
import type { Form941Data } from '@/lib/officialForms/federalForms'

/** One period of the year's tax liability summary (a quarter, or the year to date). */
export interface TaxPeriodSummary {
  period: string
  total_gross_wages: number
  social_security: number
  medicare: number
  futa: number
  employee_federal_tax: number
  employee_social_security: number
  employee_medicare: number
  total_federal_liability: number
  pay_run_count: number
}

export interface TaxYearSummary {
  quarters: TaxPeriodSummary[]
  ytd_totals: TaxPeriodSummary
}

export type FormTab = '941' | '943' | '944' | '940'

export const TABS: Array<{ value: FormTab; label: string }> = [
  { value: '941', label: 'Form 941 (Quarterly)' },
  { value: '943', label: 'Form 943 (Agricultural)' },
  { value: '944', label: 'Form 944 (Annual)' },
  { value: '940', label: 'Form 940 (Annual FUTA)' },
]

/** The current year and the four before it, newest first. */
export function yearChoices(today: Date = new Date()): number[] {
  const year = today.getFullYear()
  return [0, 1, 2, 3, 4].map((back) => year - back)
}

export function currentQuarter(today: Date = new Date()): number {
  return Math.floor(today.getMonth() / 3) + 1
}

const n = (value: number | null | undefined): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0)

/** Line 7 shows only when it is worth a cent either way. */
export function showsFractionsLine(figures: Form941Data): boolean {
  return Math.abs(n(figures.fractions_adjustment)) > 0.004
}

/** Lines 5b and 5d show only when their tax is above 0. */
export function showsTipsLine(figures: Form941Data): boolean {
  return n(figures.ss_tips_tax) > 0
}

export function showsAdditionalMedicareLine(figures: Form941Data): boolean {
  return n(figures.addl_medicare_tax) > 0
}

/** What "Save lines 8 and 9" sends: an empty input is 0, an empty note null. */
export function adjustmentArgs(
  year: number,
  quarter: number,
  sickPay: number | string | null,
  tipsGtl: number | string | null,
  note: string,
): { year: number; quarter: number; sickPay: number; tipsGtl: number; note: string | null } {
  const amount = (value: number | string | null) => {
    if (value === null || value === '') return 0
    const parsed = Number(value)
    return Number.isFinite(parsed) ? parsed : 0
  }
  return { year, quarter, sickPay: amount(sickPay), tipsGtl: amount(tipsGtl), note: note.trim() === '' ? null : note }
}

/** Social Security, both shares, and Medicare, both shares, of a period. */
export function socialSecurityTax(period: TaxPeriodSummary): number {
  return n(period.social_security) + n(period.employee_social_security)
}

export function medicareTax(period: TaxPeriodSummary): number {
  return n(period.medicare) + n(period.employee_medicare)
}

/** The federal liability of Forms 941/943/944: FUTA is reported on Form 940. */
export function federalLiabilityWithoutFuta(period: TaxPeriodSummary): number {
  return n(period.total_federal_liability) - n(period.futa)
}

/** Line 7 of Form 940: the lesser of the year's wages and the FUTA tax ÷ 0.006. */
export function futaTaxableWages(ytd: TaxPeriodSummary): number {
  return Math.min(n(ytd.total_gross_wages), n(ytd.futa) / 0.006)
}

/** The month totals of line 16 for a monthly depositor, added up. */
export function monthlyTotal(figures: Form941Data): number {
  return (figures.monthly_liabilities ?? []).reduce<number>((sum, m) => sum + n(m), 0)
}

export interface ScheduleBMonth {
  month: number
  total: number
  days: Array<{ day: number; amount: number }>
}

/** Schedule B by month: each month's total and the days with a liability. */
export function scheduleBMonths(figures: Form941Data): ScheduleBMonth[] {
  const b = figures.schedule_b
  if (!b) return []
  return [0, 1, 2].map((i) => ({
    month: i + 1,
    total: n(b.month_totals?.[i]),
    days: (b.months?.[i] ?? [])
      .map((amount, d) => ({ day: d + 1, amount: n(amount) }))
      .filter((d) => d.amount !== 0),
  }))
}
