/**
 * The bank accounts as the screens hold them: stored rows, each with its kind as one of its six
 * words. The core declares the kind as a plain value for now; it writes one of the six words and
 * reads any other text as "other", and so does the page.
 */
import type { JsonValue } from '@/generated/commands'
import type { BankAccountRow, BankAccountType } from '@/types/banking'
import { invokeCommand, type ArgsOf } from './invoke'
import { storedRow, storedRows } from './rows'

const accountTypes: readonly BankAccountType[] = ['checking', 'savings', 'credit_card', 'loan', 'investment', 'other']

export function bankAccountType(word: JsonValue): BankAccountType {
  return accountTypes.find((type) => type === word) ?? 'other'
}

function withKind<T extends { account_type: JsonValue }>(row: T): Omit<T, 'account_type'> & { account_type: BankAccountType } {
  return { ...row, account_type: bankAccountType(row.account_type) }
}

/** Every bank account, active or not. */
export async function bankAccountRows(): Promise<BankAccountRow[]> {
  return storedRows(await invokeCommand('get_bank_accounts')).map(withKind)
}

/** One bank account by its id. */
export async function bankAccountById(args: ArgsOf<'get_bank_account'>): Promise<BankAccountRow> {
  return withKind(storedRow(await invokeCommand('get_bank_account', args)))
}
