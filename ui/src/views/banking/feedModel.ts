/**
 * The bank feed as the page holds it: the masked connection, the server's accounts, the mappings
 * and a sync's counts, and the sentences made from them.
 */
import type { ApplyRulesResult } from './bankingModel'
import type { FeedAccount, FeedConnection, FeedMapping, FeedSyncResult } from '@/types/banking'
export type { FeedAccount, FeedConnection, FeedMapping, FeedSyncResult } from '@/types/banking'

/** Connected: active, and an address stored (the core shows only the word "configured"). */
export function feedConnected(c: Partial<FeedConnection> | null | undefined): boolean {
  return Boolean(c?.is_active) && c?.access_url === 'configured'
}

function rulesTail(r: FeedSyncResult): string {
  const n = r.rules?.categorized
  return n ? ` ${n} categorized by bank rules.` : ''
}

/** The setup page's sentence after "Sync Now". */
export function syncMessage(r: FeedSyncResult): string {
  return `Sync complete: ${r.transactions_imported} transactions imported, ${r.transactions_skipped} skipped.${rulesTail(r)}`
}

/** The bank-account list's sentence after "Sync All". */
export function syncAllMessage(r: FeedSyncResult): string {
  return `Sync complete: ${r.transactions_imported} new transactions imported across ${r.accounts_synced} accounts.${rulesTail(r)}`
}

/** The bank-account list's sentence after one account's sync. */
export function syncOneMessage(r: FeedSyncResult): string {
  return `Synced: ${r.transactions_imported} new transactions imported.${rulesTail(r)}`
}

/** What "Save Mapping" sends: the loaded mapping changed, or a new one from the feed account. */
export function mappingToSave(
  account: FeedAccount,
  bankAccountId: number,
  mappings: FeedMapping[],
): { command: 'update_simplefin_mapping' | 'create_simplefin_mapping'; mapping: FeedMapping } {
  const existing = mappings.find((m) => m.simplefin_account_id === account.id)
  if (existing) {
    return { command: 'update_simplefin_mapping', mapping: { ...existing, bank_account_id: bankAccountId, is_active: true } }
  }
  return {
    command: 'create_simplefin_mapping',
    mapping: {
      simplefin_account_id: account.id,
      bank_account_id: bankAccountId,
      simplefin_account_name: account.name,
      simplefin_org_name: account.org_name,
      simplefin_currency: account.currency,
      is_active: true,
    },
  }
}
