import { ref } from 'vue'
import type { ReplyOf } from '@/lib/invoke'
import { maintenanceCommands } from '@/stores/maintenance'

/** A health report of the open company file. The shell itself reads only `ok`. */
export type DatabaseHealthReport = ReplyOf<'quick_database_health'>

// One state for the whole page: the start-up check, the banner and the backup view share it.
const report = ref<DatabaseHealthReport | null>(null)
const checking = ref(false)
const dismissed = ref(false)

/** Runs the quick check unless one is already running; a failure keeps the last report. */
async function checkQuietly(): Promise<void> {
  if (checking.value) return
  checking.value = true
  try {
    report.value = await maintenanceCommands.quickHealth()
  } catch (e) {
    console.warn('Database health check failed to run:', e)
  } finally {
    checking.value = false
  }
}

async function checkThoroughly(): Promise<DatabaseHealthReport> {
  checking.value = true
  try {
    const answer = await maintenanceCommands.fullHealth()
    report.value = answer
    return answer
  } finally {
    checking.value = false
  }
}

async function repairIndexes(): Promise<DatabaseHealthReport> {
  const answer = await maintenanceCommands.repairIndexes()
  report.value = answer
  if (answer?.ok === true) dismissed.value = false
  return answer
}

function rebuild(outPath: string): ReturnType<typeof maintenanceCommands.rebuild> {
  return maintenanceCommands.rebuild(outPath)
}

function dismiss(): void {
  dismissed.value = true
}

export function useDatabaseHealth() {
  return { report, checking, dismissed, checkQuietly, checkThoroughly, repairIndexes, rebuild, dismiss }
}
