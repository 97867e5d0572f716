import { invokeCommand, type VersionArgument } from '@/lib/invoke'
import type { InvoiceForm as Invoice } from '@/types/invoices'
import type {
  InvoiceFromOrderRequest,
  SalesOrderForm as SalesOrder,
  SalesOrderFilter,
  SalesOrderListRow as SalesOrderSummary,
} from '@/types/salesOrders'

/**
 * The sales-order screens' way to the core. It holds no state: each screen keeps what it shows,
 * and a failure reaches it as the core's text.
 */
export const salesOrderCommands = {
  list: async (filter: SalesOrderFilter) =>
    (await invokeCommand('get_sales_orders', { filter })) ?? [],
  get: (id: number) => invokeCommand('get_sales_order', { id }),
  create: (order: SalesOrder) => invokeCommand('create_sales_order', { order }),
  update: (order: SalesOrder, extra?: VersionArgument) =>
    invokeCommand('update_sales_order', { order, ...extra }),
  cancel: (id: number) => invokeCommand('cancel_sales_order', { id }),
  closeShort: (id: number) => invokeCommand('close_sales_order_short', { id }),
  remove: (id: number) => invokeCommand('delete_sales_order', { id }),
  invoiceRefs: async (id: number) =>
    (await invokeCommand('get_sales_order_invoice_refs', { id })) ?? [],
  createInvoice: (request: InvoiceFromOrderRequest) =>
    invokeCommand('create_invoice_from_sales_order', { request }),
  previewPdf: (orderId: number) => invokeCommand('preview_sales_order_pdf', { orderId }),
  savePdf: (orderId: number, filePath: string) => invokeCommand('save_sales_order_pdf', { orderId, filePath }),
}
