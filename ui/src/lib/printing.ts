/**
 * Printing a PDF that the program writes (checks, paychecks, the check-alignment page). The core
 * names a fresh file in its private print folder, the document's own PDF command writes it there
 * (in a hosted company the host renders it and the page writes it, which `invokeCommand` does on
 * its own), and the desktop's PDF viewer opens it, where the person prints it. Only a file named
 * this way can be printed; the core removes it once the viewer has it.
 *
 * That is the program's own window. In a browser the document opens in a new tab instead, where
 * the browser's viewer prints it (browserFiles.ts); `previewPdf` picks the way for a preview.
 */
import { filesGoToBrowser, showPdfFile } from './browserFiles'
import { invokeCommand, type ArgsOf, type CommandName } from './invoke'

/** The commands that write a document to the path given as `filePath`. */
type PdfCommand = { [K in CommandName]: 'filePath' extends keyof ArgsOf<K> ? K : never }[CommandName]

/**
 * Shows a document's PDF: in the program's window `preview` (the document's preview command)
 * opens the desktop's PDF viewer; in a browser `write` (the document's save command, given a
 * path) writes it and it opens in a new tab under `name`.
 */
export async function previewPdf(
  name: string,
  preview: () => Promise<unknown>,
  write: (filePath: string) => Promise<unknown>,
): Promise<void> {
  if (filesGoToBrowser()) await showPdfFile(name, write)
  else await preview()
}

/** A fresh file in the private print folder, named after `wishedName`. */
export function tempPrintPath(wishedName: string): Promise<string> {
  return invokeCommand('temp_print_path', { name: wishedName })
}

/** Hands a file named by `tempPrintPath` (and written since) on to printing. */
export function printPdfFile(filePath: string): Promise<string> {
  return invokeCommand('print_pdf_file', { path: filePath })
}

/** Runs the printing protocol; `write` must write the document to the path it is given. */
export async function printProgramPdf(
  wishedName: string,
  write: (filePath: string) => Promise<unknown>,
): Promise<string> {
  const filePath = await tempPrintPath(wishedName)
  await write(filePath)
  return printPdfFile(filePath)
}

/**
 * Prints the document of a PDF command that takes its output path as `filePath`, such as
 * `save_check_pdf` with `{ checkId }`.
 */
export function printPdfCommand(wishedName: string, command: PdfCommand, args: object = {}): Promise<string> {
  // The command's own arguments, with the path it writes to; the caller names a command that
  // writes its document to `filePath`.
  return printProgramPdf(wishedName, (filePath) => invokeCommand(command, { ...args, filePath } as never))
}
