/**
 * The invoice as a document: its PDF opened in the viewer or saved where the user chooses (in a
 * browser: opened in a new tab, or downloaded), and the payment-reminder run. The PDF is drawn by
 * the core, the same one an e-mail attaches.
 */
import { saveAs } from '@/lib/fileDialogs'
import { invokeCommand } from '@/lib/invoke'
import { previewPdf } from '@/lib/printing'
import type { ReminderRunResult } from '@/types/invoices'
import type { ReminderResult } from '@/types/invoices'
export type { ReminderResult } from '@/types/invoices'
export type { ReminderRunResult } from '@/types/invoices'

/** The suggested file name: the invoice number, or "invoice" when it has none. */
export function invoicePdfName(invoiceNumber: string | null | undefined): string {
  return `${invoiceNumber || 'invoice'}.pdf`
}

const writePdf = (invoiceId: number) => (filePath: string) => invokeCommand('save_invoice_pdf', { invoiceId, filePath })

export const invoiceDocuments = {
  preview: (invoiceId: number, invoiceNumber: string | null | undefined) =>
    previewPdf(invoicePdfName(invoiceNumber), () => invokeCommand('preview_invoice_pdf', { invoiceId }), writePdf(invoiceId)),
  /** Asks where to save (a download in a browser); false when the user cancels. */
  async save(invoiceId: number, invoiceNumber: string | null | undefined): Promise<boolean> {
    return (await saveAs(invoicePdfName(invoiceNumber), [{ name: 'PDF', extensions: ['pdf'] }], writePdf(invoiceId))) !== null
  },
  processReminders: () => invokeCommand('process_pending_reminders'),
}

/** What a reminder run did, in one sentence and the failures after it. */
export function describeReminderRun(run: ReminderRunResult): string {
  const sent = `Reminders: ${run.sent} of ${run.processed} sent.`
  const failures = run.results.filter((r) => !r.success).map((r) => `${r.invoice_number}: ${r.message}`)
  return failures.length ? `${sent} Not sent: ${failures.join('; ')}` : sent
}
