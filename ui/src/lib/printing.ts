/**
 * Printing a PDF that the program writes (checks, paychecks, the check-alignment page). The core
 * names a fresh file in its private print folder, the document's own PDF command writes it there
 * (in a hosted company the host renders it and the page writes it, which `invokeCommand` does on
 * its own), and the desktop's PDF viewer opens it, where the person prints it. Only a file named
 * this way can be printed; the core removes it once the viewer has it.
 */
import { invokeCommand, type PageCommand } from './invoke'

/** A fresh file in the private print folder, named after `wishedName`. */
export function tempPrintPath(wishedName: string): Promise<string> {
  return invokeCommand<string>('temp_print_path', { name: wishedName })
}

/** Hands a file named by `tempPrintPath` (and written since) on to printing. */
export function printPdfFile(filePath: string): Promise<'viewer'> {
  return invokeCommand<'viewer'>('print_pdf_file', { path: filePath })
}

/** Runs the printing protocol; `write` must write the document to the path it is given. */
export async function printProgramPdf(
  wishedName: string,
  write: (filePath: string) => Promise<unknown>,
): Promise<'viewer'> {
  const filePath = await tempPrintPath(wishedName)
  await write(filePath)
  return printPdfFile(filePath)
}

/**
 * Prints the document of a PDF command that takes its output path as `filePath`, such as
 * `save_check_pdf` with `{ checkId }`.
 */
export function printPdfCommand(
  wishedName: string,
  command: PageCommand,
  args: Record<string, unknown> = {},
): Promise<'viewer'> {
  return printProgramPdf(wishedName, (filePath) => invokeCommand(command, { ...args, filePath }))
}
