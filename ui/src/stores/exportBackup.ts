import { invokeCommand, type ReplyOf, type Owned } from '@/lib/invoke'
import type {
  TableRowCount as TableRowCountRecord,
  StagedRestore as StagedRestoreRecord,
  BackupRunResult as BackupRunResultRecord,
} from '@/generated/commands'

/** A table's name with its number of rows. */
export type TableRowCount = Owned<TableRowCountRecord>

/** The automatic backup schedule as the core sends it, and as the page sends it back to save. */
export type BackupSchedule = ReplyOf<'get_backup_schedule'>

// A restore waiting for the next start, and where the books open now will be kept then.
export type StagedRestore = Owned<StagedRestoreRecord>

export type BackupRunResult = Owned<BackupRunResultRecord>

/** The Export & Backup screen's way to the core: counts, exports, the schedule and the backups. */
export const exportBackupCommands = {
  summary: () => invokeCommand('get_export_summary'),
  tables: () => invokeCommand('get_exportable_tables'),
  saveJson: (filePath: string) => invokeCommand('save_json_export', { filePath }),
  saveCsv: (tableName: string, filePath: string) =>
    invokeCommand('save_csv_export', { tableName, filePath }),
  schedule: () => invokeCommand('get_backup_schedule'),
  saveSchedule: (schedule: BackupSchedule) => invokeCommand('save_backup_schedule', { schedule }),
  backUpNow: () => invokeCommand('run_scheduled_backup_now'),
  pickFolder: () => invokeCommand('pick_folder_parented'),
  createBackup: (backupPath: string) => invokeCommand('create_database_backup', { backupPath }),
  restore: (backupPath: string) => invokeCommand('restore_database_backup', { backupPath }),
}
