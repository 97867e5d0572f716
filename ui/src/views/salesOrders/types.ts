import type { SalesOrderForm, SalesOrderLineForm, SalesOrderListRow } from '@/types/salesOrders'

export * from '@/types/salesOrders'

// The order screens edit their own copies of an order and its lines, and list the rows they read.
export type SalesOrder = SalesOrderForm
export type SalesOrderLineItem = SalesOrderLineForm
export type SalesOrderSummary = SalesOrderListRow
