/**
 * The page's file dialogs, one at a time: a second call while a dialog is still open answers its
 * fallback at once and opens nothing, so a double click never stacks two dialogs.
 * The folder dialog (`pick_folder_parented`) is called directly by the one screen that uses it.
 */
import { errorText, invokeCommand } from './invoke'

export interface DialogFilter {
  /** Label in the dialog's type list, e.g. "PDF". */
  name: string
  /** Extensions without the dot, e.g. ["pdf"]. */
  extensions: string[]
}

let pending = false

async function once<T>(fallback: T, call: () => Promise<T>): Promise<T> {
  if (pending) return fallback
  pending = true
  try {
    return await call()
  } finally {
    pending = false
  }
}

/** The chosen path, or null when the user cancels. */
export function pickFile(filters: DialogFilter[] = []): Promise<string | null> {
  return once(null, () => invokeCommand<string | null>('pick_file_parented', { filters }))
}

/** The chosen paths (never an empty list), or null when the user cancels. */
export function pickFiles(filters: DialogFilter[] = []): Promise<string[] | null> {
  return once(null, () => invokeCommand<string[] | null>('pick_files_parented', { filters }))
}

/** Where to save, or null when the user cancels. */
export function saveFile(
  defaultFilename: string | null = null,
  filters: DialogFilter[] = [],
): Promise<string | null> {
  return once(null, () => invokeCommand<string | null>('save_file_parented', { defaultFilename, filters }))
}

/** Prints the current view; a failure is reported to the user here, never passed on. */
export function printView(): Promise<void> {
  return once(undefined, async () => {
    try {
      await invokeCommand('print_view')
    } catch (e) {
      console.error('print_view failed:', e)
      window.alert('Printing failed: ' + errorText(e))
    }
  })
}

export function useFileDialog() {
  return { pickFile, pickFiles, saveFile, printView }
}
