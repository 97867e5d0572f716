import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import OpeningBalancesView from './OpeningBalancesView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { useTerminology } from '@/composables/useTerminology'
import type { Account, OpeningBalances } from './types'
import { accountRow } from './accountFixture'
import { q } from '@/testing/byTestid'


const account = (id: number, number: string, name: string, fields: Partial<Account> = {}): Account =>
  accountRow({ id, account_number: number, name, account_type_name: null, ...fields })

const accounts = [
  account(1, '1010', 'Checking'),
  account(2, '1100', 'Accounts Receivable', { system_role: 'accounts_receivable' }),
  account(3, '1500', 'Equipment'),
  account(4, '2000', 'Accounts Payable', { system_role: 'accounts_payable', category: 'liability' }),
  account(5, '2700', 'Bank loan', { category: 'liability', normal_balance: 'credit' }),
  account(6, '3000', 'Owner Capital', { category: 'equity', normal_balance: 'credit' }),
  account(7, '3900', 'Opening Balance Equity', { system_role: 'opening_balance_equity', category: 'equity' }),
  account(8, '1700', 'Old vehicle', { is_active: false }),
  account(9, '1050', 'Undeposited Funds', { system_role: 'undeposited_funds' }),
]

function emptyListing(): OpeningBalances {
  return { as_of: null, accounts: [], invoices: [], bills: [], equity_balance: 0, equity_account_id: 7 }
}

function core(listing: OpeningBalances, overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_accounts: () => accounts.filter((a) => a.is_active),
    get_bank_accounts: () => [
      { id: 11, name: 'Main checking', account_type: 'checking', ledger_account_id: 1, is_active: true },
      { id: 12, name: 'Old card', account_type: 'credit_card', ledger_account_id: 99, is_active: false },
    ],
    get_opening_balances: () => structuredClone(listing),
    get_customers: () => [{ id: 3, display_name: 'Acme Supply' }],
    get_vendors: () => [{ id: 4, company_name: 'Harbor Paper' }],
    set_opening_balance: ({ accountId, date, amount }) => {
      listing.accounts = listing.accounts.filter((a) => a.account_id !== accountId)
      if (amount !== 0) {
        const a = accounts.find((x) => x.id === accountId)!
        listing.accounts.push({
          account_id: a.id!,
          account_number: a.account_number,
          name: a.name,
          category: a.category!,
          amount: amount as number,
          date: date as string,
          journal_entry_id: 50,
        })
        listing.as_of = date as string
        listing.equity_balance += amount as number
      }
      return null
    },
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/settings/opening-balances', [
    { path: '/settings/opening-balances', component: OpeningBalancesView },
  ])
  return view.wrapper
}


setUpViewTests({ now: new Date(2025, 2, 10) })

describe('the opening balances page', () => {
  it('starts a new company on the last day of last year with nothing to move', async () => {
    core(emptyListing())
    const w = await open()
    expect((w.find('[data-testid="ob-start-date"]').element as HTMLInputElement).value).toBe('12/31/2024')
    expect(q(w, 'ob-bank-row')).toHaveLength(1)
    expect(q(w, 'ob-bank-row')[0].text()).toContain('Balance')
    expect(q(w, 'ob-equity')[0].text()).toBe('$0.00')
    expect(q(w, 'ob-equity-target')).toHaveLength(0)
    expect(q(w, 'ob-error')).toHaveLength(0)
  })

  it('offers neither bank ledger accounts, documents-only accounts, equity itself nor inactive accounts in step 5', async () => {
    core(emptyListing())
    const w = await open()
    const offered = w.findAll('[data-testid="ob-other-account"] option').map((o) => o.text())
    expect(offered).toEqual(['Choose…', '1500 - Equipment', '2700 - Bank loan', '3000 - Owner Capital'])
  })

  it('saves a bank balance at the start date, and an empty field as 0', async () => {
    const listing = emptyListing()
    const calls = core(listing)
    const w = await open()
    const row = q(w, 'ob-bank-row')[0]
    await row.find('input').setValue('1520.75')
    await row.find('button').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'set_opening_balance')).toEqual([{ accountId: 1, date: '2024-12-31', amount: 1520.75 }])
    expect(q(w, 'ob-bank-row')[0].text()).toContain('Saved')
    // The bank's balance stays in step 2.
    expect(q(w, 'ob-other-row')).toHaveLength(0)

    await q(w, 'ob-bank-row')[0].find('input').setValue('')
    await q(w, 'ob-bank-row')[0].find('button').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'set_opening_balance')[1]).toEqual({ accountId: 1, date: '2024-12-31', amount: 0 })
  })

  it('adds another balance, then moves the equity after asking', async () => {
    const listing = emptyListing()
    const calls = core(listing, { close_opening_balance_equity: () => null })
    const w = await open()
    expect(q(w, 'ob-other-add')[0].attributes('disabled')).toBeDefined()
    await w.find('[data-testid="ob-other-account"]').setValue('3')
    await w.find('[data-testid="ob-other-amount"]').setValue('8000')
    await w.find('form.ob-add').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'set_opening_balance')).toEqual([{ accountId: 3, date: '2024-12-31', amount: 8000 }])
    expect(q(w, 'ob-other-row').map((r) => r.find('.ob-name').text())).toEqual(['1500 - Equipment'])
    expect(q(w, 'ob-other-row')[0].text()).toContain('Saved')
    expect((w.find('[data-testid="ob-other-account"]').element as HTMLSelectElement).selectedIndex).toBe(0)
    expect(q(w, 'ob-equity')[0].text()).toBe('$8,000.00')

    expect(w.findAll('[data-testid="ob-equity-target"] option').map((o) => o.text())).toEqual([
      'Choose…',
      '3000 - Owner Capital',
    ])
    await w.find('[data-testid="ob-equity-target"]').setValue('6')
    await q(w, 'ob-move')[0].trigger('click')
    await flushPromises()
    expect(dialogQueue[0].message).toBe(
      'Move $8,000.00 out of Opening Balance Equity? Do this once everything above is entered and agrees.',
    )
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'close_opening_balance_equity')).toEqual([])
    await q(w, 'ob-move')[0].trigger('click')
    await flushPromises()
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'close_opening_balance_equity')).toEqual([{ toAccountId: 6, date: '2024-12-31' }])
  })

  it.each([
    ['a company file without banking', 'Command get_bank_accounts not found', false],
    ['a failing bank list', 'Database error: no such column: ledger_account_id', true],
  ])('with %s, step 2 offers to add a bank account', async (_, failure, shown) => {
    core(emptyListing(), {
      get_bank_accounts: () => {
        throw failure
      },
    })
    const w = await open()
    expect(w.text()).toContain('No bank accounts yet. Add one, then come back.')
    expect(q(w, 'ob-error').map((e) => e.text())).toEqual(shown ? [failure] : [])
    expect(q(w, 'ob-finish')).toHaveLength(1)
  })

  it('shows a refusal in the error line', async () => {
    core(emptyListing(), {
      set_opening_balance: () => {
        throw 'Validation error: Opening balance date must be a valid date in YYYY-MM-DD format'
      },
    })
    const w = await open()
    await q(w, 'ob-bank-row')[0].find('button').trigger('click')
    await flushPromises()
    expect(q(w, 'ob-error')[0].text()).toBe(
      'Validation error: Opening balance date must be a valid date in YYYY-MM-DD format',
    )
    expect(q(w, 'ob-bank-row')[0].text()).not.toContain('Saved')
  })

  it.each([
    ['llc', 'Customer'],
    ['nonprofit', 'Donor'],
  ])('names the party of an opening invoice in the company\'s words (%s: %s)', async (entityType, word) => {
    core(emptyListing(), { get_company_settings: () => ({ entity_type: entityType }) })
    await useTerminology().refresh()
    const w = await open()
    expect(w.find('label[for="ob-invoice-customer"]').text()).toBe(word)
  })
})
