/**
 * The parts of the customer page whose commands this build carries. A section whose documents
 * belong to a part of the program not built yet stays hidden instead of asking the core for a
 * command it does not know; switch its entry on in the change that brings those commands.
 */
export interface CustomerFeatures {
  /** "Invoices" and the figures drawn from them (`get_invoices`). */
  invoices: boolean
  /** "Estimates" (`get_estimates`). */
  estimates: boolean
  /** "Sales Orders" (`get_sales_orders`). */
  salesOrders: boolean
  /** "Payments Received" and "Total Paid" (`get_customer_payments`). */
  payments: boolean
  /** The "Receive Payment" link. */
  receivePayment: boolean
  /** The "Statement" link. */
  statements: boolean
}

export const customerFeatures: CustomerFeatures = {
  invoices: true,
  estimates: true,
  salesOrders: true,
  payments: true,
  receivePayment: true,
  statements: true,
}
