/** One register check as the print dialog is opened with it; `reference` is empty until numbered. */
export interface RegisterCheckToPrint {
  journal_entry_id: number
  date: string
  payee: string
  reference: string | null
  amount: number
}

/**
 * What the print dialog is opened with: its title and the checks it offers (see registerFeatures).
 * The register opens it over the checks waiting to be printed, the check screen over the one check.
 */
export interface RegisterPrintJob {
  title: string
  checks: RegisterCheckToPrint[]
}

/** "Check-{number}.pdf" for exactly one numbered check, else "Checks.pdf". */
export function printFileName(selected: RegisterCheckToPrint[]): string {
  const only = selected.length === 1 ? selected[0].reference?.trim() : ''
  return only ? `Check-${only}.pdf` : 'Checks.pdf'
}
