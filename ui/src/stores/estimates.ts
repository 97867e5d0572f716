import { invokeCommand } from '@/lib/invoke'
import type { EmailResult } from '@/stores/email'
import type { Invoice } from '@/views/invoices/types'
import type { Estimate, EstimateFilter, EstimateSummary } from '@/views/estimates/types'

/**
 * The estimate screens' way to the core. It holds no state: each screen keeps what it shows, and
 * a failure reaches it as the core's text.
 */
export const estimateCommands = {
  list: async (filter: EstimateFilter) =>
    (await invokeCommand<EstimateSummary[] | null>('get_estimates', { filter })) ?? [],
  get: (id: number) => invokeCommand<Estimate>('get_estimate', { id }),
  create: (estimate: Estimate) => invokeCommand<Estimate>('create_estimate', { estimate }),
  update: (estimate: Estimate, extra?: Record<string, unknown>) =>
    invokeCommand<Estimate>('update_estimate', { estimate, ...extra }),
  remove: (id: number) => invokeCommand<null>('delete_estimate', { id }),
  convert: (estimateId: number) => invokeCommand<Invoice>('convert_to_invoice', { estimateId }),
  previewPdf: (estimateId: number) => invokeCommand<null>('preview_estimate_pdf', { estimateId }),
  savePdf: (estimateId: number, filePath: string) => invokeCommand<null>('save_estimate_pdf', { estimateId, filePath }),
  email: (estimateId: number, recipientEmail: string, recipientName: string | null) =>
    invokeCommand<EmailResult>('send_entity_email', {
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
