/** A sales tax rate as the core sends and takes it. */
export interface TaxRate {
  id?: number | null
  name: string
  rate: number | string
  description?: string | null
  is_default: boolean
  is_active: boolean
  jurisdiction_id?: number | null
  created_at?: string | null
  updated_at?: string | null
}

/** An active tax jurisdiction, as far as the rates need one. */
export interface Jurisdiction {
  id: number
  name: string
}

/** The dialog's form: empty for a new rate, a copy of the row for an edit. */
export function rateForm(row?: TaxRate): TaxRate {
  if (!row) return { name: '', rate: 0, description: '', is_default: false, is_active: true }
  const form: TaxRate = {
    id: row.id,
    name: row.name,
    rate: row.rate,
    description: row.description ?? '',
    is_default: row.is_default,
    is_active: row.is_active,
  }
  if (row.jurisdiction_id !== null && row.jurisdiction_id !== undefined) {
    form.jurisdiction_id = row.jurisdiction_id
  }
  return form
}

/** The name of the loaded active jurisdiction the rate reports for, else "-". */
export function jurisdictionName(rate: TaxRate, jurisdictions: readonly Jurisdiction[]): string {
  if (rate.jurisdiction_id === null || rate.jurisdiction_id === undefined) return '-'
  return jurisdictions.find((j) => j.id === rate.jurisdiction_id)?.name ?? '-'
}

/** The rate followed by "%", as entered (7.25 stays 7.25). */
export function rateText(rate: number | string): string {
  return `${rate}%`
}
