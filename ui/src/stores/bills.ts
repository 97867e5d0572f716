import { ref, type Ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand, type ArgsOf } from '@/lib/invoke'
import { createEntityStore } from './entityStore'
import { dueCount } from '@/lib/recurrence'
import type { BillPaymentInput, VendorInput } from '@/generated/commands'
import type { StoredVendor } from './vendors'
import type {
  BillForm as Bill,
  BillDiscountOffer,
  BillFilter,
  BillPayment,
  BillSummary,
  GeneratedRecurringBill,
  PayableBill,
  PayBillsRequest,
  PayingAccount,
  RecurringBillForm as RecurringBill,
  VendorPayment,
} from '@/types/bills'
import { bankAccountRows } from '@/lib/bankAccounts'
import { storedRow } from '@/lib/rows'

/** A list read for a picker: an empty one when it cannot be read. */
async function orEmpty<T>(read: Promise<T[] | null>): Promise<T[]> {
  try {
    return (await read) ?? []
  } catch {
    return []
  }
}

/** The bill screens' way to the core: bills, their payments, Pay Bills and vendor payments. */
export const useBillStore = defineStore('bill', () => {
  const store = createEntityStore<BillSummary, Bill, BillFilter, number>({
    commands: {
      list: (filter) => invokeCommand('get_bills', { filter }),
      get: (id) => invokeCommand('get_bill', { id }),
      remove: (id) => invokeCommand('delete_bill', { id }),
    },
    defaultFilter: {},
  })
  const bills: Ref<BillSummary[]> = store.items
  const currentBill: Ref<Bill | null> = store.currentItem
  const payments = ref<BillPayment[]>([])

  async function fetchPayments(billId: number): Promise<BillPayment[]> {
    payments.value = (await store.runCommand(() => invokeCommand('get_bill_payments', { billId }))) ?? []
    return payments.value
  }

  async function recordPayment(payment: BillPaymentInput): Promise<number> {
    const id = await store.runCommand(() => invokeCommand('record_bill_payment', { payment }))
    if (currentBill.value?.id) await store.fetchItem(currentBill.value.id)
    await store.fetchItems()
    return id
  }

  return {
    bills,
    currentBill,
    payments,
    loading: store.loading,
    error: store.error,
    fetchBills: (filter?: BillFilter): Promise<void> => store.fetchItems(filter ?? {}),
    fetchBill: (id: number): Promise<Bill> => store.fetchItem(id),
    createBill: (bill: Bill): Promise<number> => store.change(() => invokeCommand('create_bill', { bill })),
    updateBill: async (bill: Bill, extra?: { expectedRowVersion?: number }): Promise<void> => {
      await store.change(() => invokeCommand('update_bill', { bill, ...extra }))
    },
    deleteBill: (id: number): Promise<void> => store.remove(id),
    getNextBillNumber: (): Promise<string> => store.runCommand(() => invokeCommand('get_next_bill_number')),
    recordPayment,
    fetchPayments,
    removePayment: async (paymentId: number): Promise<void> => {
      await store.runCommand(() => invokeCommand('delete_bill_payment', { paymentId }))
    },
    voidBill: async (id: number): Promise<void> => {
      await store.runCommand(() => invokeCommand('void_bill', { id }))
    },
    discountOffer: (billId: number): Promise<BillDiscountOffer | null> =>
      store.runCommand(() => invokeCommand('get_bill_discount_offer', { billId })),
    billsToPay: async (): Promise<PayableBill[]> =>
      (await store.runCommand(() => invokeCommand('get_bills_to_pay', { vendorId: null }))) ?? [],
    vendorPayments: async (limit = 50): Promise<VendorPayment[]> =>
      (await store.runCommand(() => invokeCommand('get_vendor_payments', { vendorId: null, limit }))) ?? [],
    payBills: (request: PayBillsRequest): Promise<VendorPayment[]> =>
      store.runCommand(() => invokeCommand('pay_bills', { request })),
    removeVendorPayment: async (id: number): Promise<void> => {
      await store.runCommand(() => invokeCommand('delete_vendor_payment', { id }))
    },
    /** The next free check number of a bank account; null when there is none or it fails. */
    nextCheckNumber: async (bankAccountId: number): Promise<string | null> => {
      try {
        return (await store.runCommand(() => invokeCommand('get_next_check_number', { bankAccountId }))) ?? null
      } catch {
        return null
      }
    },
    bankAccounts: async (): Promise<PayingAccount[]> =>
      (await store.runCommand(bankAccountRows)).filter((a) => a.is_active !== false),
    /** The lists the bill screens pick from; a failure gives an empty list. */
    pickList: {
      get_classes: (args: ArgsOf<'get_classes'>) => orEmpty(invokeCommand('get_classes', args)),
      get_vendors: (args: ArgsOf<'get_vendors'>) => orEmpty(invokeCommand('get_vendors', args)),
      get_accounts: () => orEmpty(invokeCommand('get_accounts')),
      get_products: (args: ArgsOf<'get_products'>) => orEmpty(invokeCommand('get_products', args)),
    },
    /** A vendor's bills, for the vendor's page; a failure gives an empty list. */
    vendorBills: async (vendorId: number): Promise<BillSummary[]> => {
      try {
        return (await invokeCommand('get_bills', { filter: { vendor_id: vendorId } })) ?? []
      } catch {
        return []
      }
    },
    vendor: async (id: number): Promise<StoredVendor> => storedRow(await store.runCommand(() => invokeCommand('get_vendor', { id }))),
    createVendor: (vendor: VendorInput): Promise<number> => store.runCommand(() => invokeCommand('create_vendor', { vendor })),
    countRecurringDue: async (today: string): Promise<number> => {
      try {
        return dueCount((await store.runCommand(() => invokeCommand('list_recurring_bills'))) ?? [], today)
      } catch {
        return 0
      }
    },
    recurringBills: async (): Promise<RecurringBill[]> =>
      (await store.runCommand(() => invokeCommand('list_recurring_bills'))) ?? [],
    createRecurringBill: (recurring: RecurringBill): Promise<RecurringBill> =>
      store.runCommand(() => invokeCommand('create_recurring_bill', { recurring })),
    updateRecurringBill: (recurring: RecurringBill): Promise<RecurringBill> =>
      store.runCommand(() => invokeCommand('update_recurring_bill', { recurring })),
    deleteRecurringBill: async (id: number): Promise<void> => {
      await store.runCommand(() => invokeCommand('delete_recurring_bill', { id }))
    },
    raiseNextRecurringBill: (id: number): Promise<GeneratedRecurringBill> =>
      store.runCommand(() => invokeCommand('generate_next_recurring_bill', { id })),
    raiseDueRecurringBills: async (): Promise<GeneratedRecurringBill[]> =>
      (await store.runCommand(() => invokeCommand('generate_due_recurring_bills'))) ?? [],
  }
})
