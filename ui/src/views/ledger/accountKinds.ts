/**
 * Account predicates for the account pickers of other screens. A record without a category
 * falls back on the seeded account type ids: 12–13 are revenue, 14–16 expense.
 */
interface AccountLike {
  category?: string | null
  account_type_id?: number | null
}

export function isRevenueAccount(account: AccountLike): boolean {
  if (account.category) return account.category === 'revenue'
  return account.account_type_id === 12 || account.account_type_id === 13
}

export function isExpenseAccount(account: AccountLike): boolean {
  if (account.category) return account.category === 'expense'
  const t = account.account_type_id
  return t === 14 || t === 15 || t === 16
}
