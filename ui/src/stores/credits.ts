import { commandCaller, invokeCommand, type ArgsOf } from '@/lib/invoke'
import { storedRows } from '@/lib/rows'
import { bankAccountRows } from '@/lib/bankAccounts'

/**
 * The credit screens' way to the core: customer credit memos and write-offs, vendor credits and
 * prepayments, and the lookups those screens read. Nothing is kept here; each screen holds what
 * it shows.
 */
export const creditCommands = {
  applyCustomerCredit: commandCaller('apply_customer_credit'),
  applyCustomerCredits: commandCaller('apply_customer_credits'),
  applyVendorCredit: commandCaller('apply_vendor_credit'),
  getAccounts: commandCaller('get_accounts'),
  getBankAccounts: bankAccountRows,
  getBills: commandCaller('get_bills'),
  getCustomers: commandCaller('get_customers'),
  getInvoiceCredits: commandCaller('get_invoice_credits'),
  getInvoices: commandCaller('get_invoices'),
  getProducts: commandCaller('get_products'),
  getServices: commandCaller('get_services'),
  getTaxRates: async () => storedRows(await invokeCommand('get_tax_rates')),
  getVendors: commandCaller('get_vendors'),
  issueCustomerCredit: commandCaller('issue_customer_credit'),
  issueVendorCredit: commandCaller('issue_vendor_credit'),
  listCustomerCredits: async (args: ArgsOf<'list_customer_credits'>) =>
    storedRows(await invokeCommand('list_customer_credits', args)),
  listVendorCredits: async (args: ArgsOf<'list_vendor_credits'>) => storedRows(await invokeCommand('list_vendor_credits', args)),
  previewCreditMemoPdf: commandCaller('preview_credit_memo_pdf'),
  saveCreditMemoPdf: commandCaller('save_credit_memo_pdf'),
  recordVendorPrepayment: commandCaller('record_vendor_prepayment'),
  refundCustomerCredit: commandCaller('refund_customer_credit'),
  refundVendorCredit: commandCaller('refund_vendor_credit'),
  reverseWriteOff: commandCaller('reverse_write_off'),
  sendEntityEmail: commandCaller('send_entity_email'),
  voidCustomerCredit: commandCaller('void_customer_credit'),
  voidVendorPrepayment: commandCaller('void_vendor_prepayment'),
  writeOffInvoice: commandCaller('write_off_invoice'),
}

