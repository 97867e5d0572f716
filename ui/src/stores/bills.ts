import { ref, type Ref } from 'vue'
import { defineStore } from 'pinia'
import type { PageCommand } from '@/lib/invoke'
import { createEntityStore } from './entityStore'
import { dueCount } from '@/composables/useRecurrence'
import type { GeneratedRecurringBill, RecurringBill } from '@/views/bills/recurringBills'
import type {
  Bill,
  BillDiscountOffer,
  BillFilter,
  BillPayment,
  BillSummary,
  PayableBill,
  PayBillsRequest,
  PayingAccount,
  VendorPayment,
} from '@/views/bills/types'

/** The bill screens' way to the core: bills, their payments, Pay Bills and vendor payments. */
export const useBillStore = defineStore('bill', () => {
  const store = createEntityStore<BillSummary | Bill, number>({
    commands: { list: 'get_bills', get: 'get_bill', create: 'create_bill', update: 'update_bill', remove: 'delete_bill' },
    entityArg: 'bill',
  })
  const bills = store.items as Ref<BillSummary[]>
  const currentBill = store.currentItem as Ref<Bill | null>
  const payments = ref<BillPayment[]>([])

  async function fetchPayments(billId: number): Promise<BillPayment[]> {
    payments.value = (await store.runCommand<BillPayment[] | null>('get_bill_payments', { billId })) ?? []
    return payments.value
  }

  async function recordPayment(payment: BillPayment): Promise<number> {
    const id = await store.runCommand<number>('record_bill_payment', { payment })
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
    fetchBills: (filter?: BillFilter): Promise<void> => store.fetchItems((filter ?? {}) as Record<string, unknown>),
    fetchBill: (id: number): Promise<Bill> => store.fetchItem(id) as Promise<Bill>,
    createBill: (bill: Bill): Promise<number> => store.create<number>(bill),
    updateBill: (bill: Bill, extra?: Record<string, unknown>): Promise<unknown> => store.update(bill, extra),
    deleteBill: (id: number): Promise<void> => store.remove(id),
    getNextBillNumber: (): Promise<string> => store.runCommand<string>('get_next_bill_number', {}),
    recordPayment,
    fetchPayments,
    removePayment: (paymentId: number): Promise<unknown> => store.runCommand('delete_bill_payment', { paymentId }),
    voidBill: (id: number): Promise<unknown> => store.runCommand('void_bill', { id }),
    discountOffer: (billId: number): Promise<BillDiscountOffer | null> =>
      store.runCommand<BillDiscountOffer | null>('get_bill_discount_offer', { billId }),
    billsToPay: async (): Promise<PayableBill[]> =>
      (await store.runCommand<PayableBill[] | null>('get_bills_to_pay', { vendorId: null })) ?? [],
    vendorPayments: async (limit = 50): Promise<VendorPayment[]> =>
      (await store.runCommand<VendorPayment[] | null>('get_vendor_payments', { vendorId: null, limit })) ?? [],
    payBills: (request: PayBillsRequest): Promise<VendorPayment[]> =>
      store.runCommand<VendorPayment[]>('pay_bills', { request }),
    removeVendorPayment: (id: number): Promise<unknown> => store.runCommand('delete_vendor_payment', { id }),
    /** The next free check number of a bank account; null when there is none or it fails. */
    nextCheckNumber: async (bankAccountId: number): Promise<string | null> => {
      try {
        return (await store.runCommand<string | null>('get_next_check_number', { bankAccountId })) ?? null
      } catch {
        return null
      }
    },
    bankAccounts: async (): Promise<PayingAccount[]> =>
      ((await store.runCommand<PayingAccount[] | null>('get_bank_accounts', {})) ?? []).filter((a) => a.is_active !== false),
    /** Any list the bill form picks from, by its command; a failure gives an empty list. */
    pickList: async <T>(command: PageCommand, args: Record<string, unknown> = {}): Promise<T[]> => {
      try {
        return (await store.runCommand<T[] | null>(command, args)) ?? []
      } catch {
        return []
      }
    },
    vendor: <T>(id: number): Promise<T> => store.runCommand<T>('get_vendor', { id }),
    createVendor: (vendor: Record<string, unknown>): Promise<number> => store.runCommand<number>('create_vendor', { vendor }),
    countRecurringDue: async (today: string): Promise<number> => {
      try {
        return dueCount((await store.runCommand<RecurringBill[] | null>('list_recurring_bills', {})) ?? [], today)
      } catch {
        return 0
      }
    },
    recurringBills: async (): Promise<RecurringBill[]> =>
      (await store.runCommand<RecurringBill[] | null>('list_recurring_bills', {})) ?? [],
    createRecurringBill: (recurring: RecurringBill): Promise<RecurringBill> =>
      store.runCommand<RecurringBill>('create_recurring_bill', { recurring }),
    updateRecurringBill: (recurring: RecurringBill): Promise<RecurringBill> =>
      store.runCommand<RecurringBill>('update_recurring_bill', { recurring }),
    deleteRecurringBill: (id: number): Promise<unknown> => store.runCommand('delete_recurring_bill', { id }),
    raiseNextRecurringBill: (id: number): Promise<GeneratedRecurringBill> =>
      store.runCommand<GeneratedRecurringBill>('generate_next_recurring_bill', { id }),
    raiseDueRecurringBills: async (): Promise<GeneratedRecurringBill[]> =>
      (await store.runCommand<GeneratedRecurringBill[] | null>('generate_due_recurring_bills', {})) ?? [],
  }
})
