import { invokeCommand } from '@/lib/invoke'

/**
 * The tax liability screen's way to the core: the year's liabilities, the payments recorded
 * against them, the withholdings still owed to others and the bank accounts payments come from.
 * Nothing is kept here; the screen holds what it shows.
 */
export const taxLiabilityCommands = {
  summary: <T = unknown>(year: number) => invokeCommand<T>('get_tax_liability_summary', { year }),
  payments: <T = unknown>(year: number) => invokeCommand<T>('get_tax_payments', { filter: { year } }),
  withholdingsOwed: <T = unknown>(startDate: string, endDate: string) =>
    invokeCommand<T>('get_withholdings_owed', { startDate, endDate }),
  bankAccounts: <T = unknown>() => invokeCommand<T>('get_bank_accounts'),
  createPayment: (payment: Record<string, unknown>) => invokeCommand<number>('create_tax_payment', { payment }),
  deletePayment: (id: number) => invokeCommand<unknown>('delete_tax_payment', { id }),
}
