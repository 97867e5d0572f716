import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import BankAccountFormView from './BankAccountFormView.vue'
import ImportTransactionsView from './ImportTransactionsView.vue'
import BankAccountTransactionsView from './BankAccountTransactionsView.vue'
import { heldAnswer } from '@/testing/heldAnswer'


setUpViewTests({ now: new Date(2025, 4, 20, 10, 0) })

const ledger = [
  { id: 1, account_number: '1000', name: 'Checking', category: 'asset' },
  { id: 2, account_number: '2100', name: 'Visa', category: 'liability' },
]

const routes = [
  { path: '/banking/accounts', component: stand('list') },
  { path: '/banking/accounts/new', component: BankAccountFormView },
  { path: '/banking/accounts/:id/import', component: ImportTransactionsView },
  { path: '/banking/accounts/:id/reconcile', component: stand('feed') },
  { path: '/banking/accounts/:id/transactions', component: stand('lines') },
]

const q = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`)

function core(overrides: Record<string, Handler> = {}) {
  return answerFrom(invoke, {
    get_accounts: () => ledger,
    create_bank_account: ({ account }) => ({ ...(account as object), id: 9 }),
    set_opening_balance: () => null,
    ...overrides,
  })
}

describe('the bank account form', () => {
  it.each([
    [0.004, []],
    [-0.004, []],
    [250.5, [{ accountId: 1, date: '2024-12-31', amount: 250.5 }]],
  ])('a new account with a balance of %f posts %j as opening balance', async (balance, opening) => {
    const calls = core()
    const { wrapper, router } = await mountView('/banking/accounts/new', routes)
    await q(wrapper, 'ba-name').setValue('Operating')
    await q(wrapper, 'ba-ledger').setValue(1)
    await q(wrapper, 'ba-balance').setValue(balance)
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'create_bank_account')).toHaveLength(1)
    expect(callsOf(calls, 'set_opening_balance')).toEqual(opening)
    expect(router.currentRoute.value.path).toBe('/banking/accounts')
  })

  it('offers liabilities for a card, clears that choice for checking, and sends nothing without a ledger account', async () => {
    const calls = core()
    const { wrapper } = await mountView('/banking/accounts/new', routes)
    await q(wrapper, 'ba-type').setValue('credit_card')
    const options = () => q(wrapper, 'ba-ledger').findAll('option').map((o) => o.text())
    expect(options()).toEqual(['Choose a ledger account', '2100 - Visa'])
    expect(wrapper.find('label[for="ba-balance"]').text()).toBe('Amount owed')
    await q(wrapper, 'ba-ledger').setValue(2)
    await q(wrapper, 'ba-type').setValue('checking')
    await flushPromises()
    expect((q(wrapper, 'ba-ledger').element as HTMLSelectElement).value).toBe('0')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(q(wrapper, 'ba-error').text()).toBe('Please select a ledger account')
    expect(callsOf(calls, 'create_bank_account')).toEqual([])
  })
})

describe('the statement import', () => {
  const parsed = {
    account_id: null, account_type: null, institution_name: null, start_date: '2025-04-01', end_date: '2025-04-30',
    transactions: [
      { transaction_id: 'a', date: '2025-04-02', description: 'COFFEE 12', amount: -4.5, transaction_type: null, check_number: null, memo: null },
      { transaction_id: 'b', date: '2025-04-03', description: 'DEPOSIT', amount: 100, transaction_type: null, check_number: null, memo: null },
    ],
    unread_rows: [] as { row: number; reason: string }[],
    columns_problem: null as string | null,
  }

  async function upload(wrapper: VueWrapper, name: string) {
    const input = q(wrapper, 'import-file')
    Object.defineProperty(input.element, 'files', { value: [new File(['OFXHEADER:100'], name)], configurable: true })
    await input.trigger('change')
    await flushPromises()
  }

  it('refuses a file that is not a statement before reading it', async () => {
    const calls = core({ parse_bank_file: () => parsed })
    const { wrapper } = await mountView('/banking/accounts/3/import', routes)
    await upload(wrapper, 'statement.pdf')
    expect(q(wrapper, 'import-error').text()).toBe('Please upload an OFX, QFX, or CSV file')
    expect(callsOf(calls, 'parse_bank_file')).toEqual([])
  })

  it('says the file is being read while the core reads it', async () => {
    let answer: (value: unknown) => void = () => {}
    core({ parse_bank_file: () => new Promise((resolve) => (answer = resolve)) })
    const { wrapper } = await mountView('/banking/accounts/3/import', routes)
    await upload(wrapper, 'April.csv')
    expect(q(wrapper, 'import-progress').text()).toBe('Reading April.csv…')
    expect(q(wrapper, 'import-progress').attributes('role')).toBe('status')
    answer(parsed)
    await flushPromises()
    expect(q(wrapper, 'import-progress').exists()).toBe(false)
    expect(q(wrapper, 'import-found').text()).toBe('2 transactions found')
  })

  it('imports only the selected lines, and nothing when none is selected', async () => {
    const calls = core({
      parse_bank_file: () => parsed,
      import_bank_transactions: () => ({
        total_transactions: 1, imported: 1, duplicates_skipped: 0, errors: [], batch_id: 'x',
        rules: { categorized: 0, suggested: 0, failed: [] },
      }),
    })
    const { wrapper } = await mountView('/banking/accounts/3/import', routes)
    await upload(wrapper, 'April.OFX')
    expect(callsOf(calls, 'parse_bank_file')).toEqual([{ content: 'OFXHEADER:100', filename: 'April.OFX' }])
    expect(q(wrapper, 'import-selected').text()).toBe('2 selected · net $95.50')
    await wrapper.findAll('button').find((b) => b.text() === 'Deselect All')!.trigger('click')
    await q(wrapper, 'import-go').trigger('click')
    await flushPromises()
    expect(q(wrapper, 'import-error').text()).toBe('Please select at least one transaction to import')
    expect(callsOf(calls, 'import_bank_transactions')).toEqual([])
    await wrapper.findAll('[data-testid="import-line"] input')[1]!.setValue(true)
    await q(wrapper, 'import-go').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'import_bank_transactions')).toEqual([{ bankAccountId: 3, transactions: [parsed.transactions[1]] }])
    expect(q(wrapper, 'import-imported').text()).toBe('Successfully imported: 1')
  })

  it('lists each row it could not read with its reason', async () => {
    const unread_rows = Array.from({ length: 52 }, (_, i) => ({ row: i + 2, reason: `reason ${i + 2}` }))
    unread_rows[0] = { row: 2, reason: '“2026-13-45” is not a date (dates are read as MM/DD/YYYY or YYYY-MM-DD)' }
    core({ parse_bank_file: () => ({ ...parsed, unread_rows }) })
    const { wrapper } = await mountView('/banking/accounts/3/import', routes)
    await upload(wrapper, 'april.csv')
    expect(q(wrapper, 'import-unread').text()).toContain('52 rows of the file could not be read and will not be imported')
    const rows = wrapper.findAll('[data-testid="import-unread-row"]')
    expect(rows).toHaveLength(50)
    expect(rows[0]!.text()).toBe('Row 2: “2026-13-45” is not a date (dates are read as MM/DD/YYYY or YYYY-MM-DD)')
    expect(q(wrapper, 'import-unread').text()).toContain('…and 2 more')
    // The lines that were read are still offered.
    expect(wrapper.findAll('[data-testid="import-line"]')).toHaveLength(2)
    expect(wrapper.find('[data-testid="import-columns"]').exists()).toBe(false)
  })

  it('says which columns it looked for when the file has none of them', async () => {
    const problem = 'This file’s heading row has no date column. Velquorn reads … The heading row reads: Amount, Description.'
    core({ parse_bank_file: () => ({ ...parsed, transactions: [], columns_problem: problem }) })
    const { wrapper } = await mountView('/banking/accounts/3/import', routes)
    await upload(wrapper, 'april.csv')
    expect(q(wrapper, 'import-columns').text()).toBe(problem)
    expect(wrapper.find('[data-testid="import-unread"]').exists()).toBe(false)
  })
})

describe("a bank account's transactions", () => {
  const line = (id: number, description: string) => ({
    id, transaction_date: '2025-05-01', description, reconciliation_status: 'unmatched', amount: -12.5,
  })

  it('keeps only the answer to the latest filter shown, however late an earlier one comes', async () => {
    const late = heldAnswer()
    core({
      get_bank_account: () => ({ id: 1, name: 'Operating' }),
      get_bank_transactions: (args) => {
        const search = (args.filter as { search?: string }).search
        if (search === 'fuel') return late.hold([line(1, 'Fuel'), line(2, 'Fuel again')])
        return search === 'rent' ? [line(3, 'Rent')] : []
      },
      get_bank_transaction_totals: (args) => {
        const search = (args.filter as { search?: string }).search
        return { line_count: search === 'fuel' ? 2 : search === 'rent' ? 1 : 0, money_in: 0, money_out: 12.5 }
      },
    })
    const routes = [{ path: '/banking/accounts/:id/transactions', component: BankAccountTransactionsView }]
    const { wrapper } = await mountView('/banking/accounts/1/transactions', routes)
    const search = wrapper.get('#bt-search')
    await search.setValue('fuel')
    await wrapper.find('form').trigger('submit')
    await search.setValue('rent')
    await wrapper.find('form').trigger('submit')
    await late.releaseLast()
    expect(wrapper.findAll('[data-testid="bt-row"]').map((r) => r.findAll('td')[1].text())).toEqual(['Rent'])
    expect(q(wrapper, 'bt-count').text()).toBe('1')
  })
})
