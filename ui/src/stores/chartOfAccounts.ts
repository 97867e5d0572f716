import { defineStore } from 'pinia'
import { createEntityStore } from './entityStore'
import type { Account } from '@/views/ledger/types'

/**
 * Every account of the chart, inactive ones included, in account-number order; and the active
 * accounts alone, which the forms of other records offer to choose from.
 */
export const useChartOfAccountsStore = defineStore('chartOfAccounts', () => {
  const store = createEntityStore<Account>({
    commands: {
      list: 'get_accounts_including_inactive',
      get: 'get_account',
      create: 'create_account',
      update: 'update_account',
      remove: 'delete_account',
    },
    entityArg: 'account',
  })

  /** A form names the few fields it reads. */
  async function activeAccounts<T = Account>(): Promise<T[]> {
    return (await store.runCommand<T[] | null>('get_accounts', {})) ?? []
  }

  return { ...store, activeAccounts }
})
