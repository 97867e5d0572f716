/**
 * The parts of the invoice screens whose commands this build carries. A button or section whose
 * commands belong to a part of the program not built yet stays hidden instead of asking the core
 * for a command it does not know; switch its entry on in the change that brings those commands.
 */
export interface InvoiceFeatures {
  /** "Send Email" and its dialog (`get_email_settings`, `send_entity_email`). */
  email: boolean
  /** "Preview" and "Download PDF" (`preview_invoice_pdf`, `save_invoice_pdf`). */
  pdf: boolean
  /** "Send Reminders Now" on the Late Fees tab (`process_pending_reminders`). */
  reminders: boolean
  /** "Returned check" and "Undo return" on a payment (`record_returned_check`, `undo_returned_check`). */
  returnedChecks: boolean
  /** The "Receive Payment" button and links to it. */
  receivePayment: boolean
  /** "Credits & Write-offs" and "Write Off" (`get_invoice_credits`, `write_off_invoice`, `reverse_write_off`). */
  credits: boolean
  /** The "Online Payment" card (`get_payment_settings`, `get_active_payment_link` ...). */
  onlinePayment: boolean
  /** The attachment list (`get_attachments`). */
  attachments: boolean
}

export const invoiceFeatures: InvoiceFeatures = {
  email: true,
  pdf: true,
  reminders: true,
  returnedChecks: true,
  receivePayment: true,
  credits: true,
  onlinePayment: true,
  attachments: true,
}
