/** The chart of accounts screen's rules: what is shown, which balance, and in which colour. */
import type { Account, Category } from './types'

export const CATEGORIES: readonly Category[] = ['asset', 'liability', 'equity', 'revenue', 'expense']

export const CATEGORY_FILTERS: readonly { label: string; value: Category | '' }[] = [
  { label: 'All', value: '' },
  { label: 'Assets', value: 'asset' },
  { label: 'Liabilities', value: 'liability' },
  { label: 'Equity', value: 'equity' },
  { label: 'Revenue', value: 'revenue' },
  { label: 'Expenses', value: 'expense' },
]

/** Account id → this fiscal year's balance, or null when the balances could not be read. */
export type FiscalBalances = Map<number, number> | null

function isIncomeOrExpense(account: Account): boolean {
  return account.category === 'revenue' || account.category === 'expense'
}

/**
 * Income and expense accounts show this fiscal year's figure; everything else, and every account
 * when the year's figures are missing, shows its running balance. Debit minus credit either way.
 */
export function displayedBalance(account: Account, fiscal: FiscalBalances): number {
  if (fiscal && isIncomeOrExpense(account) && account.id !== null && account.id !== undefined) {
    return fiscal.get(account.id) ?? 0
  }
  return account.current_balance
}

export function shownAccounts(accounts: readonly Account[], category: string, showInactive: boolean): Account[] {
  return accounts.filter((a) => (showInactive || a.is_active) && (!category || a.category === category))
}

export interface CategorySummary {
  category: Category
  /** Over every account of the category, hidden or not. */
  sum: number
  /** Rows of the category in the table as filtered. */
  shown: number
}

export function categorySummaries(
  accounts: readonly Account[],
  shown: readonly Account[],
  fiscal: FiscalBalances,
): CategorySummary[] {
  return CATEGORIES.map((category) => ({
    category,
    sum: accounts.filter((a) => a.category === category).reduce((s, a) => s + displayedBalance(a, fiscal), 0),
    shown: shown.filter((a) => a.category === category).length,
  }))
}

export type BalanceTone = 'zero' | 'normal' | 'opposite'

/** Red ('opposite') marks a balance on the side opposite to the account's normal balance. */
export function balanceTone(account: Pick<Account, 'normal_balance'>, balance: number): BalanceTone {
  if (balance === 0) return 'zero'
  if (account.normal_balance === 'debit') return balance >= 0 ? 'normal' : 'opposite'
  return balance <= 0 ? 'normal' : 'opposite'
}

/** The parent choices: active accounts other than the one being edited. */
export function parentChoices(accounts: readonly Account[], editingId: number | null): Account[] {
  return accounts.filter((a) => a.is_active && a.id !== editingId)
}

export function toggleQuestion(account: Account): string {
  const builtIn = account.is_system_account
  const verb = builtIn ? 'Hide' : 'Deactivate'
  const note = builtIn
    ? 'It will stop appearing when you pick an account. Its history and balance stay exactly as they are. If something does need it later — an invoice, a bill, a pay run — it will reappear on its own rather than fail.'
    : 'It will stop appearing when you pick an account, but its history and balance stay exactly as they are. You can turn it back on any time.'
  return `${verb} ${account.account_number} - ${account.name}?\n\n${note}`
}

export function deleteQuestion(account: Account): string {
  return `Delete ${account.account_number} - ${account.name}?\n\nThis can't be undone.`
}

/** An account as the account form edits it. */
export interface AccountForm {
  id: number | null
  account_number: string
  name: string
  account_type_id: number | ''
  parent_account_id: number | null
  description: string
  is_active: boolean
}

/** The form for an account: blank for a new one, else the account's fields as stored. */
export function accountForm(account: Account | null): AccountForm {
  if (!account) {
    return { id: null, account_number: '', name: '', account_type_id: '', parent_account_id: null, description: '', is_active: true }
  }
  return {
    id: account.id,
    account_number: account.account_number,
    name: account.name,
    account_type_id: account.account_type_id,
    parent_account_id: account.parent_account_id ?? null,
    description: account.description ?? '',
    is_active: account.is_active,
  }
}

/** The record that flips an account's active state and keeps everything else as stored. */
export function toggledAccount(account: Account): Record<string, unknown> {
  return { ...accountForm(account), is_system_account: account.is_system_account, is_active: !account.is_active }
}
