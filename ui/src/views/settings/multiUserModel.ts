/**
 * What the Hosting screen knows of the host it runs: the records its commands answer, the five
 * permission areas, and the texts made from them. The screen keeps nothing else.
 */
import type { HostingStatus } from '@/generated/commands'
import type { AccessLogEntry, CommandArea, CompanyUser, GrantRecord, PairedDevice } from '@/generated/commands'
export type { HostingStatus } from '@/generated/commands'
export type { AccessLogEntry, CompanyUser, GrantRecord, PairedDevice } from '@/generated/commands'
export const NOT_HOSTING: Readonly<HostingStatus> = Object.freeze({
  hosting: false,
  port: null,
  address: null,
  fingerprint: null,
  tailscale_address: null,
  maintenance_holder: null,
})

/** A permission area: one of the areas the core's commands fall in. */
export type AreaKey = Exclude<CommandArea, 'none'>

export interface Area {
  key: AreaKey
  label: string
  hint: string
}

export const AREAS: readonly Area[] = [
  { key: 'sales', label: 'Sales', hint: 'Customers, estimates, orders, invoices, payments in' },
  { key: 'purchasing', label: 'Purchasing', hint: 'Vendors, purchase orders, bills, payments out' },
  { key: 'banking', label: 'Banking', hint: 'Bank accounts, imported transactions, reconciliation' },
  { key: 'payroll', label: 'Payroll', hint: 'Employees, pay runs, payroll taxes' },
  { key: 'books', label: 'Books', hint: 'Chart of accounts, journal entries, reports, catalog' },
]

const EVENT_LABELS: Readonly<Record<string, string>> = {
  paired: 'Machine paired',
  pairing_refused: 'Pairing refused',
  signed_in: 'Signed in',
  sign_in_refused: 'Sign-in refused',
  signed_out: 'Signed out',
}

/** How long a shown pairing code stands; the host forgets it then too. */
export const PAIRING_CODE_MS = 600_000

export { ACCESS_LOG_LIMIT } from '@/stores/hosting'

export const STOP_QUESTION = 'Stop hosting? Machines working in this company will lose their connection.'

export function eventLabel(event: string): string {
  return Object.hasOwn(EVENT_LABELS, event) ? EVENT_LABELS[event] : event
}

/** A refused pairing or sign-in, and any other refusal the host logs, stands out in the list. */
export function isRefusal(event: string): boolean {
  return event.endsWith('refused')
}

/** "192.168.1.20:46600", or "this machine:46600" when the host found no address of its own. */
export function connectToText(status: HostingStatus): string {
  const host = status.address ?? 'this machine'
  return status.port === null ? host : `${host}:${status.port}`
}

export function tailscaleText(status: HostingStatus): string | null {
  if (!status.tailscale_address) return null
  return status.port === null ? status.tailscale_address : `${status.tailscale_address}:${status.port}`
}

function areaLabel(area: string): string {
  return AREAS.find((a) => a.key === area)?.label ?? area
}

/** "Sales, Books (look only)", "Administrator" or "No access". */
export function accessSummary(user: Pick<CompanyUser, 'is_admin' | 'grants'>): string {
  if (user.is_admin) return 'Administrator'
  const parts = user.grants
    .filter((g) => g.can_read || g.can_write)
    .map((g) => (g.can_write ? areaLabel(g.area) : `${areaLabel(g.area)} (look only)`))
  return parts.length ? parts.join(', ') : 'No access'
}

export type AreaChoice = 'none' | 'read' | 'write'

export const AREA_CHOICES: readonly { value: AreaChoice; label: string }[] = [
  { value: 'none', label: 'No access' },
  { value: 'read', label: 'Can look' },
  { value: 'write', label: 'Can change' },
]

export function areaChoice(grants: readonly GrantRecord[], area: string): AreaChoice {
  const grant = grants.find((g) => g.area === area)
  if (grant?.can_write) return 'write'
  if (grant?.can_read) return 'read'
  return 'none'
}

/** The grant list after choosing for one area: its old grant goes, a new one is appended. */
export function chooseArea(grants: readonly GrantRecord[], area: string, choice: AreaChoice): GrantRecord[] {
  const rest = grants.filter((g) => g.area !== area)
  if (choice === 'none') return rest
  return [...rest, { area, can_read: true, can_write: choice === 'write' }]
}

export function displayNameOf(entry: AccessLogEntry): string {
  return entry.display_name || entry.login || '—'
}
