import { commandCaller, invokeCommand, type ArgsOf } from '@/lib/invoke'
import { storedRows } from '@/lib/rows'
import { bankAccountRows } from '@/lib/bankAccounts'

/**
 * The money-in screens' way to the core (Receive Payment, sales receipts, deposits and returned
 * checks), with the few lookups of other subsystems they read. Nothing is kept here; each screen
 * holds what it shows.
 */
export const moneyInCommands = {
  createDeposit: commandCaller('create_deposit'),
  createSalesReceipt: commandCaller('create_sales_receipt'),
  deleteDeposit: commandCaller('delete_deposit'),
  deleteReceivedPayment: commandCaller('delete_received_payment'),
  getAccounts: commandCaller('get_accounts'),
  getBankAccounts: bankAccountRows,
  getCustomers: commandCaller('get_customers'),
  getCustomer: commandCaller('get_customer'),
  getDeposits: commandCaller('get_deposits'),
  getOpenInvoicesForPayment: commandCaller('get_open_invoices_for_payment'),
  getReceivedPayments: commandCaller('get_received_payments'),
  getSalesReceipts: async (args: ArgsOf<'get_sales_receipts'>) =>
    storedRows(await invokeCommand('get_sales_receipts', args)),
  getTaxRates: async () => storedRows(await invokeCommand('get_tax_rates')),
  getUndepositedItems: commandCaller('get_undeposited_items'),
  previewDepositSlipPdf: commandCaller('preview_deposit_slip_pdf'),
  receiveCustomerPayment: commandCaller('receive_customer_payment'),
  recordReturnedCheck: commandCaller('record_returned_check'),
  saveDepositSlipPdf: commandCaller('save_deposit_slip_pdf'),
  undoReturnedCheck: commandCaller('undo_returned_check'),
  voidSalesReceipt: commandCaller('void_sales_receipt'),
}

