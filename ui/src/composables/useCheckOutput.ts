/**
 * Where printed checks go, the same for every page that prints them (bill payments, single
 * checks, register checks, paychecks, the alignment test page): in "print" mode to a fresh file in
 * the private print folder that is then handed to printing, in "save" mode to a file the user
 * chooses. The choice is kept on this computer under "checks:output".
 *
 * In a browser the checks go through the browser instead (lib/browserFiles): "print" opens them in
 * a new tab, where the browser's viewer prints them (a download when it allows no new tab), and
 * "save" downloads them. The core keeps the checks' numbers and marks only once the browser has
 * the file.
 */
import { downloadFile, filesGoToBrowser, showPdfFile } from '@/lib/browserFiles'
import { saveFile } from '@/lib/fileDialogs'
import { printPdfFile, tempPrintPath } from '@/lib/printing'

export type CheckOutputMode = 'print' | 'save'

const STORAGE_KEY = 'checks:output'

export const CHECKS_OPENED_IN_VIEWER =
  'The checks opened in your PDF viewer. Print them from there at Actual size (100%), not "Fit to page", or they won’t line up with the stock.'

export const CHECKS_OPENED_IN_TAB =
  'The checks opened in a new tab. Print them from there at Actual size (100%), not "Fit to page", or they won’t line up with the stock.'

export const CHECKS_DOWNLOADED =
  'The checks were downloaded as a PDF. Print it at Actual size (100%), not "Fit to page", or they won’t line up with the stock.'

/** Whether a finish message tells the user where the printed checks are: the callers show it. */
export function isCheckPrintNotice(message: string | null): message is string {
  return message === CHECKS_OPENED_IN_VIEWER || message === CHECKS_OPENED_IN_TAB || message === CHECKS_DOWNLOADED
}

export function getCheckOutputMode(): CheckOutputMode {
  try {
    return window.localStorage.getItem(STORAGE_KEY) === 'save' ? 'save' : 'print'
  } catch {
    return 'print'
  }
}

export function setCheckOutputMode(mode: CheckOutputMode): void {
  try {
    window.localStorage.setItem(STORAGE_KEY, mode)
  } catch {
    // A page without storage prints as it would by default.
  }
}

/** The file the caller's save command writes, and the step that hands it on afterwards. */
export interface CheckOutput {
  path: string
  /** The message for the user: "Saved to …", the viewer notice, or "Sent to the print dialog.". */
  finish: () => Promise<string>
}

/**
 * The program's window: the file to write and the step after. Null when the user cancelled the
 * save dialog: the caller then prints nothing. (A browser writes and hands on in one step:
 * `runCheckOutput`.)
 */
export async function prepareCheckOutput(suggestedName: string): Promise<CheckOutput | null> {
  if (getCheckOutputMode() === 'save') {
    const path = await saveFile(suggestedName, [{ name: 'PDF', extensions: ['pdf'] }])
    if (!path) return null
    return { path, finish: async () => `Saved to ${path}.` }
  }
  const path = await tempPrintPath(suggestedName)
  return {
    path,
    finish: async () => ((await printPdfFile(path)) === 'viewer' ? CHECKS_OPENED_IN_VIEWER : 'Sent to the print dialog.'),
  }
}

/**
 * Prints through the output: `write` runs the save command with the path. Answers the finish
 * message, or null when the user cancelled; a failure of either step reaches the caller.
 */
export async function runCheckOutput(
  suggestedName: string,
  write: (filePath: string) => Promise<unknown>,
): Promise<string | null> {
  if (filesGoToBrowser()) {
    if (getCheckOutputMode() === 'save') {
      await downloadFile(suggestedName, write)
      return `Downloaded ${suggestedName}.`
    }
    const { shown } = await showPdfFile(suggestedName, write)
    return shown === 'tab' ? CHECKS_OPENED_IN_TAB : CHECKS_DOWNLOADED
  }
  const output = await prepareCheckOutput(suggestedName)
  if (!output) return null
  await write(output.path)
  return output.finish()
}

export function useCheckOutput() {
  return { getCheckOutputMode, setCheckOutputMode, prepareCheckOutput, runCheckOutput, isCheckPrintNotice, CHECKS_OPENED_IN_VIEWER }
}
