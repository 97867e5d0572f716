/** Service items and the inventory valuation as the core answers them, and the screens' rules. */

import { formatCurrency, formatShortDate } from '@/lib/format'
import { localDate, toIsoDate } from '@/lib/dates'
import type { InventoryValuation, InventoryValuationLine, Service, ServiceFilterInput, ServiceInput, ServiceListRow } from '@/generated/commands'
export type { InventoryValuationLine } from '@/generated/commands'
export type { Service, ServiceListRow, InventoryValuation } from '@/generated/commands'

/** The list's status selector: every service, active only, inactive only. */
export type ServiceStatusChoice = 'all' | 'active' | 'inactive'

export const STATUS_CHOICES: readonly { value: ServiceStatusChoice; label: string }[] = [
  { value: 'all', label: 'All Services' },
  { value: 'active', label: 'Active Only' },
  { value: 'inactive', label: 'Inactive Only' },
]

/** The list filter for a search text and a status; nothing is sent for what is not chosen. */
export function serviceListFilter(search: string, status: ServiceStatusChoice): ServiceFilterInput {
  const filter: ServiceFilterInput = {}
  if (search !== '') filter.search = search
  if (status === 'active') filter.is_active = true
  else if (status === 'inactive') filter.is_active = false
  return filter
}

/** The form's fields; the income account and tax rate ride along untouched when editing. */
export interface ServiceForm {
  id?: number | null
  code: string
  name: string
  description: string
  default_price: number | ''
  income_account_id?: number | null
  tax_rate_id?: number | null
  is_taxable: boolean
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
}

export function newServiceForm(): ServiceForm {
  return { code: '', name: '', description: '', default_price: 0, is_taxable: true, is_active: true }
}

/** Every field of a stored service copied into the form; absent texts become empty boxes. */
export function serviceFormFrom(service: Service): ServiceForm {
  return {
    ...service,
    code: service.code ?? '',
    name: service.name ?? '',
    description: service.description ?? '',
    default_price: service.default_price ?? 0,
    is_taxable: service.is_taxable ?? true,
    is_active: service.is_active ?? true,
  }
}

/**
 * What save sends: the whole form. A price box left empty means no price rather than a refusal
 * of the record, and an empty code is sent empty so the core numbers the service.
 */
export function serviceForSave(form: ServiceForm): ServiceInput {
  const price = form.default_price === '' || !Number.isFinite(Number(form.default_price)) ? 0 : Number(form.default_price)
  return { ...form, default_price: price }
}

/** "2024-05-01T10:20:30" → "2024-05-01"; a text without a "T" is shown whole. */
export function datePart(text: string): string {
  const t = text.indexOf('T')
  return t < 0 ? text : text.slice(0, t)
}

/** The last day of the month before the one `todayIso` ("YYYY-MM-DD") falls in. */
export function endOfPreviousMonth(todayIso: string): string {
  const [y, m] = todayIso.split('-').map(Number)
  // Day 0 of a month is the last day of the month before it.
  return toIsoDate(localDate(y, m, 0))
}

/** Under half a cent: the books already agree with the stock. */
export function isSettled(difference: number): boolean {
  return Math.abs(difference) < 0.005
}

export function postQuestion(v: InventoryValuation): string {
  const direction = v.difference > 0 ? 'up' : 'down'
  return (
    `Post an adjusting entry dated ${formatShortDate(v.as_of_date)}: ${v.inventory_account} ${direction} by ` +
    `${formatCurrency(Math.abs(v.difference))}, Cost of Goods Sold the other way?`
  )
}

export const POSTED_TEXT = 'Posted. The balance sheet now carries the inventory at this value.'
export const NOTHING_POSTED_TEXT = 'Nothing to post — the books already agree.'
