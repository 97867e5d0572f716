import type { Account } from './types'

/** An account row for the ledger tests: an active, ordinary cash account unless told otherwise. */
export function accountRow(fields: Partial<Account>): Account {
  return {
    id: 1,
    account_number: '1000',
    name: 'Cash',
    account_type_id: 1,
    parent_account_id: null,
    description: null,
    is_system_account: false,
    system_role: null,
    is_active: true,
    current_balance: 0,
    account_type_name: 'Cash and Bank',
    category: 'asset',
    normal_balance: 'debit',
    created_at: null,
    updated_at: null,
    row_version: 1,
    ...fields,
  }
}
