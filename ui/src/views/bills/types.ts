import type { BillForm, BillLineForm, RecurringBillForm } from '@/types/bills'

export * from '@/types/bills'

// The bill screens edit their own copies of a bill, its lines and a recurring bill.
export type Bill = BillForm
export type BillLineItem = BillLineForm
export type RecurringBill = RecurringBillForm
