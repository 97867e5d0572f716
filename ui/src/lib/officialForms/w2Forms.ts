/**
 * The official W-2 and W-3: the data each form gets from the year's W-2 report and the company
 * settings, and the two actions of the W-2 screen that fill and save them (maps in ./w2Maps).
 */
import { invokeCommand } from '@/lib/invoke'
import { notify } from '@/stores/dialogs'
import type { W2Employee, W2Report } from '@/types/payroll'
import type { CompanySettings } from '@/types/settings'
import { fillAndSaveForm, fillMergeAndSave, type SaveOutcome } from './filler'
import { W2_MAP, W3_MAP } from './w2Maps'

/** Box 12 codes of elective deferrals, which the W-3 totals in its box 12a. DD is not one. */
export const W3_DEFERRAL_CODES: ReadonlySet<string> = new Set(['D', 'E', 'F', 'G', 'H', 'S', 'Y', 'AA', 'BB', 'EE'])

export type FormCompanySettings = Pick<
  CompanySettings,
  'company_name' | 'address_line1' | 'city' | 'state' | 'postal_code' | 'tax_id' | 'phone' | 'email'
>

/** "Springfield, IL 62701": the parts there are, single-spaced. */
export function cityLine(city: string | null | undefined, state: string | null | undefined, zip: string | null | undefined): string {
  return [city ? `${city},` : '', state ?? '', zip ?? ''].filter((part) => part !== '').join(' ').trim()
}

const joinPresent = (parts: Array<string | null | undefined>, separator: string) =>
  parts.filter((part): part is string => !!part).join(separator)

export interface Employer {
  ein: string
  name: string
  /** The street line and the city line, each its own element. */
  addressLines: string[]
}

/** The report's employer, with the company settings standing in for what it lacks. */
export function employerOf(report: W2Report, settings: FormCompanySettings): Employer {
  return {
    ein: report.employer_ein || settings.tax_id || '',
    name: report.employer_name || settings.company_name || '',
    addressLines: report.employer_address
      ? [report.employer_address]
      : [settings.address_line1 ?? '', cityLine(settings.city, settings.state, settings.postal_code)].filter((l) => l !== ''),
  }
}

const twoDecimals = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })

/** The data of one employee's official W-2. */
export function w2FormData(employer: Employer, e: W2Employee): Record<string, unknown> {
  const data: Record<string, unknown> = {
    ein: employer.ein,
    employerNameAddress: joinPresent([employer.name, ...employer.addressLines], '\n'),
    employeeSsn: e.employee_ssn,
    employeeFirstName: e.employee_first_name,
    employeeLastName: e.employee_last_name,
    employeeAddress: joinPresent([e.employee_address, cityLine(e.employee_city, e.employee_state, e.employee_zip)], '\n'),
    box1Wages: e.box1_wages,
    box2FederalTax: e.box2_federal_tax,
    box3SsWages: e.box3_ss_wages,
    box4SsTax: e.box4_ss_tax,
    box5MedicareWages: e.box5_medicare_wages,
    box6MedicareTax: e.box6_medicare_tax,
    box7SsTips: e.box7_ss_tips,
    box13Retirement: !!e.box13_retirement_plan,
    box14Other: (e.box14 ?? []).map((x) => `${x.label} ${twoDecimals.format(x.amount)}`).join('\n'),
    box15State: e.state_code,
    box15EmployerStateId: e.box15_employer_state_id,
    box16StateWages: e.box16_state_wages,
    box17StateTax: e.box17_state_tax,
    box18LocalWages: e.box18_local_wages,
    box19LocalTax: e.box19_local_tax,
    box20LocalityName: e.box20_locality,
  }
  // The form has four box 12 lines; further entries do not fit on it.
  ;(e.box12 ?? []).slice(0, 4).forEach((entry, i) => {
    const letter = 'abcd'[i]
    data[`box12${letter}Code`] = entry.code
    data[`box12${letter}Amount`] = entry.amount
  })
  return data
}

/** Adds dollars through whole cents, so a column of amounts sums to what its rows show. */
export function sumCents(amounts: Array<number | null | undefined>): number {
  let cents = 0
  for (const amount of amounts) {
    const n = Number(amount ?? 0)
    if (Number.isFinite(n)) cents += Math.round(n * 100)
  }
  return cents / 100
}

/** The one state all employees with a state share, or null when they have none or several. */
export function w3State(employees: readonly W2Employee[]): string | null {
  const states = new Set(employees.map((e) => e.state_code).filter((s): s is string => !!s))
  return states.size === 1 ? [...states][0] : null
}

/** The data of the official W-3. */
export function w3FormData(report: W2Report, settings: FormCompanySettings): Record<string, unknown> {
  const employer = employerOf(report, settings)
  const employees = report.employees
  const total = (pick: (e: W2Employee) => number | null | undefined) => sumCents(employees.map(pick))
  return {
    totalFormsW2: String(employees.length),
    ein: employer.ein,
    employerName: employer.name,
    employerAddress: employer.addressLines.join(', '),
    box1Wages: total((e) => e.box1_wages),
    box2FederalTax: total((e) => e.box2_federal_tax),
    box3SsWages: total((e) => e.box3_ss_wages),
    box4SsTax: total((e) => e.box4_ss_tax),
    box5MedicareWages: total((e) => e.box5_medicare_wages),
    box6MedicareTax: total((e) => e.box6_medicare_tax),
    box7SsTips: total((e) => e.box7_ss_tips),
    box12aDeferredComp: sumCents(
      employees.flatMap((e) => (e.box12 ?? []).filter((x) => W3_DEFERRAL_CODES.has(x.code.toUpperCase())).map((x) => x.amount)),
    ),
    box15State: w3State(employees),
    box16StateWages: total((e) => e.box16_state_wages),
    box17StateTax: total((e) => e.box17_state_tax),
    contactPerson: settings.company_name,
    phone: settings.phone,
    email: settings.email,
  }
}

export const W2_SAVED_MESSAGE =
  'W-2 packet saved. Copies B, C, and 2 are ready to give to employees, and Copy D is for your records. Do NOT mail the printed Copy A page to the SSA — submit it electronically (the E-File/EFW2 button, or W-2 Online in your BSO account) or on official red-ink scannable forms.'

export const W3_SAVED_MESSAGE =
  'W-3 saved. This printout is for your records — the SSA only accepts the W-3/Copy A electronically (EFW2 upload or W-2 Online via your BSO account) or on official red-ink scannable forms, never a plain-paper printout.'

const noDataText = (year: number) => `No W-2 data for ${year}.`
const NOTHING_SAVED: SaveOutcome = { saved: false, path: null, failedFields: [] }

async function reportAndSettings(year: number, fullSsns: boolean): Promise<[W2Report, FormCompanySettings]> {
  return Promise.all([
    invokeCommand('get_w2_report', fullSsns ? { taxYear: year, fullSsns: true } : { taxYear: year }),
    invokeCommand('get_company_settings'),
  ])
}

/**
 * "Official W-2 PDF": one filled, flattened W-2 (all six copies) per employee, merged into one
 * file. Resolves when saved or cancelled, naming the fields the template lacked; rejects with the
 * failure's text.
 */
export async function saveOfficialW2(year: number): Promise<SaveOutcome> {
  const [report, settings] = await reportAndSettings(year, true)
  if (!report.employees.length) {
    notify(noDataText(year))
    return NOTHING_SAVED
  }
  const employer = employerOf(report, settings)
  return fillMergeAndSave(
    'fw2',
    W2_MAP,
    report.employees.map((employee) => w2FormData(employer, employee)),
    `FormW2_${year}.pdf`,
    W2_SAVED_MESSAGE,
  )
}

/** "Official W-3 PDF": the year's totals on the W-3. */
export async function saveOfficialW3(year: number): Promise<SaveOutcome> {
  const [report, settings] = await reportAndSettings(year, false)
  if (!report.employees.length) {
    notify(noDataText(year))
    return NOTHING_SAVED
  }
  return fillAndSaveForm('fw3', W3_MAP, w3FormData(report, settings), `FormW3_${year}.pdf`, W3_SAVED_MESSAGE)
}

