/**
 * What the Web Connector page shows: the connections, a program's .qwc file, the result of a run
 * and the words and links each part of it turns into.
 */
import type { QbwcConnection, QbwcOutcome, QbwcRunResult, QwcFile } from '@/generated/commands'
export type { QbwcConnection, QbwcRunResult, QwcFile } from '@/generated/commands'
export type { QbwcOutcome } from '@/generated/commands'
import type { Stored } from '@/lib/rows'

/** A connection as the list answers it: stored, so it has its id. */
export type StoredConnection = Stored<QbwcConnection>

export interface IntervalChoice {
  value: number | null
  label: string
}

const INTERVALS: IntervalChoice[] = [
  { value: null, label: 'Only when I press Sync now' },
  { value: 5, label: 'Every 5 minutes' },
  { value: 15, label: 'Every 15 minutes' },
  { value: 30, label: 'Every 30 minutes' },
  { value: 60, label: 'Every hour' },
]

/** The interval choices, with the connection's own value added when it is none of them. */
export function intervalChoices(current: number | null): IntervalChoice[] {
  if (INTERVALS.some((c) => c.value === current)) return INTERVALS
  return [...INTERVALS, { value: current, label: `Every ${current} minutes` }]
}

export type PillTone = 'success' | 'muted' | 'danger' | 'warning'

export function statusTone(status: string | null): PillTone {
  switch (status) {
    case 'ok':
      return 'success'
    case 'error':
      return 'danger'
    case 'busy':
      return 'warning'
    default:
      return 'muted'
  }
}

const RECORD_ROUTES: Record<string, string> = {
  invoice: '/invoices',
  sales_order: '/sales-orders',
  purchase_order: '/purchase-orders',
  bill: '/bills',
  customer: '/customers',
  vendor: '/vendors',
}

/** The record an outcome touched, when it is one the page can open. */
export function outcomeLink(outcome: QbwcOutcome): string | null {
  if (outcome.kind == null || outcome.id == null) return null
  const base = RECORD_ROUTES[outcome.kind]
  return base ? `${base}/${outcome.id}` : null
}

/** The request's name without its "Rq". */
export function requestName(outcome: QbwcOutcome): string {
  return outcome.request.endsWith('Rq') ? outcome.request.slice(0, -2) : outcome.request
}

export interface OutcomeStatus {
  text: string
  tone: PillTone
}

export function outcomeStatus(outcome: QbwcOutcome): OutcomeStatus {
  if (outcome.status_code === 0)
    return { text: outcome.message === 'Status OK' ? 'Done' : outcome.message, tone: 'success' }
  return {
    text: `${outcome.message} (${outcome.status_code})`,
    tone: outcome.status_code >= 3000 ? 'danger' : 'muted',
  }
}

/**
 * A .qwc file's text: UTF-8 when its bytes are UTF-8, else Windows-1252, the encoding of files
 * written by older Windows programs.
 */
export function decodeQwcBytes(bytes: ArrayBuffer | Uint8Array): string {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes)
  } catch {
    return new TextDecoder('windows-1252').decode(bytes)
  }
}

/** The bytes of a chosen file. */
export function readFileBytes(file: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () => resolve(reader.result as ArrayBuffer)
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'))
    reader.readAsArrayBuffer(file)
  })
}

/** Every change sends all four settings; what did not change is the connection's own. */
export function settingsUpdate(
  c: StoredConnection,
  change: { password?: string; runEveryMinutes?: number | null; isActive?: boolean },
): { id: number; password: string | null; runEveryMinutes: number | null; isActive: boolean } {
  return {
    id: c.id,
    password: change.password ?? null,
    runEveryMinutes: 'runEveryMinutes' in change ? (change.runEveryMinutes ?? null) : c.run_every_minutes,
    isActive: change.isActive ?? c.is_active,
  }
}
