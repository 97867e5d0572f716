import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import ChartOfAccountsView from './ChartOfAccountsView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import type { Account } from './types'
import { accountRow } from './accountFixture'
import { q } from '@/testing/byTestid'

const account = (id: number, fields: Partial<Account>): Account =>
  accountRow({ id, account_number: String(id), name: `Account ${id}`, ...fields })

const types = [
  { id: 1, name: 'Cash and Bank', category: 'asset', normal_balance: 'debit' },
  { id: 12, name: 'Sales Revenue', category: 'revenue', normal_balance: 'credit' },
]

function core(accounts: Account[], overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_accounts_including_inactive: () => accounts.map((a) => ({ ...a })),
    get_account_types: () => types,
    get_fiscal_year_balances: () => ({ fiscal_year_start: '2024-01-01', as_of_date: '2024-06-15', balances: [] }),
    update_account: ({ account: sent }) => {
      const a = sent as Account
      const stored = accounts.find((x) => x.id === a.id)!
      Object.assign(stored, { is_active: a.is_active, name: a.name })
      return stored
    },
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/ledger/accounts', [
    { path: '/ledger/accounts', component: ChartOfAccountsView },
    { path: '/reports/general-ledger', component: stand('gl') },
  ])
  return view.wrapper
}

const rowOf = (w: VueWrapper, number: string) =>
  q(w, 'coa-row').find((r) => r.find('[data-testid="coa-number"]').text() === number)!

async function answerDialog(answer: boolean) {
  await flushPromises()
  settleCurrentDialog(answer)
  await flushPromises()
}

setUpViewTests()

describe('the chart of accounts', () => {
  it('shows credit balances with (Cr), in red only against the normal side, and this year for income', async () => {
    core(
      [
        account(1000, { current_balance: -250 }),
        account(2000, { category: 'liability', normal_balance: 'credit', current_balance: -250 }),
        account(4000, { category: 'revenue', normal_balance: 'credit', current_balance: -900 }),
        account(4100, { category: 'revenue', normal_balance: 'credit', current_balance: -60 }),
      ],
      {
        get_fiscal_year_balances: () => ({
          fiscal_year_start: '2024-01-01',
          as_of_date: '2024-06-15',
          balances: [{ account_id: 4100, balance: -40 }],
        }),
      },
    )
    const w = await open()
    const balance = (n: string) => rowOf(w, n).find('[data-testid="coa-balance"]')
    expect(balance('1000').text()).toBe('$250.00 (Cr)')
    expect(balance('1000').classes()).toContain('coa-balance--opposite')
    expect(balance('2000').text()).toBe('$250.00 (Cr)')
    expect(balance('2000').classes()).toContain('coa-balance--normal')
    // No line this fiscal year: 0, in grey, whatever the running balance says.
    expect(balance('4000').text()).toBe('$0.00')
    expect(balance('4000').classes()).toContain('coa-balance--zero')
    expect(balance('4100').text()).toBe('$40.00 (Cr)')
    expect(q(w, 'coa-balance-head')[0].attributes('title')).toBe(
      'Income and expense accounts: this fiscal year, from January 1, 2024',
    )
    const liabilities = q(w, 'coa-summary-liability')[0]
    expect(liabilities.find('.coa-summary-sum').text()).toBe('$250.00')
    expect(liabilities.find('.coa-summary-sum').classes()).toContain('record-negative')
    expect(q(w, 'coa-summary-revenue')[0].text()).toContain('2 shown · this fiscal year')
  })

  it('falls back on the running balances when the year cannot be read', async () => {
    core([account(4000, { category: 'revenue', normal_balance: 'credit', current_balance: -900 })], {
      get_fiscal_year_balances: () => {
        throw 'Database error: no such table'
      },
    })
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = await open()
    expect(rowOf(w, '4000').find('[data-testid="coa-balance"]').text()).toBe('$900.00 (Cr)')
    expect(q(w, 'coa-summary-revenue')[0].text()).not.toContain('this fiscal year')
    errors.mockRestore()
  })

  it('filters by category and hides inactive accounts until asked', async () => {
    core([
      account(1000, {}),
      account(4000, { category: 'revenue' }),
      account(4100, { category: 'revenue', is_active: false }),
    ])
    const w = await open()
    expect(w.find('.coa-inactive').text()).toContain('(1)')
    await q(w, 'coa-filter-revenue')[0].trigger('click')
    expect(q(w, 'coa-row').map((r) => r.find('[data-testid="coa-number"]').text())).toEqual(['4000'])
    await w.find('[data-testid="coa-show-inactive"]').setValue(true)
    expect(q(w, 'coa-row')).toHaveLength(2)
    expect(rowOf(w, '4100').text()).toContain('Inactive')
    await q(w, 'coa-filter-all')[0].trigger('click')
    expect(q(w, 'coa-row')).toHaveLength(3)
  })

  it('asks before deactivating, not before activating', async () => {
    const accounts = [account(6100, { name: 'Postage' })]
    const calls = core(accounts)
    const w = await open()
    await rowOf(w, '6100').find('[data-testid="coa-toggle"]').trigger('click')
    await flushPromises()
    expect(dialogQueue[0].message).toMatch(/^Deactivate 6100 - Postage\?\n\n/)
    await answerDialog(false)
    expect(callsOf(calls, 'update_account')).toEqual([])

    await rowOf(w, '6100').find('[data-testid="coa-toggle"]').trigger('click')
    await answerDialog(true)
    expect(callsOf(calls, 'update_account')).toEqual([
      {
        account: {
          id: 6100,
          account_number: '6100',
          name: 'Postage',
          account_type_id: 1,
          parent_account_id: null,
          description: '',
          is_system_account: false,
          is_active: false,
        },
        // The version read comes back with the change, so one made meanwhile elsewhere is refused.
        expectedRowVersion: 1,
      },
    ])
    // Inactive now, and hidden until "Show inactive accounts" is ticked.
    await w.find('[data-testid="coa-show-inactive"]').setValue(true)
    expect(rowOf(w, '6100').find('[data-testid="coa-toggle"]').text()).toBe('Activate')
    await rowOf(w, '6100').find('[data-testid="coa-toggle"]').trigger('click')
    await flushPromises()
    expect(dialogQueue).toHaveLength(0)
    expect(callsOf(calls, 'update_account')).toHaveLength(2)
  })

  it('shows a refused delete as the core words it', async () => {
    const refusal = 'Validation error: Cannot delete an account that has been used in transactions. Deactivate it instead.'
    const calls = core([account(6100, { name: 'Postage' })], {
      delete_account: () => {
        throw refusal
      },
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = await open()
    await rowOf(w, '6100').find('[data-testid="coa-delete"]').trigger('click')
    await flushPromises()
    expect(dialogQueue[0].message).toBe("Delete 6100 - Postage?\n\nThis can't be undone.")
    await answerDialog(true)
    expect(callsOf(calls, 'delete_account')).toEqual([{ id: 6100 }])
    expect(dialogQueue.map((d) => d.message)).toEqual([refusal])
    expect(q(w, 'coa-row')).toHaveLength(1)
  })

  it('edits a built-in account without its type or parent, and offers Hide instead of Delete', async () => {
    const calls = core([
      account(1200, { name: 'Inventory', is_system_account: true, system_role: 'inventory', parent_account_id: 5 }),
      account(1000, {}),
    ])
    const w = await open()
    const row = rowOf(w, '1200')
    expect(row.find('[data-testid="coa-delete"]').exists()).toBe(false)
    expect(row.find('[data-testid="coa-toggle"]').text()).toBe('Hide')
    expect(row.text()).toContain('(System)')
    await row.find('[data-testid="coa-edit"]').trigger('click')
    const dialog = q(w, 'account-dialog')[0]
    expect(dialog.find('h2').text()).toBe('Edit Account')
    expect(dialog.text()).toContain('This is a built-in account that Velquorn posts to automatically.')
    expect(dialog.find('[data-testid="account-type"]').attributes('disabled')).toBeDefined()
    expect(dialog.find('[data-testid="account-parent"]').exists()).toBe(false)
    await dialog.find('[data-testid="account-name"]').setValue('Stock on hand')
    await dialog.find('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'update_account')[0].account).toMatchObject({
      id: 1200,
      name: 'Stock on hand',
      account_type_id: 1,
      parent_account_id: 5,
      is_system_account: true,
      is_active: true,
    })
    expect(q(w, 'account-dialog')).toHaveLength(0)
  })

  it('adds an account without an id, never offering itself or inactive accounts as parent', async () => {
    const accounts = [account(1000, {}), account(1010, { is_active: false })]
    const calls = core(accounts, {
      create_account: ({ account: sent }) => {
        const a = { ...account(7000, {}), ...(sent as Partial<Account>), id: 7000 }
        accounts.push(a)
        return a
      },
    })
    const w = await open()
    await q(w, 'coa-add')[0].trigger('click')
    const dialog = q(w, 'account-dialog')[0]
    expect(dialog.findAll('[data-testid="account-parent"] option').map((o) => o.text())).toEqual([
      'None',
      '1000 - Account 1000',
    ])
    await dialog.find('[data-testid="account-number"]').setValue('4300')
    await dialog.find('[data-testid="account-name"]').setValue('Consulting')
    await dialog.find('[data-testid="account-type"]').setValue('12')
    await dialog.find('form').trigger('submit')
    await flushPromises()
    const sent = callsOf(calls, 'create_account')[0].account as Record<string, unknown>
    expect(sent).not.toHaveProperty('id')
    expect(sent).toMatchObject({ account_number: '4300', name: 'Consulting', account_type_id: 12, is_system_account: false })
    expect(q(w, 'coa-row')).toHaveLength(2)
    expect(q(w, 'account-dialog')).toHaveLength(0)

    await rowOf(w, '1000').find('[data-testid="coa-edit"]').trigger('click')
    const options = q(w, 'account-dialog')[0].findAll('[data-testid="account-parent"] option').map((o) => o.text())
    expect(options).not.toContain('1000 - Account 1000')
  })

  it('keeps the dialog and the input when the save is refused', async () => {
    core([account(1000, {})], {
      create_account: () => {
        throw 'Database error: UNIQUE constraint failed: accounts.account_number'
      },
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = await open()
    await q(w, 'coa-add')[0].trigger('click')
    const dialog = q(w, 'account-dialog')[0]
    await dialog.find('[data-testid="account-number"]').setValue('1000')
    await dialog.find('[data-testid="account-name"]').setValue('Petty cash')
    await dialog.find('[data-testid="account-type"]').setValue('1')
    await dialog.find('form').trigger('submit')
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual(['Database error: UNIQUE constraint failed: accounts.account_number'])
    expect((q(w, 'account-name')[0].element as HTMLInputElement).value).toBe('Petty cash')
  })
})
