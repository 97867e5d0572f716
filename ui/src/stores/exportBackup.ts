import { invokeCommand, type ReplyOf } from '@/lib/invoke'

/** A table's name with its number of rows. */
export interface TableRowCount {
  name: string
  row_count: number
}

/** The automatic backup schedule as the core sends it, and as the page sends it back to save. */
export type BackupSchedule = ReplyOf<'get_backup_schedule'>

// A restore waiting for the next start, and where the books open now will be kept then.
export interface StagedRestore {
  staged_path: string
  kept_as: string
}

export interface BackupRunResult {
  path: string
  size_bytes: number
  integrity_ok: boolean
  timestamp: string
}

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
