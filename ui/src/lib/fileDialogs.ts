/**
 * The page's file dialogs, one at a time: a second call while a dialog is still open answers its
 * fallback at once and opens nothing, so a double click never stacks two dialogs.
 * The folder dialog (`pick_folder_parented`) is called directly by the one screen that uses it.
 *
 * Opening a file: in the program's own window the open dialog answers a path; in a browser the
 * browser's own file chooser opens, the chosen file is sent up to the core, and the path it was
 * stored under is answered instead (browserFiles.ts), so a caller treats both alike.
 *
 * Saving goes through `saveAs`: in the program's own window the save dialog asks where, in a
 * browser the file arrives as a download (browserFiles.ts). Printing the page itself is the
 * window's print dialog there, and the browser's own Print here.
 */
import { acceptList, chooseFiles, downloadFile, filesGoToBrowser, sendUp } from './browserFiles'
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

/** In a browser: the chosen files, each sent up, as the paths the core stored them under. */
async function chooseAndSendUp(filters: DialogFilter[], multiple: boolean): Promise<string[] | null> {
  const files = await chooseFiles(acceptList(filters), multiple)
  if (!files) return null
  const paths: string[] = []
  // One after another: each may be hundreds of MB, and the core writes each as it arrives.
  for (const file of files) paths.push(await sendUp(file))
  return paths
}

/** The chosen path, or null when the user cancels. */
export function pickFile(filters: DialogFilter[] = []): Promise<string | null> {
  if (filesGoToBrowser()) return once(null, async () => (await chooseAndSendUp(filters, false))?.[0] ?? null)
  return once(null, () => invokeCommand('pick_file_parented', { filters }))
}

/** The chosen paths (never an empty list), or null when the user cancels. */
export function pickFiles(filters: DialogFilter[] = []): Promise<string[] | null> {
  if (filesGoToBrowser()) return once(null, () => chooseAndSendUp(filters, true))
  return once(null, () => invokeCommand('pick_files_parented', { filters }))
}

/** Where to save, or null when the user cancels. */
export function saveFile(
  defaultFilename: string | null = null,
  filters: DialogFilter[] = [],
): Promise<string | null> {
  return once(null, () => invokeCommand('save_file_parented', { defaultFilename, filters }))
}

/** A file that was saved: where it went, and what the command that wrote it answered. */
export interface Saved<T> {
  /** The chosen path, or, for a download, the file's name. */
  where: string
  downloaded: boolean
  result: T
}

/**
 * Saves a file under the suggested `name`: `write` runs the command that writes it, given the path
 * to write to. In the program's window the save dialog asks where first (null when the user
 * cancels); in a browser the file arrives as a download. A failure of `write` is passed on.
 */
export async function saveAs<T>(
  name: string,
  filters: DialogFilter[],
  write: (path: string) => Promise<T>,
): Promise<Saved<T> | null> {
  if (filesGoToBrowser()) return { where: name, downloaded: true, result: await downloadFile(name, write) }
  const path = await saveFile(name, filters)
  if (!path) return null
  return { where: path, downloaded: false, result: await write(path) }
}

/** Prints the current view; a failure is reported to the user here, never passed on. */
export function printView(): Promise<void> {
  if (filesGoToBrowser()) {
    // The browser prints its own page; the core has no window here to ask.
    window.print()
    return Promise.resolve()
  }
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
  return { pickFile, pickFiles, saveFile, saveAs, printView }
}
