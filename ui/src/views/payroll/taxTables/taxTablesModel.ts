/**
 * What the tax-table screens show and send, kept apart from the views so it can be checked on its
 * own: state names, the labels and figures of state withholding tables, the file-import dialog's
 * choices and texts, local taxes and their brackets, and the employer's SUTA rates.
 */
import { US_STATES } from '@/views/settings/settingsModel'
import type { LocalTaxType, ParsedTaxTableRow, StateTaxType, TaxTableImportResult } from '@/types/payroll'
export type { LocalTaxType, ParsedTaxTableRow, StateTaxType, TaxTableImportResult } from '@/types/payroll'
import type { Owned } from '@/lib/invoke'
import type { EmployerSutaRateInput, LocalTaxDefinitionInput } from '@/generated/commands'
import type { EmployeeLocalTax as EmployeeLocalTaxRecord, EmployerSutaRate as EmployerSutaRateRecord, LocalTaxDefinition as LocalTaxDefinitionRecord, ParsedTaxTableFile as ParsedTaxTableFileRecord, StateTaxBracket as StateTaxBracketRecord, StateTaxTable as StateTaxTableRecord } from '@/generated/commands'
export type EmployerSutaRate = Owned<EmployerSutaRateRecord>
export type LocalTaxDefinition = Owned<LocalTaxDefinitionRecord>
export type ParsedTaxTableFile = Owned<ParsedTaxTableFileRecord>
export type StateTaxBracket = Owned<StateTaxBracketRecord>
export type StateTaxTable = Owned<StateTaxTableRecord>

// --- states ---------------------------------------------------------------------------------------

/** The 50 states by name, then the District of Columbia last. */
export const STATE_CHOICES: readonly { value: string; label: string }[] = [
  ...US_STATES.filter((s) => s.value !== 'DC'),
  ...US_STATES.filter((s) => s.value === 'DC'),
]

/** The state's name; a code outside the list shows as the code. */
export function stateName(code: string | null | undefined): string {
  const c = (code ?? '').toUpperCase()
  return STATE_CHOICES.find((s) => s.value === c)?.label ?? (code ?? '')
}

// --- figures --------------------------------------------------------------------------------------

const wholeDollars = new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD', minimumFractionDigits: 0 })
const dollars = new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD' })

/** US dollars with no forced decimals: 3360 → "$3,360", 12.5 → "$12.50". */
export function dollarsText(amount: number | string | null | undefined): string {
  const n = Number(amount ?? 0)
  return Number.isInteger(n) ? wholeDollars.format(n) : dollars.format(n)
}

/** A fraction as a percentage with two decimals: 0.0425 → "4.25%". */
export function percentText(fraction: number | string | null | undefined): string {
  return `${(Number(fraction ?? 0) * 100).toFixed(2)}%`
}

export const TAX_TYPE_LABELS: Record<StateTaxType, string> = {
  no_tax: 'No State Income Tax',
  flat_rate: 'Flat Rate',
  bracketed: 'Bracketed (Progressive)',
  federal_percentage: 'Percentage of Federal Tax',
}

export function taxTypeLabel(type: string | null | undefined): string {
  if (type === null || type === undefined) return TAX_TYPE_LABELS.flat_rate
  return TAX_TYPE_LABELS[type as StateTaxType] ?? type
}

/** The list's "Rate" cell: a percentage, a button for bracketed tables, else "-". */
// A form's rate box may hold the empty text while it is being typed.
export function rateCell(t: { tax_type: StateTaxTable['tax_type']; flat_rate?: number | string | null }): { text: string; brackets: boolean } {
  if (t.tax_type === 'bracketed') return { text: 'View Brackets', brackets: true }
  if (t.tax_type === 'flat_rate') {
    const r = t.flat_rate
    return { text: r === null || r === undefined || r === '' ? '-' : percentText(r), brackets: false }
  }
  return { text: '-', brackets: false }
}

export function newStateTaxTable(): StateTaxTable {
  return {
    id: null,
    state_code: '',
    tax_year: 2026,
    tax_type: 'flat_rate',
    flat_rate: 0,
    standard_deduction_single: 0,
    standard_deduction_married: 0,
    standard_deduction_married_separately: 0,
    standard_deduction_head_of_household: 0,
    allowance_value: 0,
    additional_exemption: 0,
    additional_allowance_value: 0,
    minimum_withholding_threshold: 0,
    supplemental_rate: null,
    notes: null,
    is_active: true,
    created_at: null,
    updated_at: null,
  }
}

export function importedTablesText(labels: string[]): string {
  return `Imported ${labels.length} state tax tables: ${labels.join(', ')}`
}

// --- file import ----------------------------------------------------------------------------------

export type ParseRoute = 'csv' | 'excel' | 'pdf' | null

/** Which reading command a chosen file goes to, by its lower-cased name. */
export function parseRoute(fileName: string): ParseRoute {
  const name = fileName.toLowerCase()
  if (name.endsWith('.csv')) return 'csv'
  if (name.endsWith('.xlsx') || name.endsWith('.xls') || name.endsWith('.ods')) return 'excel'
  if (name.endsWith('.pdf')) return 'pdf'
  return null
}

export const UNSUPPORTED_FILE_MESSAGE = 'Unsupported file format. Please use CSV, Excel, or PDF.'
export const CHOOSE_STATE_FIRST = 'Please select a state first'

/** What a parse reply leads to: the preview, or the upload step with the errors as its message. */
export function afterParse(parsed: ParsedTaxTableFile): { step: 'upload' | 'preview'; message: string } {
  if (parsed.errors.length) return { step: 'upload', message: parsed.errors.join(', ') }
  return { step: 'preview', message: '' }
}

/** A labelled line of the parsed tax-table file's summary. */
export interface ParsedFileLine {
  label: string
  value: string
}

export function previewLines(parsed: ParsedTaxTableFile): ParsedFileLine[] {
  const lines: ParsedFileLine[] = [
    { label: 'State:', value: stateName(parsed.state_code) },
    { label: 'Year:', value: String(parsed.tax_year ?? '') },
    { label: 'Type:', value: taxTypeLabel(parsed.tax_type) },
  ]
  if (parsed.flat_rate) lines.push({ label: 'Rate:', value: percentText(parsed.flat_rate) })
  if (parsed.standard_deduction) lines.push({ label: 'Std Deduction:', value: dollarsText(parsed.standard_deduction) })
  return lines
}

export function previewRow(row: ParsedTaxTableRow): [string, string, string] {
  return [
    row.filing_status || '-',
    row.min_income ? dollarsText(row.min_income) : '-',
    row.rate ? percentText(row.rate) : '-',
  ]
}

export function completeLines(result: TaxTableImportResult): string[] {
  const lines = [`Successfully imported tax table for ${stateName(result.state_code)} ${result.tax_year}.`]
  if (result.brackets_imported) lines.push(`${result.brackets_imported} brackets imported.`)
  return lines
}

// --- local taxes ----------------------------------------------------------------------------------

export interface LocalTaxBracketRow {
  min_income: number | string
  max_income: number | string | null
  rate_percent: number | string
  flat_amount: number | string
}

/** A fraction as a percentage with three decimals: 0.038 → "3.800%". */
export function ratePercent3(fraction: number | null | undefined): string {
  return `${(Number(fraction ?? 0) * 100).toFixed(3)}%`
}

export function localTaxBadges(d: LocalTaxDefinition): string[] {
  const out: string[] = []
  if (!d.is_active) out.push('Inactive')
  out.push(d.is_employer_paid ? 'Employer Paid' : 'Employee Withheld')
  out.push(d.tax_type === 'graduated' ? 'Graduated' : 'Flat Rate')
  return out
}

export function localTaxFigures(d: LocalTaxDefinition): string[] {
  const out: string[] = []
  if (d.tax_type === 'graduated') out.push(`${d.bracket_count ?? 0} bracket(s)`)
  else out.push(`Rate: ${ratePercent3(d.default_rate)}`)
  if (d.wage_base_limit) out.push(`Wage limit: ${dollars.format(d.wage_base_limit)}`)
  return out
}

/** The dialog's form: the rate as a percentage, the limit as entered. */
export interface LocalTaxForm {
  id: number | null
  name: string
  jurisdiction: string
  tax_type: LocalTaxType
  description: string
  rate_percent: number | string
  wage_base_limit: number | string | null
  is_employer_paid: boolean
  is_active: boolean
  display_order: number
}

export function localTaxForm(d: LocalTaxDefinition | null, listed: number): LocalTaxForm {
  if (!d)
    return {
      id: null, name: '', jurisdiction: '', tax_type: 'flat', description: '', rate_percent: 0,
      wage_base_limit: null, is_employer_paid: false, is_active: true, display_order: listed,
    }
  return {
    id: d.id ?? null,
    name: d.name,
    jurisdiction: d.jurisdiction ?? '',
    tax_type: d.tax_type,
    description: d.description ?? '',
    rate_percent: Number((d.default_rate * 100).toFixed(6)),
    wage_base_limit: d.wage_base_limit ?? null,
    is_employer_paid: d.is_employer_paid,
    is_active: d.is_active,
    display_order: d.display_order,
  }
}

const blankToNull = (v: unknown) => (v === '' || v === null || v === undefined ? null : v)
const numberOr0 = (v: unknown) => (v === '' || v === null || v === undefined ? 0 : Number(v))

export function definitionFromForm(f: LocalTaxForm): LocalTaxDefinitionInput {
  const limit = blankToNull(f.wage_base_limit)
  const d: LocalTaxDefinitionInput = {
    name: f.name,
    description: (blankToNull(f.description) as string | null) ?? null,
    jurisdiction: (blankToNull(f.jurisdiction) as string | null) ?? null,
    tax_type: f.tax_type,
    default_rate: numberOr0(f.rate_percent) / 100,
    wage_base_limit: limit === null ? null : Number(limit),
    is_employer_paid: f.is_employer_paid,
    is_active: f.is_active,
    display_order: f.display_order,
  }
  if (f.id !== null) d.id = f.id
  return d
}

/** "+ Add Bracket": starts where the previous bracket ends. */
export function nextBracket(rows: LocalTaxBracketRow[]): LocalTaxBracketRow {
  const last = rows[rows.length - 1]
  const start = last && last.max_income !== null && last.max_income !== '' ? Number(last.max_income) : 0
  return { min_income: start, max_income: null, rate_percent: 0, flat_amount: 0 }
}

export function bracketsToSend(localTaxId: number, rows: LocalTaxBracketRow[]) {
  return rows.map((r, i) => ({
    local_tax_id: localTaxId,
    min_income: numberOr0(r.min_income),
    max_income: r.max_income === null || r.max_income === '' ? null : Number(r.max_income),
    rate: numberOr0(r.rate_percent) / 100,
    flat_amount: numberOr0(r.flat_amount),
    display_order: i,
  }))
}

export function bracketRowsFromStored(
  brackets: { min_income: number; max_income: number | null; rate: number; flat_amount: number }[],
): LocalTaxBracketRow[] {
  return brackets.map((b) => ({
    min_income: b.min_income,
    max_income: b.max_income,
    rate_percent: Number((b.rate * 100).toFixed(6)),
    flat_amount: b.flat_amount,
  }))
}

// --- SUTA rates -----------------------------------------------------------------------------------

/** The rate × 100 with up to three decimals: 0.031 → "3.1%", 0.027 → "2.7%", 0.05 → "5%". */
export function sutaRateText(rate: number): string {
  const fixed = (rate * 100).toFixed(3)
  return `${fixed.replace(/0+$/, '').replace(/\.$/, '')}%`
}

export function wageBaseText(amount: number): string {
  return `$${Number(amount).toLocaleString()}`
}

export function missingSutaNotice(year: number, codes: string[]): string {
  return `No ${year} rate for ${codes.map(stateName).join(', ')}, so SUTA there is estimated at 2.7% of the first $7,000 of each employee's wages.`
}

export interface SutaForm {
  state_code: string
  tax_year: number | string
  rate_percent: number | string
  wage_base: number | string
}

export function canSaveSuta(f: SutaForm, saving: boolean): boolean {
  return !saving && f.state_code !== '' && f.rate_percent !== '' && f.rate_percent !== null &&
    f.wage_base !== '' && f.wage_base !== null && Number(f.wage_base) !== 0
}

export function sutaRateFromForm(f: SutaForm): EmployerSutaRateInput {
  return {
    state_code: f.state_code,
    tax_year: Number(f.tax_year),
    rate: Number(f.rate_percent) / 100,
    wage_base: Number(f.wage_base),
  }
}

// --- an employee's local taxes ----------------------------------------------------------------------

/**
 * An employee's local tax as the screens read it: which tax, for whom, and whether it applies are
 * always there; the rest of the stored record may be missing on a row the page has not saved yet.
 */
export type EmployeeLocalTax = Pick<Owned<EmployeeLocalTaxRecord>, 'employee_id' | 'local_tax_id' | 'is_active'> &
  Partial<Owned<EmployeeLocalTaxRecord>>

/** " Rate: 1.500% (custom)" for an override, else the tax's default rate. */
export function assignmentRate(a: EmployeeLocalTax): { text: string; custom: boolean } {
  if (a.rate_override) return { text: ratePercent3(a.rate_override), custom: true }
  return { text: ratePercent3(a.default_rate ?? 0), custom: false }
}

/** The active taxes not yet assigned, labelled "Name (Jurisdiction) - 1.000%". */
export function assignableTaxes(defs: LocalTaxDefinition[], assigned: EmployeeLocalTax[]) {
  const taken = new Set(assigned.map((a) => a.local_tax_id))
  return defs
    .filter((d) => d.id !== null && d.id !== undefined && !taken.has(d.id))
    .map((d) => ({
      value: d.id as number,
      label: `${d.name}${d.jurisdiction ? ` (${d.jurisdiction})` : ''} - ${ratePercent3(d.default_rate)}`,
    }))
}

export function assignmentToSend(employeeId: number, localTaxId: number, customPercent: number | string | null) {
  const p = customPercent === '' || customPercent === null ? 0 : Number(customPercent)
  return { employee_id: employeeId, local_tax_id: localTaxId, rate_override: p ? p / 100 : null, is_active: true }
}
