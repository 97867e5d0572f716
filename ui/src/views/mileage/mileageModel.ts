/** What the driving log's screens work out for themselves, kept apart from the screens. */
import { formatCurrency } from '@/lib/format'
import type { AccountChoice, MileageEntry, MileageEntryFilter, MileageStatus, Vehicle } from './types'

/** The trip log's filter row as the user left it: empty text and 0 mean "all". */
export interface LogFilter {
  date_from: string
  date_to: string
  vehicle_id: number | ''
  status: MileageStatus | ''
}

/** The filter fields that are set; an emptied date or "All …" leaves the field out. */
export function filterFields(f: LogFilter): MileageEntryFilter {
  const out: MileageEntryFilter = {}
  if (f.date_from) out.date_from = f.date_from
  if (f.date_to) out.date_to = f.date_to
  if (f.vehicle_id !== '') out.vehicle_id = f.vehicle_id
  if (f.status) out.status = f.status
  return out
}

export const STATUS_CHOICES: { value: MileageStatus; label: string }[] = [
  { value: 'pending', label: 'Pending' },
  { value: 'approved', label: 'Approved' },
  { value: 'reimbursed', label: 'Reimbursed' },
]

export function statusBadge(status: string): string {
  if (status === 'pending') return 'badge-warning'
  if (status === 'approved') return 'badge-success'
  if (status === 'reimbursed') return 'badge-info'
  return ''
}

/** The approved trips among those loaded, which the pay-back banner and dialog offer. */
export const approvedTrips = (rows: MileageEntry[]) => rows.filter((r) => r.status === 'approved')

export const sumAmounts = (rows: MileageEntry[]) => rows.reduce((s, r) => s + (r.total_amount || 0), 0)

/** "{n} approved trip(s) waiting to be paid back — {total}." */
export function paybackBanner(rows: MileageEntry[]): string {
  const approved = approvedTrips(rows)
  const word = approved.length === 1 ? 'trip' : 'trips'
  return `${approved.length} approved ${word} waiting to be paid back \u2014 ${formatCurrency(sumAmounts(approved))}.`
}

export const miles = (n: number | null | undefined) => `${(n ?? 0).toFixed(1)} mi`

/** A vehicle in the trip form's choice: its name, then " - " and year, make and model if it has a year or make. */
export function vehicleChoiceLabel(v: Vehicle): string {
  if (!v.year && !v.make) return v.name
  return `${v.name} - ${[v.year, v.make, v.model].filter((x) => x !== null && x !== undefined && x !== '').join(' ')}`
}

/** The vehicle screen's "Vehicle Info": year, make and model that hold a value, else "-". */
export function vehicleInfo(v: Vehicle): string {
  const parts = [v.year, v.make, v.model].filter((x) => x !== null && x !== undefined && x !== '')
  return parts.length ? parts.join(' ') : '-'
}

/** The accounts a trip may be charged to: expense accounts, or by type when the category is missing. */
export function expenseAccounts(accounts: AccountChoice[]): AccountChoice[] {
  return accounts.filter((a) =>
    a.category ? a.category === 'expense' : [14, 15, 16].includes(Number(a.account_type_id)),
  )
}

/** The trip form's amount: distance × rate, unrounded; an empty box counts as nothing. */
export function tripAmount(distance: number | '' | null, rate: number | '' | null): number {
  return (Number(distance) || 0) * (Number(rate) || 0)
}

/** The trip form's own checks, in the order the user reads them. */
export function tripProblems(t: {
  entry_date: string
  starting_location: string
  ending_location: string
  distance: number | '' | null
  rate_per_mile: number | '' | null
}): string[] {
  const errors: string[] = []
  if (!t.entry_date) errors.push('Date is required')
  if (!t.starting_location.trim()) errors.push('Starting location is required')
  if (!t.ending_location.trim()) errors.push('Ending location is required')
  if (!(Number(t.distance) > 0)) errors.push('Distance must be greater than zero')
  if (!(Number(t.rate_per_mile) > 0)) errors.push('Rate per mile must be greater than zero')
  return errors
}

export const capitalize = (word: string) => (word ? word[0].toUpperCase() + word.slice(1) : word)
