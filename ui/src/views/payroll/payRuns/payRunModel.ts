/**
 * What the pay-run screens work out themselves: the editor's optional columns, the rows a draft's
 * paychecks are edited in and the `input` record each edit sends, the tax summary and the totals.
 */
import type {
  DirectDepositLine, PayRun, PayRunCoreTotals, PayRunStatus, PayRunWindow, PayRunSummary, PayrollInput, PayrollItem,
  PayrollLocalTax, TrackedHours, WageAllocationInput,
} from './types'

/** Amounts are added in whole cents, so a long run's totals never drift by a float's tail. */
export function sumCents(values: readonly number[]): number {
  let cents = 0
  for (const v of values) cents += Math.round((Number.isFinite(v) ? v : 0) * 100)
  return cents / 100
}

export type ColumnKey =
  | 'overtime'
  | 'double_time'
  | 'vacation'
  | 'sick'
  | 'bonus'
  | 'commission'
  | 'tips'
  | 'cash_tips'
  | 'reimbursements'
  | 'advance'
  | 'repay'

/** The paycheck fields an optional column edits, by the name `input` gives them. */
export type InputField = Exclude<keyof RowFigures, 'regular_hours'>

export interface PayRunColumn {
  key: ColumnKey
  label: string
  /** The stored paycheck's field behind the column. */
  field: keyof PayrollItem
  /** The key of `input` the column's value is sent under. */
  input: InputField
  hours: boolean
}

/** The optional columns of the editor, in their fixed order. */
export const PAY_RUN_COLUMNS: readonly PayRunColumn[] = [
  { key: 'overtime', label: 'Overtime hours', field: 'overtime_hours', input: 'overtime_hours', hours: true },
  { key: 'double_time', label: 'Double-time hours', field: 'double_time_hours', input: 'double_time_hours', hours: true },
  { key: 'vacation', label: 'Vacation hours', field: 'vacation_hours', input: 'vacation_hours', hours: true },
  { key: 'sick', label: 'Sick hours', field: 'sick_hours', input: 'sick_hours', hours: true },
  { key: 'bonus', label: 'Bonus', field: 'bonus_pay', input: 'bonus', hours: false },
  { key: 'commission', label: 'Commission', field: 'commission_pay', input: 'commission', hours: false },
  { key: 'tips', label: 'Tips', field: 'tips', input: 'tips', hours: false },
  { key: 'cash_tips', label: 'Cash tips', field: 'cash_tips', input: 'cash_tips', hours: false },
  { key: 'reimbursements', label: 'Reimbursements', field: 'reimbursements', input: 'reimbursements', hours: false },
  { key: 'advance', label: 'Advances', field: 'advance_amount', input: 'advance_amount', hours: false },
  { key: 'repay', label: 'Advance repayments', field: 'advance_repayment', input: 'advance_repayment', hours: false },
]

/**
 * The columns shown: those not hidden, and a hidden one too while any paycheck of the run holds a
 * value in it, so hiding a column never hides money.
 */
export function visibleColumns(hidden: readonly string[], items: readonly PayrollItem[]): PayRunColumn[] {
  return PAY_RUN_COLUMNS.filter(
    (c) => !hidden.includes(c.key) || items.some((i) => Number(i[c.field] ?? 0) !== 0),
  )
}

/** The amounts and hours a row edits, as `input` names them. */
type RowFigures = Omit<PayrollInput, 'ytd_gross_wages' | 'wage_allocations' | 'work_state' | 'supplemental_flat'>

/** One paycheck as the editor holds it between edits. */
export interface PaycheckRow extends RowFigures {
  employee_id: number
  employee_name: string
  work_state: string
  allocations: WageAllocationInput[]
}

/** What a paycheck's row of the hours grid tells its owner, each with the row it came from. */
export type PaycheckRowEvents = {
  edit: [row: PaycheckRow, field: keyof PaycheckRow, value: string]
  allocations: [row: PaycheckRow]
  splits: [row: PaycheckRow]
  remove: [row: PaycheckRow]
}

export function emptyAllocation(): WageAllocationInput {
  return {
    project_id: null,
    description: null,
    work_state: null,
    hours: 0,
    base_rate: 0,
    health_welfare_rate: 0,
    health_welfare_as_cash: false,
    pension_rate: 0,
    pension_as_cash: false,
    training_rate: 0,
    training_as_cash: false,
    other_fringe_rate: 0,
    other_fringe_as_cash: false,
  }
}

/**
 * A row starts with the paycheck's stored allocations (copies, so the allocation dialog never edits
 * the run's record): every edit sends the row's allocations, and an empty list would delete them.
 */
export function rowFromItem(item: PayrollItem): PaycheckRow {
  return {
    employee_id: item.employee_id,
    employee_name: item.employee_name ?? '',
    regular_hours: item.regular_hours ?? 0,
    overtime_hours: item.overtime_hours ?? 0,
    double_time_hours: item.double_time_hours ?? 0,
    vacation_hours: item.vacation_hours ?? 0,
    sick_hours: item.sick_hours ?? 0,
    bonus: item.bonus_pay ?? 0,
    commission: item.commission_pay ?? 0,
    tips: item.tips ?? 0,
    cash_tips: item.cash_tips ?? 0,
    reimbursements: item.reimbursements ?? 0,
    advance_amount: item.advance_amount ?? 0,
    advance_repayment: item.advance_repayment ?? 0,
    work_state: item.work_state ?? '',
    allocations: (item.wage_allocations ?? []).map((a) => ({ ...a })),
  }
}

/** An empty or unreadable field counts as 0, the way the core reads a missing amount. */
function num(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v)
  return Number.isFinite(n) ? n : 0
}

/**
 * The `input` of `update_payroll_item` for a row: every key but the year-to-date FICA wages and
 * the off-cycle flag, which the core fills itself. The year-to-date gross is sent as 0 (the core
 * reads its own), the supplemental switch is the run's, and only allocations with both hours and a
 * base rate go.
 */
export function inputFromRow(row: PaycheckRow, supplementalFlat: boolean): PayrollInput {
  const state = row.work_state.trim().toUpperCase()
  return {
    regular_hours: num(row.regular_hours),
    overtime_hours: num(row.overtime_hours),
    double_time_hours: num(row.double_time_hours),
    bonus: num(row.bonus),
    commission: num(row.commission),
    tips: num(row.tips),
    cash_tips: num(row.cash_tips),
    reimbursements: num(row.reimbursements),
    advance_amount: num(row.advance_amount),
    advance_repayment: num(row.advance_repayment),
    ytd_gross_wages: 0,
    vacation_hours: num(row.vacation_hours),
    sick_hours: num(row.sick_hours),
    wage_allocations: row.allocations
      .filter((a) => num(a.hours) > 0 && num(a.base_rate) > 0)
      .map((a) => ({
        ...a,
        description: a.description?.trim() ? a.description.trim() : null,
        work_state: a.work_state?.trim() ? a.work_state.trim().toUpperCase() : null,
        hours: num(a.hours),
        base_rate: num(a.base_rate),
        health_welfare_rate: num(a.health_welfare_rate),
        pension_rate: num(a.pension_rate),
        training_rate: num(a.training_rate),
        other_fringe_rate: num(a.other_fringe_rate),
      })),
    work_state: state === '' ? null : state,
    supplemental_flat: supplementalFlat,
  }
}

/** The run's supplemental switch starts on when any paycheck already has it. */
export function supplementalStartsOn(items: readonly PayrollItem[]): boolean {
  return items.some((i) => i.supplemental_flat)
}

/** Tracked hours copied into the rows they belong to; answers how many rows took them. */
export function applyTrackedHours(rows: PaycheckRow[], tracked: readonly TrackedHours[]): PaycheckRow[] {
  const changed: PaycheckRow[] = []
  for (const t of tracked) {
    const row = rows.find((r) => r.employee_id === t.employee_id)
    if (!row) continue
    row.regular_hours = t.split.regular
    row.overtime_hours = t.split.overtime
    row.double_time_hours = t.split.double_time
    changed.push(row)
  }
  return changed
}

export interface RunTotals {
  gross: number
  deductions: number
  net: number
  employerTaxes: number
  employees: number
}

/** Employer taxes of one paycheck, the employer's local taxes left to the tax summary. */
export function employerTaxes(i: PayrollItem): number {
  return sumCents([i.employer_social_security, i.employer_medicare, i.employer_futa, i.employer_suta])
}

export function runTotals(items: readonly PayrollItem[]): RunTotals {
  return {
    gross: sumCents(items.map((i) => i.gross_pay)),
    deductions: sumCents(items.map((i) => i.total_deductions)),
    net: sumCents(items.map((i) => i.net_pay)),
    employerTaxes: sumCents(items.map(employerTaxes)),
    employees: items.length,
  }
}

/** The core's totals of a run, as the screens name them. */
export function totalsFromCore(t: PayRunCoreTotals): RunTotals {
  return { gross: t.gross, deductions: t.deductions, net: t.net, employerTaxes: t.employer_taxes, employees: t.employees }
}

/** A window cut from a whole run (a hosted company's, whose host answers no windows). */
export function windowFromRun(run: PayRun, offset: number, limit: number): PayRunWindow {
  const t = runTotals(run.items)
  return {
    run: { ...run, items: [] },
    totals: { employees: t.employees, gross: t.gross, deductions: t.deductions, net: t.net, employer_taxes: t.employerTaxes },
    offset,
    items: run.items.slice(offset, offset + limit),
  }
}

export interface LocalTaxTotals {
  rows: PayrollLocalTax[]
  employee: number
  employer: number
}

export function localTaxTotals(rows: readonly PayrollLocalTax[]): LocalTaxTotals {
  return {
    rows: [...rows],
    employee: sumCents(rows.filter((r) => !r.is_employer_paid).map((r) => r.tax_amount)),
    employer: sumCents(rows.filter((r) => r.is_employer_paid).map((r) => r.tax_amount)),
  }
}

export interface SummaryLine {
  label: string
  amount: number
}

export interface PayRunTaxTotals {
  deductions: SummaryLine[]
  employer: SummaryLine[]
  totalDeductions: number
  totalEmployer: number
}

const sumOf = (items: readonly PayrollItem[], f: (i: PayrollItem) => number) => sumCents(items.map(f))

/**
 * The step "Tax Summary": what the run withholds and what the employer pays on top. Lines of 0 are
 * left out; the local taxes come from each paycheck's local tax rows (by paycheck id).
 */
export function taxSummary(items: readonly PayrollItem[], local: ReadonlyMap<number, LocalTaxTotals>): PayRunTaxTotals {
  let localEmployee = 0
  let localEmployer = 0
  for (const i of items) {
    const t = i.id != null ? local.get(i.id) : undefined
    if (!t) continue
    localEmployee = sumCents([localEmployee, t.employee])
    localEmployer = sumCents([localEmployer, t.employer])
  }
  const deductions: SummaryLine[] = [
    { label: 'Federal Income Tax', amount: sumOf(items, (i) => i.federal_tax) },
    { label: 'State Income Tax', amount: sumOf(items, (i) => i.state_tax) },
    { label: 'Social Security', amount: sumOf(items, (i) => i.social_security) },
    { label: 'Medicare', amount: sumOf(items, (i) => i.medicare) },
    { label: 'Local Taxes', amount: localEmployee },
    { label: 'Retirement', amount: sumOf(items, (i) => i.retirement_employee) },
    {
      label: 'Health, Dental and Vision',
      amount: sumOf(items, (i) => sumCents([i.health_insurance, i.dental_insurance, i.vision_insurance])),
    },
    { label: 'HSA', amount: sumOf(items, (i) => i.hsa_contribution) },
    { label: 'Garnishments', amount: sumOf(items, (i) => i.garnishment_amount) },
    { label: 'Other Deductions', amount: sumOf(items, (i) => i.other_deductions) },
  ].filter((l) => l.amount > 0)
  const employer: SummaryLine[] = [
    { label: 'Employer Social Security', amount: sumOf(items, (i) => i.employer_social_security) },
    { label: 'Employer Medicare', amount: sumOf(items, (i) => i.employer_medicare) },
    { label: 'FUTA', amount: sumOf(items, (i) => i.employer_futa) },
    { label: 'SUTA', amount: sumOf(items, (i) => i.employer_suta) },
    { label: 'Employer Local Taxes', amount: localEmployer },
  ].filter((l) => l.amount > 0)
  return {
    deductions,
    employer,
    totalDeductions: sumCents(deductions.map((l) => l.amount)),
    totalEmployer: sumCents(employer.map((l) => l.amount)),
  }
}

/** The status word with its first letter in capitals. */
export function statusLabel(status: string): string {
  return status ? status.charAt(0).toUpperCase() + status.slice(1) : ''
}

export function statusClass(status: string): string {
  switch (status) {
    case 'approved':
      return 'badge-info'
    case 'processed':
      return 'badge-success'
    case 'void':
      return 'badge-danger'
    default:
      return ''
  }
}

/** What each status allows on the screens. */
export function runActions(status: PayRunStatus) {
  return {
    edit: status === 'draft',
    approve: status === 'draft',
    process: status === 'approved',
    remove: status === 'draft' || status === 'approved',
    pay: status === 'processed',
    voidRun: status === 'processed',
  }
}

export interface ListFigures {
  drafts: number
  awaiting: number
  processedGross: number
  lastPayDate: string | null
}

/** The list's summary cards, from the runs shown. */
export function listFigures(runs: readonly PayRunSummary[]): ListFigures {
  const processed = runs.filter((r) => r.status === 'processed')
  return {
    drafts: runs.filter((r) => r.status === 'draft').length,
    awaiting: runs.filter((r) => r.status === 'approved').length,
    processedGross: sumCents(processed.map((r) => r.total_gross_pay)),
    lastPayDate: processed.reduce<string | null>((m, r) => (m === null || r.pay_date > m ? r.pay_date : m), null),
  }
}

/** The words the direct-deposit preview shows for each status. */
export const DEPOSIT_STATUS_LABELS: Record<string, string> = {
  voided: 'Voided',
  in_file: 'In a file',
  paid_by_check: 'Paid by check',
  no_net_pay: 'No net pay',
  ready: 'Ready',
  no_bank_details: 'No bank details',
}

export function readyDeposits(lines: readonly DirectDepositLine[]): DirectDepositLine[] {
  return lines.filter((l) => l.status === 'ready')
}

/**
 * Paychecks that can go on a check now: not in a deposit file, with net pay, and not voided.
 * `voided` is the set of employee ids whose paycheck was voided.
 */
export function printableChecks(run: PayRun, voided: ReadonlySet<number>): PayrollItem[] {
  return run.items.filter((i) => i.direct_deposit_file_id == null && i.net_pay >= 0.005 && !voided.has(i.employee_id))
}

/** A first check number is 1 to 12 digits. */
export function validCheckNumber(text: string): boolean {
  return /^[0-9]{1,12}$/.test(text.trim())
}

/** "Q1 2026". */
export function quarterLabel(year: number, quarter: number): string {
  return `Q${quarter} ${year}`
}

/** The review form's starting split of an unresolved paycheck: as much state as the employee asks now. */
export function reclassStart(amount: number, stateExtraNow: number): { state: number; federal: number } {
  const state = Math.max(0, Math.min(amount, stateExtraNow))
  return { state, federal: Math.round((amount - state) * 100) / 100 }
}
