import { invokeCommand, type VersionArgument } from '@/lib/invoke'
import type { EmailResult } from '@/stores/email'
import type { InvoiceForm as Invoice } from '@/types/invoices'
import type { EstimateForm as Estimate, EstimateFilter, EstimateSummary } from '@/types/estimates'

/**
 * The estimate screens' way to the core. It holds no state: each screen keeps what it shows, and
 * a failure reaches it as the core's text.
 */
export const estimateCommands = {
  list: async (filter: EstimateFilter) =>
    (await invokeCommand('get_estimates', { filter })) ?? [],
  get: (id: number) => invokeCommand('get_estimate', { id }),
  create: (estimate: Estimate) => invokeCommand('create_estimate', { estimate }),
  update: (estimate: Estimate, extra?: VersionArgument) =>
    invokeCommand('update_estimate', { estimate, ...extra }),
  remove: (id: number) => invokeCommand('delete_estimate', { id }),
  convert: (estimateId: number) => invokeCommand('convert_to_invoice', { estimateId }),
  previewPdf: (estimateId: number) => invokeCommand('preview_estimate_pdf', { estimateId }),
  savePdf: (estimateId: number, filePath: string) => invokeCommand('save_estimate_pdf', { estimateId, filePath }),
  email: (estimateId: number, recipientEmail: string, recipientName: string | null) =>
    invokeCommand('send_entity_email', {
      request: {
        entity_type: 'estimate',
        entity_id: estimateId,
        recipient_email: recipientEmail,
        recipient_name: recipientName,
        subject: null,
        body_html: null,
        body_text: null,
        attach_pdf: true,
      },
    }),
}
