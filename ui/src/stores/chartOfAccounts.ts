import { defineStore } from 'pinia'
import { invokeCommand, type VersionArgument } from '@/lib/invoke'
import { createEntityStore } from './entityStore'
import type { AccountInput } from '@/generated/commands'
import type { Account, AccountRow } from '@/types/ledger'

/**
 * Every account of the chart, inactive ones included, in account-number order; and the active
 * accounts alone, which the forms of other records offer to choose from.
 */
/** An account as the chart's form sends it: the stored fields it edits, by name. */
export type AccountRecord = Partial<Record<keyof Account, unknown>>

export const useChartOfAccountsStore = defineStore('chartOfAccounts', () => {
  const store = createEntityStore<AccountRow, Account, undefined, number>({
    commands: {
      list: () => invokeCommand('get_accounts_including_inactive'),
      get: (id) => invokeCommand('get_account', { id }),
      remove: (id) => invokeCommand('delete_account', { id }),
    },
    defaultFilter: undefined,
  })

  /** The active accounts, which a form offers to choose from. */
  async function activeAccounts(): Promise<AccountRow[]> {
    return (await store.runCommand(() => invokeCommand('get_accounts'))) ?? []
  }

  return {
    ...store,
    // The chart's form sends the account as it edits it (a new one without an id); the core
    // checks each value it reads.
    create: async (account: AccountRecord): Promise<void> => {
      await store.change(() => invokeCommand('create_account', { account: account as AccountInput }))
    },
    update: async (account: AccountRecord, extra?: VersionArgument): Promise<void> => {
      await store.change(() => invokeCommand('update_account', { account: account as AccountInput, ...extra }))
    },
    activeAccounts,
  }
})
