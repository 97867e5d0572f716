import { invokeCommand } from '@/lib/invoke'

/**
 * The upkeep of this installation: the company file's health checks and repairs, the update
 * check, and the jobs the page starts on a timer (due Web Connector runs, the scheduled backup).
 * The state the page shows of them lives in the composables that use these.
 */
export const maintenanceCommands = {
  quickHealth: () => invokeCommand('quick_database_health'),
  fullHealth: () => invokeCommand('full_database_health'),
  repairIndexes: () => invokeCommand('repair_database_indexes'),
  rebuild: (outPath: string) => invokeCommand('rebuild_database', { outPath }),
  checkForUpdate: () => invokeCommand('check_for_update'),
  runDueWebConnectorConnections: () => invokeCommand('run_due_qbwc_connections'),
  runScheduledBackupIfDue: () => invokeCommand('run_scheduled_backup_if_due'),
}
