/**
 * The time-tracking screens' records and the display rules they share: hours, durations, the
 * amount and billing badge of an entry, a project's status, the invoice lines made from entries
 * and their hand-off to the new-invoice form.
 */
import { formatCurrency } from '@/lib/format'
import type { ProjectStatus, TimeEntryFilter, EmployeeChoice } from '@/types/time'
import type { ActiveTimer, Project, ProjectEmployee, TimeEntry, TimeEntryTotals } from '@/generated/commands'
export type { ProjectStatus, TimeEntryFilter, EmployeeChoice } from '@/types/time'
export type { Project, ProjectEmployee, TimeEntry, TimeEntryTotals, ActiveTimer } from '@/generated/commands'

/** Hours of a project: "0h" when missing, else one decimal (12.5h). */
export function formatHours(hours: number | null | undefined): string {
  return hours == null ? '0h' : `${hours.toFixed(1)}h`
}

/** Whole minutes as "2h 15m", "1h 0m" or "45m". */
export function formatDuration(minutes: number): string {
  const h = Math.floor(minutes / 60)
  const m = minutes - h * 60
  return h > 0 ? `${h}h ${m}m` : `${m}m`
}

/** An entry's own amount: minutes / 60 x its rate (none: 0); the project's rate is not used. */
export function entryAmount(entry: Pick<TimeEntry, 'duration_minutes' | 'hourly_rate'>): number {
  return (entry.duration_minutes / 60) * (entry.hourly_rate ?? 0)
}

export function formatEntryAmount(entry: Pick<TimeEntry, 'duration_minutes' | 'hourly_rate'>): string {
  return formatCurrency(entryAmount(entry))
}

export interface Badge {
  label: string
  tone: 'success' | 'warning' | 'muted' | 'info'
}

export function billingBadge(entry: Pick<TimeEntry, 'is_billable' | 'is_billed'>): Badge {
  if (entry.is_billed) return { label: 'Billed', tone: 'success' }
  if (entry.is_billable) return { label: 'Unbilled', tone: 'warning' }
  return { label: 'Non-billable', tone: 'muted' }
}

/** The stored word with its first underscore a blank and each word capitalised ("On Hold"). */
export function statusLabel(status: string): string {
  return status
    .replace('_', ' ')
    .split(' ')
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
    .join(' ')
}

export function statusBadge(status: string): Badge {
  const tone: Record<string, Badge['tone']> = { active: 'success', completed: 'info', on_hold: 'warning' }
  return { label: statusLabel(status), tone: tone[status] ?? 'muted' }
}

export function isUnbilled(entry: Pick<TimeEntry, 'is_billable' | 'is_billed'>): boolean {
  return entry.is_billable && !entry.is_billed
}

/** Two decimals, halves up. */
function round2(value: number): number {
  return Math.round((value + Number.EPSILON) * 100) / 100
}

export interface InvoiceLineDraft {
  line_order: number
  description: string
  quantity: number
  unit_price: number
  discount_percent: number
  tax_amount: number
  line_total: number
}

/**
 * Invoice lines from entries, in the given order. `withProject` puts the project's name first
 * (the timer and entry screens); `fromRounded` prices the rounded quantity (the timer screen),
 * else the exact hours.
 */
export function invoiceLines(
  entries: TimeEntry[],
  options: { withProject: boolean; fromRounded: boolean },
): InvoiceLineDraft[] {
  return entries.map((e, i) => {
    const bracket = options.withProject
      ? `(${formatDuration(e.duration_minutes)})`
      : `(${formatDuration(e.duration_minutes)} on ${e.entry_date})`
    const parts = options.withProject ? [e.project_name, e.description, bracket] : [e.description, bracket]
    const hours = e.duration_minutes / 60
    const quantity = round2(hours)
    const unitPrice = e.hourly_rate ?? 0
    return {
      line_order: i + 1,
      description: parts.filter((p): p is string => !!p).join(' — '),
      quantity,
      unit_price: unitPrice,
      discount_percent: 0,
      tax_amount: 0,
      line_total: round2((options.fromRounded ? quantity : hours) * unitPrice),
    }
  })
}

/** The per-window key the new-invoice form reads once when it opens. */
export const TIME_INVOICE_KEY = 'timeEntryInvoiceData'

/**
 * Leaves the lines, the customer and the entries' ids for the new-invoice form, and the project
 * when every entry is of that one project: the invoice is then the project's income.
 */
export function handOffToInvoice(lines: InvoiceLineDraft[], entries: TimeEntry[], customerId: number | null): void {
  const data: Record<string, unknown> = { line_items: lines, time_entry_ids: entries.map((e) => e.id) }
  if (customerId != null) data.customer_id = customerId
  const projects = new Set(entries.map((e) => e.project_id))
  const [project] = projects
  if (projects.size === 1 && project != null) data.project_id = project
  sessionStorage.setItem(TIME_INVOICE_KEY, JSON.stringify(data))
}

/** The one customer the entries share, leaving out those without; none when it is not one. */
export function sharedCustomer(entries: TimeEntry[]): number | null {
  const ids = new Set(entries.map((e) => e.customer_id).filter((id): id is number => id != null))
  return ids.size === 1 ? [...ids][0] : null
}

/** A timer's working seconds shown as HH:MM:SS (hours may pass 99). */
export function formatElapsed(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds))
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${pad(Math.floor(s / 3600))}:${pad(Math.floor((s % 3600) / 60))}:${pad(s % 60)}`
}

/**
 * A timer's working seconds at `now`: a running timer counts from its start (a stored UTC text
 * without "T" is read as UTC) less its paused seconds, never below 0; any other shows the core's
 * figure.
 */
export function timerElapsed(timer: ActiveTimer, now: number): number {
  if (timer.status !== 'running') return timer.elapsed_seconds ?? 0
  const text = timer.started_at.includes('T') ? timer.started_at : `${timer.started_at.replace(' ', 'T')}Z`
  const started = Date.parse(text)
  if (Number.isNaN(started)) return timer.elapsed_seconds ?? 0
  return Math.max(0, Math.floor((now - started) / 1000) - (timer.total_paused_seconds ?? 0))
}
