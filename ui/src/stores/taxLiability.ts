import { invokeCommand, type ArgsOf } from '@/lib/invoke'
import { bankAccountRows } from '@/lib/bankAccounts'
import { storedRows } from '@/lib/rows'

/** A tax payment as the dialog records it. */
export type TaxPaymentSent = ArgsOf<'create_tax_payment'>['payment']

/**
 * The tax liability screen's way to the core: the year's liabilities, the payments recorded
 * against them, the withholdings still owed to others and the bank accounts payments come from.
 * Nothing is kept here; the screen holds what it shows.
 */
export const taxLiabilityCommands = {
  summary: (year: number) => invokeCommand('get_tax_liability_summary', { year }),
  payments: async (year: number) => storedRows(await invokeCommand('get_tax_payments', { filter: { year } })),
  withholdingsOwed: (startDate: string, endDate: string) =>
    invokeCommand('get_withholdings_owed', { startDate, endDate }),
  bankAccounts: bankAccountRows,
  createPayment: (payment: TaxPaymentSent) => invokeCommand('create_tax_payment', { payment }),
  deletePayment: (id: number) => invokeCommand('delete_tax_payment', { id }),
}

