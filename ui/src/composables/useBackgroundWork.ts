import { onBeforeUnmount, onMounted } from 'vue'
import { isHostedMode } from '@/lib/invoke'
import { maintenanceCommands } from '@/stores/maintenance'

export const FIRST_CALL_DELAY_MS = 60_000
export const QBWC_INTERVAL_MS = 60_000
export const BACKUP_INTERVAL_MS = 1_800_000

// Per job, not per component: a call started by a frame that has since been replaced (lock
// and unlock) still counts as outstanding for the new one.
const inFlight = new Set<string>()

/** When the repeating turns are counted from. */
export type RepeatFrom = 'first-call' | 'mount'

/**
 * Runs the job `name` on a timer while the calling component is mounted: first after
 * `firstDelayMs`, then every `intervalMs`, counted from that first call or, with `repeatFrom`
 * 'mount', from the moment the component was shown (the repeating timer then does not wait for
 * the first). A turn is skipped while the previous call is still
 * outstanding and while the page works in a hosted company — these are jobs of this machine's
 * own books. The core decides whether anything is due; its answer and its failures are of no
 * interest here.
 */
export function useRecurringJob(
  name: string,
  run: () => Promise<unknown>,
  firstDelayMs: number,
  intervalMs: number,
  repeatFrom: RepeatFrom = 'first-call',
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
      if (repeatFrom === 'first-call') repeatTimer = setInterval(() => void runOnce(), intervalMs)
    }, firstDelayMs)
    if (repeatFrom === 'mount') repeatTimer = setInterval(() => void runOnce(), intervalMs)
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

/**
 * Asks the core to make the scheduled backup when one is due: a minute after the frame is shown
 * and every half hour counted from that showing. The core keeps the schedule and decides.
 */
export function useScheduledBackupCheck() {
  return useRecurringJob(
    'scheduled-backup',
    maintenanceCommands.runScheduledBackupIfDue,
    FIRST_CALL_DELAY_MS,
    BACKUP_INTERVAL_MS,
    'mount',
  )
}
