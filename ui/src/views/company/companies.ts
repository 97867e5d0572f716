import { formatShortDate } from '@/lib/format'
import { settingsCommands } from '@/stores/settings'
import type { CompanySummary } from '@/generated/commands'
export type { CompanySummary } from '@/generated/commands'

/** "Created 2025-01-31": the date part of the creation time. */
export function createdText(createdAt: string): string {
  return `Created ${formatShortDate(createdAt)}`
}

/** Delete is offered for a company that is not open, while more than one company is listed. */
export function canDelete(company: CompanySummary, listed: number): boolean {
  return !company.is_active && listed > 1
}

export function switchMessage(name: string): string {
  return (
    `Velquorn will restart and open ${name}. ` +
    'Any unsaved edits in the current company should be saved first.'
  )
}

export function deleteMessage(name: string): string {
  return (
    `Permanently delete '${name}' and all of its data (invoices, customers, attachments, ` +
    'backups). This cannot be undone.'
  )
}

/**
 * The name a rename commits: none when the field was left blank or unchanged (the field then
 * just closes), else the trimmed text.
 */
export function renameTarget(current: string, typed: string): string | null {
  const name = typed.trim()
  return name === '' || name === current.trim() ? null : name
}

export interface RestartWait {
  /** Asks the program something that shows which company it has open. */
  probe: () => Promise<unknown>
  /** The probe's answer before the switch, as JSON text. */
  before: string
  sleep: (ms: number) => Promise<void>
  intervalMs?: number
  timeoutMs?: number
  now?: () => number
}

/**
 * Waits until the restarted program answers. Until the old process has gone it may still answer
 * (a request can reach it on a connection that was already open), so an answer counts only once
 * it differs from the one given before the switch, or once the program could not be reached at
 * least once in between. Resolves to false when it does not come back in time.
 */
export async function waitForRestart(wait: RestartWait): Promise<boolean> {
  const interval = wait.intervalMs ?? 400
  const timeout = wait.timeoutMs ?? 180_000
  const now = wait.now ?? (() => Date.now())
  const deadline = now() + timeout
  let wentAway = false
  while (now() < deadline) {
    await wait.sleep(interval)
    try {
      const answer = JSON.stringify(await wait.probe())
      if (wentAway || answer !== wait.before) return true
    } catch {
      wentAway = true
    }
  }
  return false
}

/** What the Companies page asks to tell the old process from the restarted one. */
export function openCompanyProbe(): Promise<unknown> {
  return settingsCommands.companySettings()
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms))
}

/**
 * Runs `restart`, a command on whose success the program restarts into another company. In the
 * program's own window the whole page goes with the old process. In a browser the restarted
 * program comes back on the same address with the same access, so the page says it is restarting
 * (`restarting`), waits for it and then loads afresh into the company now open. A refusal of the
 * command rejects before anything is said; false: the program has not come back in time.
 */
export async function restartInto(
  restart: () => Promise<unknown>,
  restarting: () => void,
  wait: Pick<RestartWait, 'sleep' | 'intervalMs' | 'timeoutMs' | 'now'> = { sleep },
  reload: () => void = () => window.location.reload(),
): Promise<boolean> {
  // What the open company looks like now: the restarted program is recognised by a different
  // answer (or by having been unreachable in between).
  let before = ''
  try {
    before = JSON.stringify(await openCompanyProbe())
  } catch {
    before = ''
  }
  await restart()
  restarting()
  const back = await waitForRestart({ ...wait, probe: openCompanyProbe, before })
  if (back) reload()
  return back
}
