/**
 * The wording and figures of the Export & Backup screen, apart from the screen: table names as
 * people read them, backup sizes, the default file names and the lines a report or a schedule
 * shows.
 */
import { formatDateTime } from '@/lib/format'
import type { BackupSchedule } from '@/stores/exportBackup'
import type { DamagedTable, RebuildReport } from '@/generated/commands'
export type { RebuildReport } from '@/generated/commands'
export type { DamagedTable } from '@/generated/commands'

/** "journal_entries" as Journal Entries. */
export function humanizeTableName(name: string): string {
  return name
    .split('_')
    .map((word) => (word ? word[0].toUpperCase() + word.slice(1) : word))
    .join(' ')
}

/** 1.0 MB from 1,048,576 bytes on; below, whole KB, at least 1. */
export function formatBackupSize(bytes: number): string {
  if (bytes >= 1_048_576) return `${(bytes / 1_048_576).toFixed(1)} MB`
  return `${Math.max(1, Math.round(bytes / 1024))} KB`
}

/** Today's date in UTC, as the default file names carry it. */
export function utcDate(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10)
}

export const defaultNames = {
  json: (date: string) => `velquorn-export-${date}.json`,
  csv: (table: string, date: string) => `${table}-${date}.csv`,
  backup: (date: string) => `velquorn-backup-${date}.db`,
  rebuilt: (date: string) => `velquorn-rebuilt-${date}.db`,
}

export const JSON_FILTER = [{ name: 'JSON', extensions: ['json'] }]
export const CSV_FILTER = [{ name: 'CSV', extensions: ['csv'] }]
export const DATABASE_FILTER = [{ name: 'SQLite Database', extensions: ['db', 'sqlite'] }]

/** The part of a path after its last slash or backslash. */
export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).pop() ?? path
}

/** A stored time in the user's own date and time; nothing for none, as stored when it is no time. */
export function formatTimestamp(text: string | null | undefined): string {
  if (!text) return ''
  return formatDateTime(text)
}

/** The status lines under the schedule's form. */
export function scheduleStatusLines(s: BackupSchedule): string[] {
  const lines: string[] = []
  if (s.last_error) {
    lines.push(`The last automatic backup, ${formatTimestamp(s.last_backup_at)}, failed: ${s.last_error}`)
  } else if (s.last_backup_at) {
    lines.push(`Last backup: ${formatTimestamp(s.last_backup_at)}`)
  }
  if (s.enabled && s.next_due_at) lines.push(`Next due: ${formatTimestamp(s.next_due_at)}`)
  return lines
}

/** Where the scheduled backups go, in words. */
export function savedToText(s: BackupSchedule): string {
  return s.folder || s.effective_folder || 'the Backups folder beside the company'
}

export function problemsLine(count: number): string {
  return `SQLite reported ${count} ${count === 1 ? 'problem' : 'problems'} with this file.`
}

const grouped = (n: number) => n.toLocaleString()

export function rebuildHeadline(r: RebuildReport): string {
  if (!r.integrity_ok)
    return 'The rebuilt file did not come out sound, so do not restore from it. Please send us this page.'
  if (r.damaged.length === 0)
    return `Rebuilt with nothing lost — ${grouped(r.rows_copied)} records across ${r.tables_copied} tables.`
  return `Rebuilt ${grouped(r.rows_copied)} records, but some could not be read.`
}

export function damagedLine(d: DamagedTable): string {
  return `${humanizeTableName(d.table)} — ${grouped(d.rows_copied)} recovered, lost: ${d.damaged_ranges.join(', ')}`
}
