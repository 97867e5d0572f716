import { invokeCommand } from '@/lib/invoke'
import type { Invoice } from '@/views/invoices/types'
import type {
  InvoiceFromOrderRequest,
  SalesOrder,
  SalesOrderFilter,
  SalesOrderSummary,
} from '@/views/salesOrders/types'

/**
 * The sales-order screens' way to the core. It holds no state: each screen keeps what it shows,
 * and a failure reaches it as the core's text.
 */
export const salesOrderCommands = {
  list: async (filter: SalesOrderFilter) =>
    (await invokeCommand<SalesOrderSummary[] | null>('get_sales_orders', { filter })) ?? [],
  get: (id: number) => invokeCommand<SalesOrder>('get_sales_order', { id }),
  create: (order: SalesOrder) => invokeCommand<SalesOrder>('create_sales_order', { order }),
  update: (order: SalesOrder, extra?: Record<string, unknown>) =>
    invokeCommand<SalesOrder>('update_sales_order', { order, ...extra }),
  cancel: (id: number) => invokeCommand<null>('cancel_sales_order', { id }),
  closeShort: (id: number) => invokeCommand<null>('close_sales_order_short', { id }),
  remove: (id: number) => invokeCommand<null>('delete_sales_order', { id }),
  invoiceRefs: async (id: number) =>
    (await invokeCommand<[number, string][] | null>('get_sales_order_invoice_refs', { id })) ?? [],
  createInvoice: (request: InvoiceFromOrderRequest) =>
    invokeCommand<Invoice>('create_invoice_from_sales_order', { request }),
  previewPdf: (orderId: number) => invokeCommand<null>('preview_sales_order_pdf', { orderId }),
  savePdf: (orderId: number, filePath: string) => invokeCommand<null>('save_sales_order_pdf', { orderId, filePath }),
}
