/**
 * The employee screens' own arithmetic and texts: the list's figures and filters, the form's
 * defaults, checks and pay preview, the state withholding section's choices and the panels'
 * small computations. Every rule of the data itself is the core's.
 */
import { isValidRoutingNumber, routingDigits } from '@/lib/routingNumber'
import type { EmployeeForm as Employee, EmployeeRow } from '@/types/employees'
import type { CertificateField, StateCertificate } from '@/types/payroll'
export type { CertificateField, StateCertificate } from '@/types/payroll'
export type { EmployeeForm as Employee, EmployeeRow } from '@/types/employees'
import type { Owned } from '@/lib/invoke'
import type { CertificateChoice as CertificateChoiceRecord, FinalPayPlan as FinalPayPlanRecord } from '@/generated/commands'
export type CertificateChoice = Owned<CertificateChoiceRecord>
export type FinalPayPlan = Owned<FinalPayPlanRecord>

/** A choice of a select: the word sent and the label shown. */
export type Option = readonly [value: string, label: string]

export const EMPLOYMENT_TYPES: Option[] = [['full_time', 'Full Time'], ['part_time', 'Part Time'], ['contractor', 'Contractor']]
export const PAY_TYPES: Option[] = [['salary', 'Salary'], ['hourly', 'Hourly']]
export const PAY_FREQUENCIES: Option[] = [
  ['weekly', 'Weekly'], ['biweekly', 'Bi-weekly'], ['semimonthly', 'Semi-monthly'], ['monthly', 'Monthly'],
]
export const RETIREMENT_PLANS: Option[] = [
  ['none', 'None'], ['401k', '401(k)'], ['403b', '403(b)'], ['simple_ira', 'SIMPLE IRA'], ['sep_ira', 'SEP IRA'],
]
export const CONTRIBUTION_TYPES: Option[] = [['percent', 'Percentage of Gross'], ['fixed', 'Fixed Amount per Period']]
export const OVERTIME_RULES: Option[] = [
  ['weekly_40', 'Weekly (>40 hrs)'],
  ['daily_8', 'Daily (>8 hrs)'],
  ['daily_8_12', 'Daily 8/12 (OT >8, DT >12)'],
  ['california', 'California (daily 8/12 + weekly 40 + 7th day)'],
  ['none', 'No automatic overtime'],
]
export const ACCRUAL_PERIODS: Option[] = [
  ['per_pay_period', 'Per Pay Period'], ['per_hour_worked', 'Per Hour Worked'], ['monthly', 'Monthly'], ['annually', 'Annually'],
]
export const FILING_STATUSES: { value: string; label: string; description: string }[] = [
  { value: 'single', label: 'Single', description: 'Unmarried individual' },
  { value: 'married_filing_jointly', label: 'Married Filing Jointly', description: 'Or qualifying surviving spouse' },
  { value: 'married_filing_separately', label: 'Married Filing Separately', description: 'Married but filing a separate return' },
  { value: 'head_of_household', label: 'Head of Household', description: 'Unmarried with qualifying dependent' },
]
export const BANK_ACCOUNT_TYPES: Option[] = [['checking', 'Checking'], ['savings', 'Savings']]
export const GARNISHMENT_TYPES: Option[] = [
  ['child_support', 'Child support'], ['creditor', 'Creditor'], ['tax_levy', 'Tax levy'], ['student_loan', 'Student loan'], ['other', 'Other'],
]
export const GARNISHMENT_METHODS: Option[] = [['fixed', 'Fixed amount per period'], ['percent', 'Percent of disposable']]
export const LEAVE_TYPES: Option[] = [['vacation', 'Vacation / PTO'], ['sick', 'Sick']]

/** A new employee's working copy; every field not named here is absent. */
export function newEmployee(): Employee {
  return {
    first_name: '',
    last_name: '',
    bank_account_type: 'checking',
    employment_type: 'full_time',
    pay_type: 'salary',
    pay_rate: 0,
    pay_frequency: 'biweekly',
    filing_status: 'single',
    multiple_jobs: false,
    dependent_credit: 0,
    other_income: 0,
    deductions: 0,
    extra_withholding: 0,
    federal_allowances: 0,
    state_allowances: 0,
    additional_withholding: 0,
    state_extra_withholding: 0,
    state_reduced_withholding: 0,
    state_rate_table: null,
    state_withholding_rate: null,
    is_shareholder_owner: false,
    fica_exempt: false,
    futa_exempt: false,
    suta_exempt: false,
    shareholder_health_insurance: 0,
    retirement_plan_type: 'none',
    retirement_contribution_type: 'percent',
    retirement_contribution_value: 0,
    employer_match_percent: 0,
    employer_match_limit: 0,
    health_insurance_premium: 0,
    dental_insurance_premium: 0,
    vision_insurance_premium: 0,
    hsa_contribution: 0,
    health_insurance_pretax: true,
    overtime_multiplier: 1.5,
    double_time_multiplier: 2,
    overtime_rule: 'weekly_40',
    pto_accrual_rate: 0,
    pto_balance: 0,
    pto_max_accrual: 0,
    sick_balance: 0,
    pto_accrual_period: 'per_pay_period',
    is_international: false,
    work_country: 'US',
    is_active: true,
    country: 'USA',
  }
}

/** The copy loaded for editing: an empty account type reads as checking. */
export function editableEmployee(loaded: Employee): Employee {
  const copy: Employee = { ...loaded, pay_lines: (loaded.pay_lines ?? []).map((line) => ({ ...line })) }
  if (!copy.bank_account_type) copy.bank_account_type = 'checking'
  return copy
}

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number(v)
  return Number.isFinite(n) ? n : 0
}

/**
 * The four figures above the list. "Full-Time" counts the active rows, as "Active" does. An hourly
 * rate counts a 2,080-hour year spread over twelve months (173.33… hours); the hours are not cut
 * to 173.33 first, so the sum is rounded once, when it is shown.
 */
export function listFigures(rows: readonly EmployeeRow[]) {
  const active = rows.filter((r) => r.is_active)
  const monthly = active.reduce((sum, r) => sum + (r.pay_type === 'salary' ? num(r.pay_rate) / 12 : (num(r.pay_rate) * 2080) / 12), 0)
  return { total: rows.length, active: active.length, fullTime: active.length, monthlyPayroll: monthly }
}

export function departmentChoices(rows: readonly EmployeeRow[]): string[] {
  return [...new Set(rows.map((r) => r.department ?? '').filter((d) => d !== ''))].sort()
}

export type StatusChoice = '' | 'active' | 'inactive'

export function filterEmployees(rows: readonly EmployeeRow[], search: string, department: string, status: StatusChoice): EmployeeRow[] {
  const needle = search.toLowerCase()
  return rows.filter(
    (r) =>
      (needle === '' || r.full_name.toLowerCase().includes(needle) || (r.email ?? '').toLowerCase().includes(needle)) &&
      (department === '' || r.department === department) &&
      (status === '' || r.is_active === (status === 'active')),
  )
}

export function initials(fullName: string): string {
  return fullName
    .split(' ')
    .filter((w) => w !== '')
    .map((w) => w[0].toUpperCase())
    .slice(0, 2)
    .join('')
}

/** The form's checks before saving, in the order they are shown. */
export function employeeErrors(e: Employee): string[] {
  const errors: string[] = []
  if (!String(e.first_name ?? '').trim()) errors.push('First name is required')
  if (!String(e.last_name ?? '').trim()) errors.push('Last name is required')
  if (!e.state) errors.push('State is required (needed for tax withholding calculations)')
  if (!e.hire_date) errors.push('Hire date is required')
  const rate = e.pay_rate === null || e.pay_rate === undefined || e.pay_rate === '' ? NaN : Number(e.pay_rate)
  if (!(rate > 0)) errors.push('Pay rate must be greater than zero')
  return errors
}

const PERIODS: Record<string, number> = { weekly: 52, biweekly: 26, semimonthly: 24, monthly: 12 }
const HOURS: Record<string, number> = { weekly: 40, biweekly: 80, semimonthly: 86.67 }

export interface PayPreview {
  perPeriod: number
  monthly: number
  annual: number
  hourly: boolean
}

/** The pay preview, or null while there is no positive rate. */
export function payPreview(e: { pay_type: string; pay_rate: Employee['pay_rate']; pay_frequency: string }): PayPreview | null {
  const rate = num(e.pay_rate)
  if (!(rate > 0)) return null
  const periods = PERIODS[e.pay_frequency] ?? 26
  const hourly = e.pay_type === 'hourly'
  const perPeriod = hourly ? rate * (HOURS[e.pay_frequency] ?? 173.33) : rate / periods
  return { perPeriod, monthly: (perPeriod * periods) / 12, annual: hourly ? rate * 2080 : rate, hourly }
}

/** The routing warning of the form's direct-deposit section: none for an empty field. */
export function routingWarning(text: string | null | undefined): string | null {
  if (routingDigits(text) === '') return null
  return isValidRoutingNumber(text) ? null : "That isn't a valid routing number — check the digits."
}

// ---- State withholding section -------------------------------------------------------------

/** The state the certificate is asked for: the work state, else the residence state. */
export function certificateState(e: Employee): string {
  return String(e.work_state || e.state || '').toUpperCase()
}

export function stateIntro(cert: StateCertificate | null): string {
  if (cert?.form) return `From the employee's ${cert.form} (${cert.state}).`
  if (cert?.uses_federal_w4) return `${cert.state} withholds from the federal W-4 above.`
  return "From the employee's state withholding certificate, where their state has one."
}

const DEFAULT_STATE_STATUSES: CertificateChoice[] = [
  { value: 'single', label: 'Single' },
  { value: 'married_filing_jointly', label: 'Married' },
  { value: 'married_filing_separately', label: 'Married filing separately' },
  { value: 'head_of_household', label: 'Head of household' },
]

/** The state filing statuses offered after "Same as federal"; a stored one not offered comes last. */
export function stateFilingStatuses(cert: StateCertificate | null, stored: unknown): CertificateChoice[] {
  const list = cert?.filing_statuses?.length ? [...cert.filing_statuses] : [...DEFAULT_STATE_STATUSES]
  if (typeof stored === 'string' && stored !== '' && !list.some((c) => c.value === stored)) {
    list.push({ value: stored, label: DEFAULT_STATE_STATUSES.find((c) => c.value === stored)?.label ?? stored })
  }
  return list
}

export const NO_CERTIFICATE_FIELDS: CertificateField[] = [
  { field: 'allowances', label: 'State Allowances / Exemptions', help: 'The count from the state certificate.' },
]

export function rateTableEmptyLabel(state: string): string {
  return state === 'CT' ? 'Not entered — the filing status picks a code' : 'None — the filing status picks A or B'
}

export function electedRateLabel(rate: number): string {
  return rate === 0 ? '0% (no Arizona tax expected)' : `${(rate * 100).toFixed(1)}%`
}

// ---- Panels --------------------------------------------------------------------------------

/** A local tax's rate as the panel writes it: the rate × 100 with three decimals. */
export function localTaxRate(rate: number | null | undefined): string {
  return `${(num(rate) * 100).toFixed(3)}%`
}

/** The custom rate typed in percent, as the assignment sends it. */
export function rateOverride(percent: string | number | null | undefined): number | null {
  if (percent === null || percent === undefined || percent === '') return null
  const n = Number(percent)
  return Number.isFinite(n) && n !== 0 ? n / 100 : null
}

/** The cap and priority a garnishment type brings with it. */
export function garnishmentDefaults(type: string): { max_percent: number; priority: number } {
  if (type === 'child_support') return { max_percent: 50, priority: 1 }
  if (type === 'tax_levy') return { max_percent: 100, priority: 2 }
  return { max_percent: 25, priority: 100 }
}

export function newGarnishment(employeeId: number): Record<string, unknown> {
  return {
    employee_id: employeeId,
    garnishment_type: 'creditor',
    description: '',
    method: 'fixed',
    amount: 0,
    percent: 0,
    max_percent: 25,
    priority: 100,
    is_active: true,
  }
}

export const PRIOR_AMOUNTS: [key: string, label: string][] = [
  ['gross_wages', 'Gross Wages'],
  ['box1_wages', 'Box 1 Wages (after pre-tax deductions)'],
  ['federal_tax', 'Federal Income Tax Withheld'],
  ['ss_taxable_wages', 'Social Security Taxable Wages'],
  ['employee_ss_tax', 'Employee Social Security Tax'],
  ['ss_tips', 'Social Security Tips'],
  ['medicare_taxable_wages', 'Medicare Taxable Wages'],
  ['employee_medicare_tax', 'Employee Medicare Tax'],
  ['state_wages', 'State Wages'],
  ['state_tax', 'State Income Tax Withheld'],
  ['employer_ss_tax', 'Employer Social Security Tax'],
  ['employer_medicare_tax', 'Employer Medicare Tax'],
  ['employer_futa', 'Employer FUTA'],
]

export function newPriorPayroll(employeeId: number, year: number): Record<string, unknown> {
  const prior: Record<string, unknown> = { employee_id: employeeId, tax_year: year, as_of: '' }
  for (const [key] of PRIOR_AMOUNTS) prior[key] = 0
  return prior
}

export interface Hint {
  tone: 'ok' | 'warning'
  text: string
}

const QUARTER_ENDS = ['-03-31', '-06-30', '-09-30', '-12-31']

/** What the last pay date in the previous system means for the quarter's Form 941. */
export function asOfHint(asOf: string | null | undefined): Hint | null {
  const text = asOf ?? ''
  if (text.length < 10) return null
  const year = Number(text.slice(0, 4))
  const month = Number(text.slice(5, 7))
  if (!/^\d{4}$/.test(text.slice(0, 4)) || !Number.isInteger(month) || month < 1 || month > 12) return null
  const q = Math.ceil(month / 3)
  const end = `${text.slice(0, 4)}${QUARTER_ENDS[q - 1]}`
  const nextQ = q === 4 ? 1 : q + 1
  const nextYear = q === 4 ? year + 1 : year
  if (text === end) {
    return {
      tone: 'ok',
      text: `Your switch lands on a quarter boundary: Q${q} ${year}'s Form 941 files entirely from your previous system, and Velquorn's 941 is complete from Q${nextQ} ${nextYear} on.`,
    }
  }
  return {
    tone: 'warning',
    text:
      `This date falls mid-quarter (Q${q} ${year}). If you run payroll here on or before ${end} — most switchers do — ` +
      `plan to combine both systems' figures into the one Q${q} Form 941; your accountant can merge the two registers. ` +
      `If your first pay run here will be after ${end}, file Q${q} entirely from your previous system instead. ` +
      `Either way, Velquorn's 941s are complete starting Q${nextQ} ${nextYear}.`,
  }
}

/** The "Not yet paid" line of the terminate dialog, after the period. */
export function finalPayDescription(plan: FinalPayPlan): string {
  if (plan.hours_from === 'workdays') {
    return `${plan.regular_hours} hours — the weekdays at 8 hours, at the salary's hourly rate`
  }
  if (plan.hours_from === 'time_tracking') {
    let text = `${plan.regular_hours} hours from time tracking`
    if (plan.overtime_hours !== 0) text += `, ${plan.overtime_hours} overtime`
    if (plan.double_time_hours !== 0) text += `, ${plan.double_time_hours} double time`
    return text
  }
  if (
    plan.period_start === plan.period_end &&
    plan.regular_hours === 0 &&
    plan.paid_through &&
    plan.paid_through >= plan.termination_date
  ) {
    return 'Already paid through their last day'
  }
  return 'No time tracked — enter the hours on the run'
}

/** Hours of the time-off history: two decimals at most, no trailing zeros. */
export function hoursText(value: number | null | undefined): string {
  return String(Math.round(num(value) * 100) / 100)
}

export function ledgerKind(kind: string): string {
  return ({ accrual: 'Accrued', used: 'Used', reversal: 'Voided check' } as Record<string, string>)[kind] ?? 'Adjusted'
}

export const isFullDate = (text: string | null | undefined): boolean => /^\d{4}-\d{2}-\d{2}$/.test(text ?? '')

const REQUIRED_TEXT = new Set(['first_name', 'last_name'])

/**
 * The working copy as Save sends it: a number box left empty reads as 0, a text box left empty as
 * absent (so an empty SSN or bank box keeps what is on file), and "—" for the class leaves it out.
 */
export function employeeForSave(e: Employee, numericKeys: ReadonlySet<string>): Employee {
  const out: Record<string, unknown> = {}
  for (const [key, value] of Object.entries(e)) {
    if (value === '' && numericKeys.has(key)) out[key] = 0
    else if (value === '' && !REQUIRED_TEXT.has(key)) out[key] = null
    else out[key] = value
  }
  if (out.class_id === null || out.class_id === undefined) delete out.class_id
  return out as Employee
}

/** The number fields of the working copy, which an emptied box must not send as text. */
export const NUMERIC_KEYS: ReadonlySet<string> = new Set([
  'pay_rate', 'dependent_credit', 'other_income', 'deductions', 'extra_withholding', 'federal_allowances',
  'state_allowances', 'state_additional_allowances', 'state_exemption_amount', 'additional_withholding',
  'state_extra_withholding', 'state_reduced_withholding', 'shareholder_health_insurance',
  'retirement_contribution_value', 'employer_match_percent', 'employer_match_limit', 'health_insurance_premium',
  'dental_insurance_premium', 'vision_insurance_premium', 'hsa_contribution', 'overtime_multiplier',
  'double_time_multiplier', 'pto_accrual_rate', 'pto_balance', 'pto_max_accrual', 'sick_balance',
])

export interface AccountChoice {
  id: number
  account_number: string | null
  name: string
  account_type_id: number
  category?: string | null
  is_active: boolean
}

/** The wage-account choices: active expense accounts (by category, else by type 14, 15 or 16). */
export function wageAccounts(accounts: readonly AccountChoice[]): AccountChoice[] {
  return accounts.filter(
    (a) => a.is_active && (a.category ? a.category === 'expense' : [14, 15, 16].includes(a.account_type_id)),
  )
}

/** The reports open on the current calendar year, in the local calendar. */
export function currentYearPeriod(today: Date = new Date()): { start: string; end: string } {
  const year = String(today.getFullYear()).padStart(4, '0')
  return { start: `${year}-01-01`, end: `${year}-12-31` }
}

/** The new-hire report's warning, or null when no row is overdue. */
export function overdueWarning(count: number): string | null {
  if (count === 0) return null
  return `${count} new hire${count === 1 ? ' is' : 's are'} past the 20-day deadline and not marked reported.`
}
