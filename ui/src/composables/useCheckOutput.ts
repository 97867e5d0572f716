/**
 * Where printed checks go, the same for every page that prints them (bill payments, single
 * checks, register checks, paychecks, the alignment test page): in "print" mode to a fresh file in
 * the private print folder that is then handed to printing, in "save" mode to a file the user
 * chooses. The choice is kept on this computer under "checks:output".
 */
import { saveFile } from '@/lib/fileDialogs'
import { printPdfFile, tempPrintPath } from '@/lib/printing'

export type CheckOutputMode = 'print' | 'save'

const STORAGE_KEY = 'checks:output'

export const CHECKS_OPENED_IN_VIEWER =
  'The checks opened in your PDF viewer. Print them from there at Actual size (100%), not "Fit to page", or they won’t line up with the stock.'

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

/** Null when the user cancelled the save dialog: the caller then prints nothing. */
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
  const output = await prepareCheckOutput(suggestedName)
  if (!output) return null
  await write(output.path)
  return output.finish()
}

export function useCheckOutput() {
  return { getCheckOutputMode, setCheckOutputMode, prepareCheckOutput, runCheckOutput, CHECKS_OPENED_IN_VIEWER }
}
