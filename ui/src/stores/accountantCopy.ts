import { invokeCommand, type Owned } from '@/lib/invoke'
import type { ChangesManifest, Manifest, PreviewLine, SentLine } from '@/generated/commands'
import type {
  ChangesPreview as ChangesPreviewRecord,
  SentEntry as SentEntryRecord,
} from '@/generated/commands'

/** The plain header of an accountant's copy. */
export type CopyManifest = Manifest

/** The plain header of a changes file. */
export type { ChangesManifest }

export type { SentLine }

export type SentEntry = Owned<SentEntryRecord>

export type { PreviewLine }

export type ChangesPreview = Owned<ChangesPreviewRecord>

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
