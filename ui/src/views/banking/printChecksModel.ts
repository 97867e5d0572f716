/** One register check as the print dialog is opened with it; `reference` is empty until numbered. */
export interface RegisterCheckToPrint {
  journal_entry_id: number
  date: string
  payee: string
  reference: string | null
  amount: number
}

/** "Check-{number}.pdf" for exactly one numbered check, else "Checks.pdf". */
export function printFileName(selected: RegisterCheckToPrint[]): string {
  const only = selected.length === 1 ? selected[0].reference?.trim() : ''
  return only ? `Check-${only}.pdf` : 'Checks.pdf'
}
