/** What the opening-balances page offers and how it keeps the amounts typed on it. */
import type { Account, BankAccount, OpeningBalances } from './types'

/** The last day of the year before the one holding `today` ("YYYY-MM-DD"). */
export function defaultStartDate(today: string): string {
  return `${Number(today.slice(0, 4)) - 1}-12-31`
}

/** Bank and card accounts that are not switched off. */
export function keptBankAccounts(list: readonly BankAccount[]): BankAccount[] {
  return list.filter((b) => b.is_active !== false)
}

export function bankLedgerIds(banks: readonly BankAccount[]): Set<number> {
  return new Set(banks.map((b) => b.ledger_account_id))
}

// These take their opening amounts as documents, or are the other side of every opening amount.
const NOT_OFFERED_ROLES = new Set([
  'accounts_receivable',
  'accounts_payable',
  'undeposited_funds',
  'opening_balance_equity',
])

/** The accounts step 5 offers. */
export function offeredAccounts(accounts: readonly Account[], bankIds: ReadonlySet<number>): Account[] {
  return accounts.filter(
    (a) =>
      a.is_active !== false &&
      a.id !== null &&
      !bankIds.has(a.id) &&
      !(a.system_role && NOT_OFFERED_ROLES.has(a.system_role)),
  )
}

/** Step 5's rows: every listed opening balance that step 2 does not show. */
export function otherBalances(listing: OpeningBalances | null, bankIds: ReadonlySet<number>) {
  return (listing?.accounts ?? []).filter((a) => !bankIds.has(a.account_id))
}

/** Where Opening Balance Equity may be moved: the equity accounts other than itself. */
export function equityChoices(accounts: readonly Account[], equityAccountId: number | undefined): Account[] {
  return accounts.filter((a) => a.category === 'equity' && a.id !== equityAccountId)
}

/** The listing's amounts win; what was typed for an account the listing does not hold stays. */
export function mergeAmounts(
  typed: ReadonlyMap<number, number | ''>,
  listing: OpeningBalances,
): Map<number, number | ''> {
  const merged = new Map(typed)
  for (const a of listing.accounts) merged.set(a.account_id, a.amount)
  return merged
}
