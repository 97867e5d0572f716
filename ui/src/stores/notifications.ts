import { invokeCommand } from '@/lib/invoke'

/**
 * What the header's notifications are drawn from: overdue invoices, the bills (the page picks
 * the overdue ones by today's date) and the receipts waiting to be matched.
 */
export const notificationCommands = {
  overdueInvoices: () => invokeCommand('get_invoices', { filter: { overdue_only: true } }),
  bills: () => invokeCommand('get_bills', { filter: {} }),
  pendingReceiptsCount: () => invokeCommand('get_pending_receipts_count'),
}
