import { onBeforeUnmount, onMounted } from 'vue'
import { isHostedMode } from '@/lib/invoke'
import { maintenanceCommands } from '@/stores/maintenance'

export const FIRST_CALL_DELAY_MS = 60_000
export const QBWC_INTERVAL_MS = 60_000
export const BACKUP_INTERVAL_MS = 1_800_000

// Per job, not per component: a call started by a frame that has since been replaced (lock
// and unlock) still counts as outstanding for the new one.
const inFlight = new Set<string>()

/**
 * Runs the job `name` on a timer while the calling component is mounted: first after
 * `firstDelayMs`, then every `intervalMs`. A turn is skipped while the previous call is still
 * outstanding and while the page works in a hosted company — these are jobs of this machine's
 * own books. The core decides whether anything is due; its answer and its failures are of no
 * interest here.
 */
export function useRecurringJob(
  name: string,
  run: () => Promise<unknown>,
  firstDelayMs: number,
  intervalMs: number,
) {
  let firstTimer: ReturnType<typeof setTimeout> | undefined
  let repeatTimer: ReturnType<typeof setInterval> | undefined

  async function runOnce(): Promise<void> {
    if (inFlight.has(name) || isHostedMode()) return
    inFlight.add(name)
    try {
      await run()
    } catch {
      // Deliberately silent: see above.
    } finally {
      inFlight.delete(name)
    }
  }

  onMounted(() => {
    firstTimer = setTimeout(() => {
      firstTimer = undefined
      void runOnce()
      repeatTimer = setInterval(() => void runOnce(), intervalMs)
    }, firstDelayMs)
  })

  onBeforeUnmount(() => {
    if (firstTimer !== undefined) clearTimeout(firstTimer)
    if (repeatTimer !== undefined) clearInterval(repeatTimer)
    firstTimer = undefined
    repeatTimer = undefined
  })

  return { runOnce }
}

/** Runs the Web Connector connections that are due. */
export function useQbwcAutoRun() {
  return useRecurringJob(
    'web-connector',
    maintenanceCommands.runDueWebConnectorConnections,
    FIRST_CALL_DELAY_MS,
    QBWC_INTERVAL_MS,
  )
}

/** Makes the scheduled backup when one is due. */
export function useScheduledBackupCheck() {
  return useRecurringJob(
    'scheduled-backup',
    maintenanceCommands.runScheduledBackupIfDue,
    FIRST_CALL_DELAY_MS,
    BACKUP_INTERVAL_MS,
  )
}
