import { invokeCommand } from '@/lib/invoke'

type Args = Record<string, unknown>

/**
 * The money-in screens' way to the core (Receive Payment, sales receipts, deposits and returned
 * checks), with the few lookups of other subsystems they read. Nothing is kept here; each screen
 * holds what it shows.
 */
export const moneyInCommands = {
  createDeposit: <T = unknown>(args?: Args) => invokeCommand<T>('create_deposit', args),
  createSalesReceipt: <T = unknown>(args?: Args) => invokeCommand<T>('create_sales_receipt', args),
  deleteDeposit: <T = unknown>(args?: Args) => invokeCommand<T>('delete_deposit', args),
  deleteReceivedPayment: <T = unknown>(args?: Args) => invokeCommand<T>('delete_received_payment', args),
  getAccounts: <T = unknown>(args?: Args) => invokeCommand<T>('get_accounts', args),
  getBankAccounts: <T = unknown>(args?: Args) => invokeCommand<T>('get_bank_accounts', args),
  getCustomers: <T = unknown>(args?: Args) => invokeCommand<T>('get_customers', args),
  getCustomer: <T = unknown>(args?: Args) => invokeCommand<T>('get_customer', args),
  getDeposits: <T = unknown>(args?: Args) => invokeCommand<T>('get_deposits', args),
  getOpenInvoicesForPayment: <T = unknown>(args?: Args) => invokeCommand<T>('get_open_invoices_for_payment', args),
  getReceivedPayments: <T = unknown>(args?: Args) => invokeCommand<T>('get_received_payments', args),
  getSalesReceipts: <T = unknown>(args?: Args) => invokeCommand<T>('get_sales_receipts', args),
  getTaxRates: <T = unknown>(args?: Args) => invokeCommand<T>('get_tax_rates', args),
  getUndepositedItems: <T = unknown>(args?: Args) => invokeCommand<T>('get_undeposited_items', args),
  previewDepositSlipPdf: <T = unknown>(args?: Args) => invokeCommand<T>('preview_deposit_slip_pdf', args),
  receiveCustomerPayment: <T = unknown>(args?: Args) => invokeCommand<T>('receive_customer_payment', args),
  recordReturnedCheck: <T = unknown>(args?: Args) => invokeCommand<T>('record_returned_check', args),
  saveDepositSlipPdf: <T = unknown>(args?: Args) => invokeCommand<T>('save_deposit_slip_pdf', args),
  undoReturnedCheck: <T = unknown>(args?: Args) => invokeCommand<T>('undo_returned_check', args),
  voidSalesReceipt: <T = unknown>(args?: Args) => invokeCommand<T>('void_sales_receipt', args),
}
