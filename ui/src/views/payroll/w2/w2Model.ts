/**
 * The W-2 screen's figures as the core sends them, and the few rules the screen applies to them
 * itself: the masked SSN, the year list, the lines of one employee's W-2 and of the filing history.
 */
import { formatCurrency } from '@/lib/format'
import type { Efw2Result } from '@/types/payroll'
import type { W2Box12Entry, W2Box14Entry } from '@/types/payroll'
export type { W2Box12Entry, W2Box14Entry } from '@/types/payroll'
export type { Efw2Result } from '@/types/payroll'
import type { Owned } from '@/lib/invoke'
import type { W2Report as W2ReportRecord, Filing as FilingRecord, W2Employee as W2EmployeeRecord } from '@/generated/commands'
export type W2Report = Owned<W2ReportRecord>
export type Filing = Owned<FilingRecord>
export type W2Employee = Owned<W2EmployeeRecord>

/** What the EFW2 dialog collects; kept by the screen so a second file reuses it. */
export interface Efw2Form {
  userId: string
  employmentCode: 'R' | 'A' | 'F' | 'H'
  contactName: string
  contactPhone: string
  contactEmail: string
}

export const EMPLOYMENT_CODES: ReadonlyArray<{ value: Efw2Form['employmentCode']; label: string }> = [
  { value: 'R', label: 'Form 941 (quarterly)' },
  { value: 'A', label: 'Form 943 (agricultural)' },
  { value: 'F', label: 'Form 944 (annual)' },
  { value: 'H', label: 'Schedule H (household)' },
]

export function emptyEfw2Form(): Efw2Form {
  return { userId: '', employmentCode: 'R', contactName: '', contactPhone: '', contactEmail: '' }
}

/** The `options` argument of `save_efw2_file`: a first submission, never a resubmission. */
export function efw2Options(form: Efw2Form) {
  return {
    user_id: form.userId.toUpperCase(),
    employment_code: form.employmentCode,
    contact_name: form.contactName,
    contact_phone: form.contactPhone,
    contact_email: form.contactEmail,
    resubmit: false,
    resub_wfid: '',
  }
}

export function efw2DoneText(result: Efw2Result): string {
  return `EFW2 file generated for ${result.employee_count} employee(s). Upload it through BSO, then mark the filing as submitted in your records.`
}

/** W-2s are filed for a past year, so the list starts at last year; this year is there too. */
export function yearChoices(today: Date = new Date()): { years: number[]; initial: number } {
  const current = today.getFullYear()
  return { years: [0, 1, 2, 3, 4].map((back) => current - back), initial: current - 1 }
}

export function maskSsn(ssn: string | null | undefined): string {
  if (!ssn) return 'XXX-XX-XXXX'
  if (ssn.length >= 4) return `XXX-XX-${ssn.slice(-4)}`
  return ssn
}

export function missingSsn(e: W2Employee): boolean {
  return e.employee_ssn === null || e.employee_ssn === ''
}

export function hasEmployees(report: W2Report | null): report is W2Report {
  return report !== null && report.employees.length > 0
}

export function employeeCityLine(e: W2Employee): string {
  if (!e.employee_city) return ''
  return `${e.employee_city}, ${e.employee_state ?? ''} ${e.employee_zip ?? ''}`
}

export function box12Lines(e: W2Employee): string[] {
  return e.box12.map((x) => `${x.code} ${formatCurrency(x.amount)}`)
}

export function box14Lines(e: W2Employee): string[] {
  return e.box14.map((x) => `${x.label} ${formatCurrency(x.amount)}`)
}

export function box15Text(e: W2Employee): string {
  const state = e.state_code || 'N/A'
  return e.box15_employer_state_id ? `${state} | ${e.box15_employer_state_id}` : state
}

export function filingLabel(f: Pick<Filing, 'form_type'>): string {
  return f.form_type === 'efw2' ? 'EFW2 wage file (W-2s)' : f.form_type
}

export function markUploadedQuestion(f: Filing): string {
  return `Mark the ${f.tax_year} ${filingLabel(f)} as uploaded? This is your record that you sent it; the app can't check what was accepted.`
}

