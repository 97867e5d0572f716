import { invokeCommand } from '@/lib/invoke'

type Args = Record<string, unknown>

/**
 * The credit screens' way to the core: customer credit memos and write-offs, vendor credits and
 * prepayments, and the lookups those screens read. Nothing is kept here; each screen holds what
 * it shows.
 */
export const creditCommands = {
  applyCustomerCredit: <T = unknown>(args?: Args) => invokeCommand<T>('apply_customer_credit', args),
  applyCustomerCredits: <T = unknown>(args?: Args) => invokeCommand<T>('apply_customer_credits', args),
  applyVendorCredit: <T = unknown>(args?: Args) => invokeCommand<T>('apply_vendor_credit', args),
  getAccounts: <T = unknown>(args?: Args) => invokeCommand<T>('get_accounts', args),
  getBankAccounts: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_accounts', args),
  getBills: <T = unknown>(args?: Args) => invokeCommand<T>('get_bills', args),
  getCustomers: <T = unknown>(args?: Args) => invokeCommand<T>('get_customers', args),
  getInvoiceCredits: <T = unknown>(args?: Args) => invokeCommand<T>('get_invoice_credits', args),
  getInvoices: <T = unknown>(args?: Args) => invokeCommand<T>('get_invoices', args),
  getProducts: <T = unknown>(args?: Args) => invokeCommand<T>('get_products', args),
  getServices: <T = unknown>(args?: Args) => invokeCommand<T>('get_services', args),
  getTaxRates: <T = unknown>(args?: Args) => invokeCommand<T>('get_tax_rates', args),
  getVendors: <T = unknown>(args?: Args) => invokeCommand<T>('get_vendors', args),
  issueCustomerCredit: <T = unknown>(args?: Args) => invokeCommand<T>('issue_customer_credit', args),
  issueVendorCredit: <T = unknown>(args?: Args) => invokeCommand<T>('issue_vendor_credit', args),
  listCustomerCredits: <T = unknown>(args?: Args) => invokeCommand<T>('list_customer_credits', args),
  listVendorCredits: <T = unknown>(args?: Args) => invokeCommand<T>('list_vendor_credits', args),
  previewCreditMemoPdf: <T = unknown>(args?: Args) => invokeCommand<T>('preview_credit_memo_pdf', args),
  saveCreditMemoPdf: <T = unknown>(args?: Args) => invokeCommand<T>('save_credit_memo_pdf', args),
  recordVendorPrepayment: <T = unknown>(args?: Args) => invokeCommand<T>('record_vendor_prepayment', args),
  refundCustomerCredit: <T = unknown>(args?: Args) => invokeCommand<T>('refund_customer_credit', args),
  refundVendorCredit: <T = unknown>(args?: Args) => invokeCommand<T>('refund_vendor_credit', args),
  reverseWriteOff: <T = unknown>(args?: Args) => invokeCommand<T>('reverse_write_off', args),
  sendEntityEmail: <T = unknown>(args?: Args) => invokeCommand<T>('send_entity_email', args),
  voidCustomerCredit: <T = unknown>(args?: Args) => invokeCommand<T>('void_customer_credit', args),
  voidVendorPrepayment: <T = unknown>(args?: Args) => invokeCommand<T>('void_vendor_prepayment', args),
  writeOffInvoice: <T = unknown>(args?: Args) => invokeCommand<T>('write_off_invoice', args),
}
