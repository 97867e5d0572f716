import { invokeCommand } from '@/lib/invoke'
import type { DatabaseHealthReport } from '@/composables/useDatabaseHealth'
import type { UpdateInfo } from '@/composables/useUpdateCheck'

/**
 * The upkeep of this installation: the company file's health checks and repairs, the update
 * check, and the jobs the page starts on a timer (due Web Connector runs, the scheduled backup).
 * The state the page shows of them lives in the composables that use these.
 */
export const maintenanceCommands = {
  quickHealth: () => invokeCommand<DatabaseHealthReport>('quick_database_health'),
  fullHealth: () => invokeCommand<DatabaseHealthReport>('full_database_health'),
  repairIndexes: () => invokeCommand<DatabaseHealthReport>('repair_database_indexes'),
  rebuild: <T = unknown>(outPath: string) => invokeCommand<T>('rebuild_database', { outPath }),
  checkForUpdate: () => invokeCommand<UpdateInfo>('check_for_update'),
  runDueWebConnectorConnections: () => invokeCommand('run_due_qbwc_connections'),
  runScheduledBackupIfDue: () => invokeCommand('run_scheduled_backup_if_due'),
}
