import { invokeCommand } from '@/lib/invoke'
import type { ChangesManifest, Manifest, PreviewLine, SentLine } from '@/generated/commands'

/** The plain header of an accountant's copy. */
export type CopyManifest = Manifest

/** The plain header of a changes file. */
export type { ChangesManifest }

export type { SentLine }

export interface SentEntry {
  id: number | null
  entry_number: string
  entry_date: string
  description: string | null
  is_adjusting: boolean
  lines: SentLine[]
}

export type { PreviewLine }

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
