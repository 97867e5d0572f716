import { invokeCommand } from '@/lib/invoke'

/** The plain header of an accountant's copy. */
export interface CopyManifest {
  format: number
  company_name: string
  exported_at: string
  schema_version: number
  app_version: string
}

/** The plain header of a changes file. */
export interface ChangesManifest {
  format: number
  company_name: string
  copy_exported_at: string
  sent_at: string
  entry_count: number
  app_version: string
}

export interface SentLine {
  account_number: string
  account_name: string
  system_role: string | null
  description: string | null
  debit: number
  credit: number
  class_name: string | null
  location_name: string | null
}

export interface SentEntry {
  id: number | null
  entry_number: string
  entry_date: string
  description: string | null
  is_adjusting: boolean
  lines: SentLine[]
}

export interface PreviewLine {
  account: string
  matched_account: string | null
  description: string | null
  debit: number
  credit: number
  class_name: string | null
  location_name: string | null
  note: string | null
}

export interface PreviewEntry {
  entry_number: string
  entry_date: string
  description: string | null
  is_adjusting: boolean
  total: number
  already_imported: boolean
  lines: PreviewLine[]
  problems: string[]
}

export interface ChangesPreview {
  manifest: ChangesManifest
  entries: PreviewEntry[]
  problems: string[]
  new_count: number
  can_import: boolean
}

/** The accountant's copy page's way to the core. */
export const accountantCopyCommands = {
  suggestPassphrase: () => invokeCommand('suggest_accountant_passphrase'),
  exportCopy: (path: string, passphrase: string) =>
    invokeCommand('export_accountant_copy', { path, passphrase }),
  peekCopy: (path: string) => invokeCommand('peek_accountant_copy', { path }),
  openCopy: (path: string, passphrase: string) =>
    invokeCommand('open_accountant_copy', { path, passphrase }),
  entries: () => invokeCommand('get_accountant_entries'),
  removeEntry: (entryId: number) => invokeCommand('remove_accountant_entry', { entryId }),
  exportChanges: (path: string, passphrase: string) =>
    invokeCommand('export_accountant_changes', { path, passphrase }),
  peekChanges: (path: string) => invokeCommand('peek_accountant_changes', { path }),
  previewChanges: (path: string, passphrase: string) =>
    invokeCommand('preview_accountant_changes', { path, passphrase }),
  importChanges: (path: string, passphrase: string) =>
    invokeCommand('import_accountant_changes', { path, passphrase }),
}

declare module '@/types/replies' {
  interface PageReplies {
  }
}
