/** The dialog's form: empty for a new rate, a copy of the row for an edit. */
import type { Jurisdiction } from '@/types/settings'
import type { TaxRateInput } from '@/generated/commands'
export type { Jurisdiction } from '@/types/settings'
export type { TaxRate, TaxRateInput } from '@/generated/commands'

export function rateForm(row?: TaxRateInput): TaxRateInput {
  if (!row) return { name: '', rate: 0, description: '', is_default: false, is_active: true }
  const form: TaxRateInput = {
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
export function jurisdictionName(rate: TaxRateInput, jurisdictions: readonly Jurisdiction[]): string {
  if (rate.jurisdiction_id === null || rate.jurisdiction_id === undefined) return '-'
  return jurisdictions.find((j) => j.id === rate.jurisdiction_id)?.name ?? '-'
}

/** The rate followed by "%", as entered (7.25 stays 7.25). */
export function rateText(rate: number | string): string {
  return `${rate}%`
}
