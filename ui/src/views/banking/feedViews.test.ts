import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import SimplefinSetupView from './SimplefinSetupView.vue'
import BankAccountListView from './BankAccountListView.vue'
import { syncAllMessage, syncMessage, syncOneMessage, type FeedSyncResult } from './feedModel'

setUpViewTests({ now: new Date(2024, 5, 15, 12, 0) })

const routes = [
  { path: '/banking/simplefin', component: SimplefinSetupView },
  { path: '/banking/accounts', component: BankAccountListView },
  { path: '/banking/rules', component: stand('rules') },
  { path: '/banking/accounts/new', component: stand('new') },
  { path: '/banking/accounts/:id/:what', component: stand('account') },
]

const q = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`)

const connected = { access_url: 'configured', is_active: true, last_synced_at: null, created_at: null, updated_at: null }
const notConnected = { ...connected, access_url: '', is_active: false }
const banks = [
  { id: 1, name: 'Operating', institution_name: 'First Bank', account_type: 'checking', current_balance: 10, is_active: true },
  { id: 2, name: 'Savings', institution_name: '', account_type: 'savings', current_balance: 5, is_active: true },
]
const feedAccounts = [
  { id: 'acct-1', name: 'Checking', org_name: 'First Bank', currency: 'USD', balance: 1500.25, balance_date: '2024-06-15', is_mapped: true, mapped_bank_account_id: 1, mapped_bank_account_name: 'Operating' },
  { id: 'acct-2', name: 'Euro card', org_name: null, currency: 'EUR', balance: -42.1, balance_date: '2024-06-14', is_mapped: false, mapped_bank_account_id: null, mapped_bank_account_name: null },
]
const storedMapping = {
  id: 7, simplefin_account_id: 'acct-1', bank_account_id: 1, simplefin_account_name: 'Old name', simplefin_org_name: 'First Bank',
  simplefin_currency: 'USD', is_active: false, last_synced_at: null, created_at: '2024-06-01 00:00:00', updated_at: null, bank_account_name: 'Operating',
}

function core(overrides: Record<string, Handler> = {}) {
  return answerFrom(invoke, {
    get_simplefin_connection: () => connected,
    get_simplefin_mappings: () => [storedMapping],
    get_bank_accounts: () => banks,
    get_reconciliation_summary: () => ({ total: 0, unreconciled: 0, matched: 0, reconciled: 0, excluded: 0, unreconciled_amount: 0 }),
    simplefin_get_accounts: () => feedAccounts,
    simplefin_claim_token: () => null,
    simplefin_disconnect: () => null,
    create_simplefin_mapping: () => 8,
    update_simplefin_mapping: () => null,
    delete_simplefin_mapping: () => null,
    ...overrides,
  })
}

async function agree(): Promise<void> {
  await flushPromises()
  expect(dialogQueue.length).toBe(1)
  settleCurrentDialog(true)
  await flushPromises()
}

describe('the feed sentences', () => {
  const r = (categorized?: number): FeedSyncResult => ({
    accounts_synced: 2, transactions_imported: 5, transactions_skipped: 3, errors: [],
    rules: categorized === undefined ? undefined : { categorized },
  })
  it.each([
    [undefined, 'Sync complete: 5 transactions imported, 3 skipped.'],
    [0, 'Sync complete: 5 transactions imported, 3 skipped.'],
    [4, 'Sync complete: 5 transactions imported, 3 skipped. 4 categorized by bank rules.'],
  ])('categorized %s adds its tail only when not 0', (n, text) => {
    expect(syncMessage(r(n))).toBe(text)
  })
  it('words the list page\'s results', () => {
    expect(syncAllMessage(r(1))).toBe('Sync complete: 5 new transactions imported across 2 accounts. 1 categorized by bank rules.')
    expect(syncOneMessage(r(0))).toBe('Synced: 5 new transactions imported.')
  })
})

describe('the SimpleFIN setup page', () => {
  it('refuses a blank token on the page and sends a padded one trimmed', async () => {
    let connection = notConnected
    const calls = core({
      get_simplefin_connection: () => connection,
      simplefin_claim_token: () => { connection = connected; return null },
    })
    const { wrapper } = await mountView('/banking/simplefin', routes)
    expect(q(wrapper, 'sf-status').text()).toBe('Not Connected')
    await q(wrapper, 'sf-token').setValue('   \n ')
    await q(wrapper, 'sf-connect').trigger('click')
    await flushPromises()
    expect(q(wrapper, 'sf-error').text()).toBe('Please enter a SimpleFIN setup token')
    expect(callsOf(calls, 'simplefin_claim_token')).toEqual([])

    await q(wrapper, 'sf-token').setValue('  aHR0cDovL3g=\n')
    await q(wrapper, 'sf-connect').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'simplefin_claim_token')).toEqual([{ setupToken: 'aHR0cDovL3g=' }])
    expect(q(wrapper, 'sf-message').text()).toBe('SimpleFIN connected successfully! You can now fetch your accounts.')
    expect(q(wrapper, 'sf-status').text()).toBe('Connected')
    expect(q(wrapper, 'sf-error').exists()).toBe(false)
  })

  it('shows a refused claim as the core said it', async () => {
    core({
      get_simplefin_connection: () => notConnected,
      simplefin_claim_token: () => { throw 'Received empty access URL' },
    })
    const { wrapper } = await mountView('/banking/simplefin', routes)
    await q(wrapper, 'sf-token').setValue('abcd')
    await q(wrapper, 'sf-connect').trigger('click')
    await flushPromises()
    expect(q(wrapper, 'sf-error').text()).toBe('Received empty access URL')
    expect((q(wrapper, 'sf-token').element as HTMLTextAreaElement).value).toBe('abcd')
  })

  it('lists the feed accounts in dollars with negatives in red', async () => {
    core()
    const { wrapper } = await mountView('/banking/simplefin', routes)
    expect(q(wrapper, 'sf-accounts').text()).toContain('Click "Fetch Accounts" to see your SimpleFIN accounts.')
    await q(wrapper, 'sf-fetch').trigger('click')
    await flushPromises()
    const rows = wrapper.findAll('[data-testid="sf-account"]')
    expect(rows).toHaveLength(2)
    expect(rows[0].text()).toContain('Linked to: Operating')
    expect(rows[0].find('[data-testid="sf-map"]').text()).toBe('Change Mapping')
    expect(rows[1].text()).toContain('Unknown institution · EUR')
    const balance = rows[1].find('[data-testid="sf-balance"]')
    expect(balance.text()).toBe('-$42.10')
    expect(balance.classes()).toContain('feed-negative')
    expect(rows[1].find('[data-testid="sf-map"]').text()).toBe('Map to Account')
  })

  it('creates a mapping for a new feed account and updates the stored one, made active again', async () => {
    const calls = core()
    const { wrapper } = await mountView('/banking/simplefin', routes)
    await q(wrapper, 'sf-fetch').trigger('click')
    await flushPromises()

    const rows = () => wrapper.findAll('[data-testid="sf-account"]')
    await rows()[1].find('[data-testid="sf-map"]').trigger('click')
    expect(q(wrapper, 'sf-save-mapping').attributes('disabled')).toBeDefined()
    const options = q(wrapper, 'sf-bank-account').findAll('option').map((o) => o.text())
    expect(options).toEqual(['-- Select Bank Account --', 'Operating (First Bank)', 'Savings (savings)'])
    await q(wrapper, 'sf-bank-account').setValue(2)
    await q(wrapper, 'sf-save-mapping').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'create_simplefin_mapping')).toEqual([{ mapping: {
      simplefin_account_id: 'acct-2', bank_account_id: 2, simplefin_account_name: 'Euro card',
      simplefin_org_name: null, simplefin_currency: 'EUR', is_active: true,
    } }])
    expect(q(wrapper, 'sf-message').text()).toBe('Account mapping saved.')
    expect(q(wrapper, 'sf-dialog').exists()).toBe(false)
    expect(callsOf(calls, 'simplefin_get_accounts')).toHaveLength(2)

    await rows()[0].find('[data-testid="sf-map"]').trigger('click')
    expect((q(wrapper, 'sf-bank-account').element as HTMLSelectElement).value).toBe('1')
    await q(wrapper, 'sf-bank-account').setValue(2)
    await q(wrapper, 'sf-save-mapping').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'update_simplefin_mapping')).toEqual([{ mapping: { ...storedMapping, bank_account_id: 2, is_active: true } }])
  })

  it('keeps the dialog open when a save is refused', async () => {
    core({ create_simplefin_mapping: () => { throw 'Database error: UNIQUE constraint failed' } })
    const { wrapper } = await mountView('/banking/simplefin', routes)
    await q(wrapper, 'sf-fetch').trigger('click')
    await flushPromises()
    await wrapper.findAll('[data-testid="sf-map"]')[1].trigger('click')
    await q(wrapper, 'sf-bank-account').setValue(1)
    await q(wrapper, 'sf-save-mapping').trigger('click')
    await flushPromises()
    expect(q(wrapper, 'sf-error').text()).toBe('Database error: UNIQUE constraint failed')
    expect(q(wrapper, 'sf-dialog').exists()).toBe(true)
  })

  it('syncs and shows the counts and the lines that were not stored', async () => {
    const result = { accounts_synced: 2, transactions_imported: 4, transactions_skipped: 1, errors: ['Failed to import transaction bad: the amount "12,34" is not a number'], rules: { categorized: 1, suggested: 0, failed: [] } }
    const calls = core({ simplefin_sync: () => result })
    const { wrapper } = await mountView('/banking/simplefin', routes)
    await q(wrapper, 'sf-sync').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'simplefin_sync')).toEqual([{}])
    expect(q(wrapper, 'sf-message').text()).toBe('Sync complete: 4 transactions imported, 1 skipped. 1 categorized by bank rules.')
    expect(q(wrapper, 'sf-imported').text()).toBe('4')
    expect(q(wrapper, 'sf-skipped').text()).toBe('1')
    expect(q(wrapper, 'sf-sync-errors').text()).toContain('12,34')
  })

  it('removes a mapping and disconnects only after agreement', async () => {
    let connection = connected
    const calls = core({
      get_simplefin_connection: () => connection,
      simplefin_disconnect: () => { connection = notConnected; return null },
    })
    const { wrapper } = await mountView('/banking/simplefin', routes)
    await q(wrapper, 'sf-unmap').trigger('click')
    await agree()
    expect(callsOf(calls, 'delete_simplefin_mapping')).toEqual([{ id: 7 }])
    expect(q(wrapper, 'sf-message').text()).toBe('Mapping removed.')

    await q(wrapper, 'sf-fetch').trigger('click')
    await flushPromises()
    await q(wrapper, 'sf-disconnect').trigger('click')
    await flushPromises()
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'simplefin_disconnect')).toEqual([])

    await q(wrapper, 'sf-disconnect').trigger('click')
    await agree()
    expect(callsOf(calls, 'simplefin_disconnect')).toEqual([{}])
    expect(q(wrapper, 'sf-message').text()).toBe('SimpleFIN disconnected.')
    expect(q(wrapper, 'sf-status').text()).toBe('Not Connected')
    expect(q(wrapper, 'sf-accounts').exists()).toBe(false)
  })

  it('keeps what it showed when a reload fails', async () => {
    let fail = false
    core({ get_simplefin_mappings: () => { if (fail) throw 'Database error: disk I/O error'; return [storedMapping] } })
    const { wrapper } = await mountView('/banking/simplefin', routes)
    fail = true
    await q(wrapper, 'sf-unmap').trigger('click')
    await agree()
    expect(q(wrapper, 'sf-error').text()).toBe('Database error: disk I/O error')
    expect(wrapper.findAll('[data-testid="sf-mapping"]')).toHaveLength(1)
  })
})

describe('the bank-account list and the feed', () => {
  it('links to the setup page always and offers syncing only when connected', async () => {
    core({ get_simplefin_connection: () => notConnected })
    const { wrapper } = await mountView('/banking/accounts', routes)
    expect(q(wrapper, 'bank-feed-link').attributes('href')).toBe('/banking/simplefin')
    expect(q(wrapper, 'bank-sync-all').exists()).toBe(false)
    expect(q(wrapper, 'bank-sync-one').exists()).toBe(false)
  })

  it('syncs all and one account and says what came in', async () => {
    const calls = core({
      simplefin_sync: () => ({ accounts_synced: 2, transactions_imported: 6, transactions_skipped: 0, errors: [], rules: { categorized: 2, suggested: 0, failed: [] } }),
      simplefin_sync_account: () => ({ accounts_synced: 1, transactions_imported: 3, transactions_skipped: 0, errors: [], rules: { categorized: 0, suggested: 0, failed: [] } }),
    })
    const { wrapper } = await mountView('/banking/accounts', routes)
    await q(wrapper, 'bank-sync-all').trigger('click')
    await flushPromises()
    expect(q(wrapper, 'bank-feed-message').text()).toBe('Sync complete: 6 new transactions imported across 2 accounts. 2 categorized by bank rules.')
    await wrapper.findAll('[data-testid="bank-sync-one"]')[1].trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'simplefin_sync_account')).toEqual([{ bankAccountId: 2 }])
    expect(q(wrapper, 'bank-feed-message').text()).toBe('Synced: 3 new transactions imported.')
  })

  it('shows a refused sync as the core said it', async () => {
    core({ simplefin_sync: () => { throw 'No account mappings configured. Please map your SimpleFIN accounts to local bank accounts first.' } })
    const { wrapper } = await mountView('/banking/accounts', routes)
    await q(wrapper, 'bank-sync-all').trigger('click')
    await flushPromises()
    expect(wrapper.find('[role="alert"]').text()).toBe('No account mappings configured. Please map your SimpleFIN accounts to local bank accounts first.')
  })
})
