import { invokeCommand } from '@/lib/invoke'
import type { EmailAnswer, Period } from '@/types/giving'
import type { GivingLabels, StatementEmailResult } from '@/generated/commands'

function span(p: Period) {
  return { startDate: p.from, endDate: p.to }
}

/**
 * The giving screens' way to the core: the wording of the giving documents, the donors of a
 * period, their statements as PDFs and by e-mail, and the receipt of one gift. Nothing is kept
 * here; each screen holds what it shows, and a failure reaches the caller as the core's text.
 */
export const givingCommands = {
  labels: () => invokeCommand('get_giving_labels'),
  saveLabels: (labels: GivingLabels) => invokeCommand('update_giving_labels', { labels }),
  resetLabels: () => invokeCommand('reset_giving_labels'),

  donors: async (p: Period) => (await invokeCommand('get_giving_donors', span(p))) ?? [],
  previewStatement: (customerId: number, p: Period) =>
    invokeCommand('preview_giving_statement_pdf', { customerId, ...span(p) }),
  saveStatement: (customerId: number, p: Period, filePath: string) =>
    invokeCommand('save_giving_statement_pdf', { customerId, ...span(p), filePath }),
  emailStatement: (customerId: number, p: Period) =>
    invokeCommand('email_giving_statement', { customerId, ...span(p) }),
  previewBatch: (p: Period) => invokeCommand('preview_giving_batch_pdf', span(p)),
  saveBatch: (p: Period, filePath: string) => invokeCommand('save_giving_batch_pdf', { ...span(p), filePath }),
  emailAll: async (p: Period) =>
    (await invokeCommand('email_giving_statements', span(p))) ?? [],

  previewGiftReceipt: (sourceType: string, sourceId: number) =>
    invokeCommand('preview_gift_receipt_pdf', { sourceType, sourceId }),
  emailGiftReceipt: (sourceType: string, sourceId: number) =>
    invokeCommand('email_gift_receipt', { sourceType, sourceId }),
}
