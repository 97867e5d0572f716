import { describe, expect, it } from 'vitest'
import { isExpenseAccount, isRevenueAccount } from './accountKinds'
import {
  balanceTone,
  categorySummaries,
  displayedBalance,
  parentChoices,
  shownAccounts,
  toggledAccount,
  toggleQuestion,
} from './chartOfAccounts'
import type { Account } from './types'
import { accountRow } from './accountFixture'

let nextId = 1
const account = (fields: Partial<Account>): Account => accountRow({ id: nextId++, ...fields })

describe('displayed balance', () => {
  const revenue = account({ category: 'revenue', normal_balance: 'credit', current_balance: -900 })
  const asset = account({ current_balance: 40 })

  it('shows the fiscal year for income and expense accounts and the running balance otherwise', () => {
    const fiscal = new Map([[asset.id!, 5]])
    expect(displayedBalance(revenue, fiscal)).toBe(0)
    expect(displayedBalance(revenue, new Map([[revenue.id!, -120]]))).toBe(-120)
    expect(displayedBalance(asset, fiscal)).toBe(40)
    // Without the year's figures every account falls back on its running balance.
    expect(displayedBalance(revenue, null)).toBe(-900)
  })

  it.each([
    ['debit', 0, 'zero'],
    ['debit', 250, 'normal'],
    ['debit', -250, 'opposite'],
    ['credit', -250, 'normal'],
    ['credit', 250, 'opposite'],
    ['credit', 0, 'zero'],
  ] as const)('%s-normal account at %d is %s', (normal, balance, tone) => {
    expect(balanceTone({ normal_balance: normal }, balance)).toBe(tone)
  })
})

describe('filters and summaries', () => {
  const accounts = [
    account({ account_number: '1000', current_balance: 300 }),
    account({ account_number: '4000', category: 'revenue', normal_balance: 'credit' }),
    account({ account_number: '4100', category: 'revenue', normal_balance: 'credit', is_active: false }),
    account({ account_number: '2000', category: 'liability', normal_balance: 'credit', current_balance: -250 }),
  ]
  const fiscal = new Map([
    [accounts[1].id!, -500],
    [accounts[2].id!, -75],
  ])

  it('lists only active accounts of the chosen category while inactive ones are hidden', () => {
    const shown = shownAccounts(accounts, 'revenue', false)
    expect(shown.map((a) => a.account_number)).toEqual(['4000'])
    expect(shownAccounts(accounts, 'revenue', true)).toHaveLength(2)
    expect(shownAccounts(accounts, '', false)).toHaveLength(3)

    const summaries = categorySummaries(accounts, shown, fiscal)
    expect(summaries.map((s) => s.category)).toEqual(['asset', 'liability', 'equity', 'revenue', 'expense'])
    // The sum counts the inactive revenue account; the count says how many rows are listed.
    expect(summaries.find((s) => s.category === 'revenue')).toEqual({ category: 'revenue', sum: -575, shown: 1 })
    expect(summaries.find((s) => s.category === 'asset')).toEqual({ category: 'asset', sum: 300, shown: 0 })
    expect(summaries.find((s) => s.category === 'liability')?.sum).toBe(-250)
  })

  it('offers active parents other than the account itself', () => {
    const ids = parentChoices(accounts, accounts[0].id).map((a) => a.account_number)
    expect(ids).toEqual(['4000', '2000'])
  })
})

describe('activating and hiding', () => {
  it('asks with the verb that fits the account', () => {
    expect(toggleQuestion(account({ account_number: '6100', name: 'Postage' }))).toBe(
      'Deactivate 6100 - Postage?\n\nIt will stop appearing when you pick an account, but its history and balance stay exactly as they are. You can turn it back on any time.',
    )
    expect(toggleQuestion(account({ account_number: '1200', name: 'Inventory', is_system_account: true }))).toMatch(
      /^Hide 1200 - Inventory\?\n\nIt will stop appearing when you pick an account\. Its history/,
    )
  })

  it('sends the stored account with only its state flipped', () => {
    const a = account({ description: null, parent_account_id: 4, is_system_account: true })
    expect(toggledAccount(a)).toEqual({
      id: a.id,
      account_number: '1000',
      name: 'Cash',
      account_type_id: 1,
      parent_account_id: 4,
      description: '',
      is_system_account: true,
      is_active: false,
    })
  })
})

describe('account kinds', () => {
  it.each([
    [{ category: 'revenue', account_type_id: 1 }, true, false],
    [{ category: 'expense', account_type_id: 12 }, false, true],
    [{ category: null, account_type_id: 13 }, true, false],
    [{ account_type_id: 16 }, false, true],
    [{ category: null, account_type_id: 5 }, false, false],
  ])('%o', (record, revenue, expense) => {
    expect(isRevenueAccount(record)).toBe(revenue)
    expect(isExpenseAccount(record)).toBe(expense)
  })
})
