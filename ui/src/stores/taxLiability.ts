import { asSent, commandCaller, invokeCommand } from '@/lib/invoke'
import type { TaxPaymentInput } from '@/generated/commands'

/**
 * The tax liability screen's way to the core: the year's liabilities, the payments recorded
 * against them, the withholdings still owed to others and the bank accounts payments come from.
 * Nothing is kept here; the screen holds what it shows.
 */
export const taxLiabilityCommands = {
  summary: (year: number) => invokeCommand('get_tax_liability_summary', { year }),
  payments: (year: number) => invokeCommand('get_tax_payments', { filter: { year } }),
  withholdingsOwed: (startDate: string, endDate: string) =>
    invokeCommand('get_withholdings_owed', { startDate, endDate }),
  bankAccounts: commandCaller('get_bank_accounts'),
  createPayment: (payment: Record<string, unknown>) => invokeCommand('create_tax_payment', { payment: asSent<TaxPaymentInput>(payment) }),
  deletePayment: (id: number) => invokeCommand('delete_tax_payment', { id }),
}

