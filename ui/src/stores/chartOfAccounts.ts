import { defineStore } from 'pinia'
import { createEntityStore } from './entityStore'
import type { Account } from '@/views/ledger/types'

/** Every account of the chart, inactive ones included, in account-number order. */
export const useChartOfAccountsStore = defineStore('chartOfAccounts', () =>
  createEntityStore<Account>({
    commands: {
      list: 'get_accounts_including_inactive',
      get: 'get_account',
      create: 'create_account',
      update: 'update_account',
      remove: 'delete_account',
    },
    entityArg: 'account',
  }),
)
