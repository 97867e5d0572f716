import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory } from 'vue-router'
import { createAppRouter } from '@/router'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import BankRegisterView from './BankRegisterView.vue'
import ReconciliationReportView from './ReconciliationReportView.vue'
import RegisterCheckView from './RegisterCheckView.vue'
import RegisterShortcutView from './RegisterShortcutView.vue'
import StatementReconciliationView from './StatementReconciliationView.vue'
import type { RegisterLine, RegisterWindow } from './registerModel'
import { windowFromWorksheet, type StoredWorksheet, type WorksheetSort, type WorksheetSortDir } from './reconcileModel'
import { keysRest, typeOnFakeClock } from '@/testing/typing'


setUpViewTests({ now: new Date(2025, 3, 10, 9, 0) })

const routes = [
  { path: '/banking/register', component: RegisterShortcutView },
  { path: '/banking/accounts/:id/register', component: BankRegisterView },
  { path: '/banking/accounts/:id/checks/:entryId?', component: RegisterCheckView },
  { path: '/banking/accounts/:id/statement-reconciliation', component: StatementReconciliationView },
  { path: '/banking/reconciliations/:reconciliationId/report', component: ReconciliationReportView },
  { path: '/banking/accounts', component: stand('accounts') },
  { path: '/banking/accounts/new', component: stand('new account') },
  { path: '/:rest(.*)', component: stand('elsewhere') },
]
const q = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`)
const all = (w: VueWrapper, id: string) => w.findAll(`[data-testid="${id}"]`)

const checking = { id: 3, name: 'Operating', account_type: 'checking', ledger_account_id: 10, current_balance: 900, is_active: true, institution_name: 'First Bank' }
const card = { ...checking, id: 4, name: 'Visa', account_type: 'credit_card', ledger_account_id: 20 }
const chart = [
  { id: 10, account_number: '1000', name: 'Checking', category: 'asset' },
  { id: 30, account_number: '6000', name: 'Supplies', category: 'expense' },
  { id: 40, account_number: '4000', name: 'Sales', category: 'revenue' },
]
const vendors = [{ id: 8, company_name: 'Harbor Supply', address_line1: '1 Dock St', city: 'Portland', state: 'ME', postal_code: '04101', is_active: true }]

function core(overrides: Record<string, Handler> = {}) {
  return answerFrom(invoke, {
    get_bank_account: ({ id }) => (id === 4 ? card : checking),
    get_bank_accounts: () => [checking],
    get_accounts: () => chart,
    get_vendors: () => vendors,
    get_customers: () => [],
    get_classes: () => [],
    get_locations: () => [],
    get_register_payees: () => ['Harbor Supply'],
    get_bank_register: windowOf([]),
    get_next_check_number: () => '1001',
    get_company_settings: () => ({ company_name: 'Maple Books', city: 'Bangor', state: 'ME' }),
    get_last_register_entry_for_payee: () => null,
    ...overrides,
  })
}

function regLine(i: number, over: Partial<RegisterLine> = {}): RegisterLine {
  return {
    journal_entry_id: i, entry_number: `BR-${i}`, date: `2025-03-${String((i % 28) + 1).padStart(2, '0')}`, description: '',
    reference: String(1000 + i), payment: 10 + i, deposit: 0, balance: 5000 - i, category: 'Supplies', source_type: 'bank_register',
    vendor_id: null, vendor_name: null, customer_id: null, customer_name: null, source_id: 3, voided: false, payee: `Payee ${i}`,
    memo: null, entry_type: 'check', to_print: false, cleared: false, document_kind: 'register', document_id: i, ...over,
  }
}

/**
 * The core's answer to a window over these lines (newest first): the asked stretch, with totals
 * of them all; the core's filters and order are its own (tested there), so none apply here.
 * Without a window, the whole list, as the core answers it.
 */
function windowOf(lines: RegisterLine[] | (() => RegisterLine[]), extra: Partial<RegisterWindow> = {}): Handler {
  return (args) => {
    const all = typeof lines === 'function' ? lines() : lines
    if (!args.window) return all
    const w = args.window as { offset?: number; limit?: number }
    const offset = w.offset ?? 0
    const live = all.filter((l) => !l.voided)
    return {
      total: all.length,
      matched: all.length,
      offset,
      payments: live.reduce((s, l) => s + l.payment, 0),
      deposits: live.reduce((s, l) => s + l.deposit, 0),
      opening_balance: null,
      lines: all.slice(offset, offset + (w.limit ?? 100)),
      checks_to_print: [],
      ...extra,
    } satisfies RegisterWindow
  }
}

const windowsAsked = (calls: Parameters<typeof callsOf>[0]) =>
  callsOf(calls, 'get_bank_register').map((a) => a.window as Record<string, unknown>)

describe('the bank register', () => {
  it('draws only the rows in view, fetches the windows it scrolls to, and hides the Balance column once sorted by anything but date', async () => {
    const lines = Array.from({ length: 1000 }, (_, i) => regLine(1000 - i))
    const calls = core({ get_bank_register: windowOf(lines) })
    const { wrapper } = await mountView('/banking/accounts/3/register', routes)
    expect(windowsAsked(calls)).toEqual([{ offset: 0, limit: 100, sort: 'date', direction: 'desc', show: 'all' }])
    const drawn = all(wrapper, 'reg-row')
    expect(drawn.length).toBeGreaterThan(10)
    expect(drawn.length).toBeLessThan(60)
    expect(drawn[0]!.find('[data-testid="reg-num"]').text()).toBe('2000')
    expect(q(wrapper, 'reg-count').text()).toBe('1000 entries · payments $510,500.00 · deposits $0.00')

    const box = q(wrapper, 'reg-table-box').element as HTMLElement
    Object.defineProperty(box, 'scrollTop', { configurable: true, writable: true, value: 40 * 640 })
    await q(wrapper, 'reg-table-box').trigger('scroll')
    await flushPromises()
    expect(windowsAsked(calls).map((w) => w.offset)).toEqual([0, 600])
    const nums = all(wrapper, 'reg-num').map((n) => Number(n.text()))
    expect(nums).toContain(1000 + 1000 - 640)
    expect(nums).not.toContain(2000)
    expect(q(wrapper, 'reg-balance-head').exists()).toBe(true)

    await wrapper.find('th[aria-sort] button[title="Sort by payee"]').trigger('click')
    await flushPromises()
    expect(windowsAsked(calls).at(-1)).toEqual({ offset: 0, limit: 100, sort: 'payee', direction: 'asc', show: 'all' })
    expect(q(wrapper, 'reg-balance-head').exists()).toBe(false)
    expect(all(wrapper, 'reg-balance')).toHaveLength(0)
    expect(q(wrapper, 'reg-count').text()).toContain('sorted by payee, so the running balance is hidden')
    expect(localStorage.getItem('register:last-account')).toBe('3')
  }, 60_000)

  it('asks the core for the search, the dates and the Show choice, shows its count, and Clear asks for everything again', async () => {
    const calls = core({
      get_bank_register: (args) => {
        const w = args.window as Record<string, unknown>
        const both = [
          regLine(2, { payee: 'Harbor Supply', payment: 80 }),
          regLine(1, { entry_type: 'deposit', payee: 'Acme', payment: 0, deposit: 500, reference: null }),
        ]
        const shown = w.show === 'deposits' ? both.slice(1) : both
        return { ...(windowOf(shown)(args) as RegisterWindow), total: 2 }
      },
    })
    const { wrapper } = await mountView('/banking/accounts/3/register', routes)
    await q(wrapper, 'reg-show').setValue('deposits')
    await flushPromises()
    expect(windowsAsked(calls).at(-1)).toMatchObject({ offset: 0, show: 'deposits' })
    expect(all(wrapper, 'reg-row').map((r) => r.find('[data-testid="reg-payee-cell"]').text())).toEqual(['Acme'])
    expect(q(wrapper, 'reg-count').text()).toBe('1 of 2 entries · payments $0.00 · deposits $500.00')
    await q(wrapper, 'reg-clear').trigger('click')
    await q(wrapper, 'reg-search').setValue(' 80.00 ')
    await q(wrapper, 'reg-from').setValue('2025-03-01')
    await q(wrapper, 'reg-from').trigger('blur')
    await flushPromises()
    expect(windowsAsked(calls).at(-1)).toEqual({
      offset: 0, limit: 100, sort: 'date', direction: 'desc', show: 'all', search: '80.00', from: '2025-03-01',
    })
    await q(wrapper, 'reg-clear').trigger('click')
    await flushPromises()
    expect(windowsAsked(calls).at(-1)).toEqual({ offset: 0, limit: 100, sort: 'date', direction: 'desc', show: 'all' })
    expect(all(wrapper, 'reg-row')).toHaveLength(2)
  })

  it('voids a register check through the dialog and loads the lines again', async () => {
    let voided = false
    const calls = core({
      get_bank_register: windowOf(() => [regLine(5, { reference: '1005', payment: 42.5, payee: 'Ann', date: '2025-03-02', voided })]),
      void_check: () => {
        voided = true
        return 77
      },
    })
    const { wrapper } = await mountView('/banking/accounts/3/register', routes)
    await q(wrapper, 'reg-void').trigger('click')
    await flushPromises()
    const dialog = () => wrapper.findComponent({ name: 'VoidCheckDialog' })
    expect(document.body.querySelector('[data-testid="void-text"]')?.textContent).toContain('Check #1005 for $42.50 to Ann is cancelled')
    const button = document.body.querySelector<HTMLButtonElement>('[data-testid="void-check-date"]')!
    button.click()
    await flushPromises()
    document.body.querySelector<HTMLInputElement>('[data-testid="void-reason"]')!.value = '  lost in the mail '
    document.body.querySelector<HTMLInputElement>('[data-testid="void-reason"]')!.dispatchEvent(new Event('input'))
    document.body.querySelector<HTMLButtonElement>('[data-testid="void-go"]')!.click()
    await flushPromises()
    expect(callsOf(calls, 'void_check')).toEqual([
      { request: { kind: 'register', id: 5, void_date: '2025-03-02', memo: 'lost in the mail' } },
    ])
    expect(dialog().exists()).toBe(false)
    expect(callsOf(calls, 'get_bank_register')).toHaveLength(2)
    expect(q(wrapper, 'reg-void-badge').exists()).toBe(true)
    expect(q(wrapper, 'reg-void').exists()).toBe(false)
  })

  it('exports every line of the screen\'s order and filters, asked of the core a window at a time, to a file named after the account', async () => {
    const calls = core({
      get_bank_register: windowOf([regLine(2, { payee: 'Harbor, Inc', payment: 80, balance: 920 })]),
      save_file_parented: () => '/home/me/reg.csv',
      write_text_file: () => null,
    })
    const { wrapper } = await mountView('/banking/accounts/3/register', routes)
    await q(wrapper, 'reg-show').setValue('payments')
    await flushPromises()
    await q(wrapper, 'reg-export-csv').trigger('click')
    await flushPromises()
    expect(windowsAsked(calls).at(-1)).toEqual({ offset: 0, limit: 1000, sort: 'date', direction: 'desc', show: 'payments' })
    expect(callsOf(calls, 'save_file_parented')[0]).toMatchObject({ defaultFilename: 'Operating-register.csv' })
    expect(callsOf(calls, 'write_text_file')).toEqual([
      {
        path: '/home/me/reg.csv',
        content:
          'Operating — Register\n\nDate,Num,Payee,Memo,Category,Payment,Deposit,Cleared,Balance\n' +
          '2025-03-03,1002,"Harbor, Inc",,Supplies,80.00,,,920.00\n',
      },
    ])
  })

  it('exports a register longer than one window whole, each line once', async () => {
    const lines = Array.from({ length: 2345 }, (_, i) => regLine(i + 1, { payment: 1, balance: 5000 - i }))
    const calls = core({
      get_bank_register: windowOf(lines),
      save_file_parented: () => '/home/me/reg.csv',
      write_text_file: () => null,
    })
    const { wrapper } = await mountView('/banking/accounts/3/register', routes)
    const before = windowsAsked(calls).length
    await q(wrapper, 'reg-export-csv').trigger('click')
    await flushPromises()
    expect(windowsAsked(calls).slice(before).map((w) => [w.offset, w.limit])).toEqual([[0, 1000], [1000, 1000], [2000, 1000]])
    const written = (callsOf(calls, 'write_text_file')[0].content as string).trim().split('\n')
    expect(written).toHaveLength(3 + lines.length)
    expect(written.at(-1)).toContain(',2656.00')
  })

  it('links a vendor typed in another case and fills the category from its last withdrawal, never from a deposit', async () => {
    const last = (entry_type: string) => ({
      journal_entry_id: 9, voided: false, reconciled: false, printed_at: null, category_account_name: 'Supplies', split_account_names: [], transfer_account_name: null,
      entry: { bank_account_id: 3, entry_type, date: '2025-03-01', amount: 61.25, category_account_id: 30, transfer_to_bank_account_id: null, payee: 'Harbor Supply', vendor_id: 8, customer_id: null, memo: 'paper', reference: null, class_id: null, location_id: null, splits: [], payee_address: null, to_print: false },
    })
    let kind = 'withdrawal'
    const calls = core({ get_last_register_entry_for_payee: () => last(kind), create_bank_register_entry: () => 12 })
    const { wrapper } = await mountView('/banking/accounts/3/register', routes)
    await q(wrapper, 'reg-type-withdrawal').trigger('click')
    await q(wrapper, 'reg-payee').setValue('harbor supply')
    await q(wrapper, 'reg-payee').trigger('blur')
    await flushPromises()
    expect(callsOf(calls, 'get_last_register_entry_for_payee')).toEqual([{ payee: 'harbor supply', vendorId: 8 }])
    expect((q(wrapper, 'reg-party').element as HTMLSelectElement).value).toBe('v:8')
    expect((q(wrapper, 'reg-category').element as HTMLSelectElement).value).toBe('30')
    expect(q(wrapper, 'reg-filled').text()).toBe("Filled in from the last entry to harbor supply — change anything that's different.")
    await q(wrapper, 'reg-record').trigger('submit')
    await wrapper.find('[data-testid="reg-form"]').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'create_bank_register_entry')[0]).toMatchObject({
      entry: { entry_type: 'withdrawal', amount: 61.25, category_account_id: 30, vendor_id: 8, payee: 'harbor supply', memo: 'paper', payee_address: '1 Dock St\nPortland, ME 04101', splits: [], to_print: false },
    })

    kind = 'check'
    await q(wrapper, 'reg-type-deposit').trigger('click')
    await q(wrapper, 'reg-payee').setValue('Harbor Supply')
    await q(wrapper, 'reg-payee').trigger('blur')
    await flushPromises()
    expect((q(wrapper, 'reg-category').element as HTMLSelectElement).selectedIndex).toBe(0)
  })

  it('asks for the payees when the payee field is first taken up, and again only after an entry is recorded', async () => {
    const calls = core({ get_register_payees: () => ['Dana'], create_bank_register_entry: () => 12 })
    const { wrapper } = await mountView('/banking/accounts/3/register', routes)
    expect(callsOf(calls, 'get_register_payees')).toHaveLength(0)
    const suggested = () => wrapper.findAll('#reg-payees option').map((o) => o.attributes('value'))
    expect(suggested()).toEqual(['Harbor Supply'])

    await q(wrapper, 'reg-payee').trigger('focus')
    await q(wrapper, 'reg-payee').trigger('blur')
    await q(wrapper, 'reg-payee').trigger('focus')
    await flushPromises()
    expect(callsOf(calls, 'get_register_payees')).toHaveLength(1)
    expect(suggested()).toEqual(['Dana', 'Harbor Supply'])

    await q(wrapper, 'reg-type-withdrawal').trigger('click')
    await q(wrapper, 'reg-payee').setValue('Eve')
    await q(wrapper, 'reg-amount').setValue(12)
    await q(wrapper, 'reg-category').setValue('30')
    await wrapper.find('[data-testid="reg-form"]').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'create_bank_register_entry')).toHaveLength(1)
    expect(callsOf(calls, 'get_register_payees')).toHaveLength(1)
    await q(wrapper, 'reg-payee').trigger('focus')
    await flushPromises()
    expect(callsOf(calls, 'get_register_payees')).toHaveLength(2)
  })

  it('will not record a split of one line, even carrying the whole amount', async () => {
    core()
    const { wrapper } = await mountView('/banking/accounts/3/register', routes)
    await q(wrapper, 'reg-type-check').trigger('click')
    await q(wrapper, 'reg-amount').setValue(100)
    await q(wrapper, 'reg-category').setValue('30')
    expect(q(wrapper, 'reg-record').attributes('disabled')).toBeUndefined()
    await q(wrapper, 'reg-split').trigger('click')
    const lines = all(wrapper, 'reg-split-line')
    expect(lines).toHaveLength(2)
    expect(q(wrapper, 'reg-split-left').text()).toBe('Adds up')
    expect(q(wrapper, 'reg-record').attributes('disabled')).toBeDefined()
    await lines[1]!.find('select').setValue('30')
    await lines[1]!.find('input[inputmode="decimal"]').setValue(25)
    expect(q(wrapper, 'reg-split-left').text()).toBe('$25.00 too much')
    await lines[0]!.find('input[inputmode="decimal"]').setValue(75)
    expect(q(wrapper, 'reg-record').attributes('disabled')).toBeUndefined()
    expect((q(wrapper, 'reg-reference').element as HTMLInputElement).value).toBe('1001')
  })
})

describe('the register shortcut', () => {
  beforeEach(() => localStorage.clear())

  it('takes the Reconcile menu item\'s own words from the route table, and they do not land on the page as attributes', async () => {
    core({ get_bank_accounts: () => [checking, card] })
    const router = createAppRouter(createMemoryHistory())
    await router.push('/banking/reconcile')
    const wrapper = mount({ template: '<router-view />' }, { global: { plugins: [router] } })
    await flushPromises()
    expect(wrapper.find('h1').text()).toBe('Reconcile')
    expect(wrapper.text()).toContain('Choose the account to reconcile to its bank statement.')
    expect(wrapper.find('a[href="/banking/accounts/4/statement-reconciliation"]').text()).toBe('Reconcile →')
    expect(wrapper.find('[data-testid="register-shortcut"]').attributes('title')).toBeUndefined()
    wrapper.unmount()
  })

  it('goes straight to the only account', async () => {
    core()
    const { router } = await mountView('/banking/register', routes)
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/banking/accounts/3/register')
  })

  it('lists the accounts when it cannot tell which', async () => {
    core({ get_bank_accounts: () => [checking, { ...card, current_balance: -40 }] })
    const { wrapper, router } = await mountView('/banking/register', routes)
    expect(router.currentRoute.value.path).toBe('/banking/register')
    const rows = all(wrapper, 'shortcut-account')
    expect(rows.map((a) => [a.find('strong').text(), a.find('a').attributes('href'), a.find('a').text()])).toEqual([
      ['Operating', '/banking/accounts/3/register', 'Open register →'],
      ['Visa', '/banking/accounts/4/register', 'Open register →'],
    ])
    expect(rows[1]!.find('.record-negative').text()).toBe('-$40.00')
  })
})

describe('the check writer', () => {
  it('writes the amount in words on the face and sends one line as the category', async () => {
    const calls = core({ create_bank_register_entry: () => 21, get_bank_register_entry: () => ({
      journal_entry_id: 21, voided: false, reconciled: false, printed_at: null, category_account_name: 'Supplies', split_account_names: [], transfer_account_name: null,
      entry: { bank_account_id: 3, entry_type: 'check', date: '2025-04-10', amount: 1234.56, category_account_id: 30, transfer_to_bank_account_id: null, payee: 'Harbor Supply', vendor_id: 8, customer_id: null, memo: null, reference: '1001', class_id: null, location_id: null, splits: [], payee_address: '1 Dock St\nPortland, ME 04101', to_print: false },
    }) })
    const { wrapper, router } = await mountView('/banking/accounts/3/checks', routes)
    expect(q(wrapper, 'chk-title').text()).toBe('Write a check')
    expect(q(wrapper, 'chk-position').text()).toBe('New')
    expect((q(wrapper, 'chk-number').element as HTMLInputElement).value).toBe('1001')
    await q(wrapper, 'chk-party').setValue('v:8')
    expect((q(wrapper, 'chk-payee').element as HTMLInputElement).value).toBe('Harbor Supply')
    expect((q(wrapper, 'chk-address').element as HTMLTextAreaElement).value).toBe('1 Dock St\nPortland, ME 04101')
    await q(wrapper, 'chk-amount').setValue(1234.56)
    expect(q(wrapper, 'chk-words').text()).toBe('One Thousand Two Hundred Thirty-Four and 56/100 Dollars')
    expect((q(wrapper, 'chk-line-amount-0').element as HTMLInputElement).value).toBe('1234.56')
    expect(q(wrapper, 'chk-save').attributes('disabled')).toBeDefined()
    await q(wrapper, 'chk-account-0').setValue('30')
    await q(wrapper, 'chk-face').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'create_bank_register_entry')).toEqual([
      { entry: { bank_account_id: 3, entry_type: 'check', date: '2025-04-10', amount: 1234.56, category_account_id: 30, transfer_to_bank_account_id: null, payee: 'Harbor Supply', vendor_id: 8, customer_id: null, memo: null, reference: '1001', class_id: null, location_id: null, splits: [], payee_address: '1 Dock St\nPortland, ME 04101', to_print: false } },
    ])
    expect(router.currentRoute.value.path).toBe('/banking/accounts/3/checks/21')
    expect(q(wrapper, 'chk-title').text()).toBe('Check #1001')
    expect(q(wrapper, 'chk-notice').text()).toBe('Saved.')
  })

  it('asks for the payees when the payee field is first taken up, and again only after a check is saved', async () => {
    const saved = {
      journal_entry_id: 21, voided: false, reconciled: false, printed_at: null, category_account_name: 'Supplies', split_account_names: [], transfer_account_name: null,
      entry: { bank_account_id: 3, entry_type: 'check', date: '2025-04-10', amount: 12, category_account_id: 30, transfer_to_bank_account_id: null, payee: 'Eve', vendor_id: null, customer_id: null, memo: null, reference: '1001', class_id: null, location_id: null, splits: [], payee_address: null, to_print: false },
    }
    const calls = core({ get_register_payees: () => ['Dana'], create_bank_register_entry: () => 21, get_bank_register_entry: () => saved })
    const { wrapper, router } = await mountView('/banking/accounts/3/checks', routes)
    expect(callsOf(calls, 'get_register_payees')).toHaveLength(0)
    const suggested = () => wrapper.findAll('#chk-payees option').map((o) => o.attributes('value'))
    expect(suggested()).toEqual(['Harbor Supply'])

    await q(wrapper, 'chk-payee').trigger('focus')
    await q(wrapper, 'chk-payee').trigger('blur')
    await q(wrapper, 'chk-payee').trigger('focus')
    await flushPromises()
    expect(callsOf(calls, 'get_register_payees')).toHaveLength(1)
    expect(suggested()).toEqual(['Dana', 'Harbor Supply'])

    await q(wrapper, 'chk-payee').setValue('Eve')
    await q(wrapper, 'chk-amount').setValue(12)
    await q(wrapper, 'chk-account-0').setValue('30')
    await q(wrapper, 'chk-face').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'create_bank_register_entry')).toHaveLength(1)
    expect(router.currentRoute.value.path).toBe('/banking/accounts/3/checks/21')
    expect(callsOf(calls, 'get_register_payees')).toHaveLength(1)
    await q(wrapper, 'chk-payee').trigger('focus')
    await flushPromises()
    expect(callsOf(calls, 'get_register_payees')).toHaveLength(2)
  })

  it('places the check among thousands written by asking only the windows around it, and steps to its neighbours', async () => {
    // 3,000 written checks, ten a day, oldest first; the core's filter, dates and order applied here.
    const written = Array.from({ length: 3000 }, (_, i) =>
      regLine(i + 1, { date: `2024-${String(Math.floor(i / 300) + 1).padStart(2, '0')}-${String(Math.floor((i % 300) / 10) + 1).padStart(2, '0')}` }),
    )
    const detailOf = (id: number) => ({
      journal_entry_id: id, voided: false, reconciled: false, printed_at: null, category_account_name: 'Supplies', split_account_names: [], transfer_account_name: null,
      entry: { bank_account_id: 3, entry_type: 'check', date: written[id - 1]!.date, amount: 10 + id, category_account_id: 30, transfer_to_bank_account_id: null, payee: `Payee ${id}`, vendor_id: null, customer_id: null, memo: null, reference: String(1000 + id), class_id: null, location_id: null, splits: [], payee_address: null, to_print: false },
    })
    const calls = core({
      get_bank_register_entry: ({ journalEntryId }) => detailOf(journalEntryId as number),
      get_bank_register: (args) => {
        const w = args.window as { offset: number; limit: number; direction: string; show: string; from?: string; to?: string }
        expect(w.show).toBe('written')
        const kept = written.filter((l) => (!w.from || l.date >= w.from) && (!w.to || l.date <= w.to))
        if (w.direction === 'desc') kept.reverse()
        return { ...(windowOf(kept)({ window: w }) as RegisterWindow), total: 9000 }
      },
    })
    const { wrapper, router } = await mountView('/banking/accounts/3/checks/1234', routes)
    expect(q(wrapper, 'chk-position').text()).toBe('1234 of 3000')
    const asked = windowsAsked(calls)
    expect(asked.length).toBeLessThanOrEqual(4)
    expect(asked.every((w) => (w.limit as number) <= 25)).toBe(true)

    await q(wrapper, 'chk-next').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/banking/accounts/3/checks/1235')
    expect(q(wrapper, 'chk-position').text()).toBe('1235 of 3000')
    await q(wrapper, 'chk-previous').trigger('click')
    await flushPromises()
    await q(wrapper, 'chk-previous').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/banking/accounts/3/checks/1233')
    expect(q(wrapper, 'chk-position').text()).toBe('1233 of 3000')
    // The last of a day steps into the next day; the last of all offers a new check.
    await router.push('/banking/accounts/3/checks/1240')
    await flushPromises()
    await q(wrapper, 'chk-next').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/banking/accounts/3/checks/1241')
    await router.push('/banking/accounts/3/checks/3000')
    await flushPromises()
    expect(q(wrapper, 'chk-position').text()).toBe('3000 of 3000')
    expect(q(wrapper, 'chk-new').exists()).toBe(true)
    expect(windowsAsked(calls).every((w) => (w.limit as number) <= 25)).toBe(true)
    expect(windowsAsked(calls).length).toBeLessThanOrEqual(4 * 6)
  })

  it('keeps a voided check read-only', async () => {
    core({ get_bank_register_entry: () => ({
      journal_entry_id: 21, voided: true, reconciled: false, printed_at: null, category_account_name: 'Supplies', split_account_names: [], transfer_account_name: null,
      entry: { bank_account_id: 3, entry_type: 'check', date: '2025-04-01', amount: 5, category_account_id: 30, transfer_to_bank_account_id: null, payee: 'Ann', vendor_id: null, customer_id: null, memo: null, reference: '1001', class_id: null, location_id: null, splits: [], payee_address: null, to_print: false },
    }) })
    const { wrapper } = await mountView('/banking/accounts/3/checks/21', routes)
    expect(q(wrapper, 'chk-voided').text()).toBe("Void. This check was voided; it stays on record with its number.")
    expect(q(wrapper, 'chk-save').attributes('disabled')).toBeDefined()
    expect(q(wrapper, 'chk-void').exists()).toBe(false)
  })

  it('voids the check on the screen through the void dialog, then shows it read again as void', async () => {
    let voided = false
    const calls = core({
      get_bank_register_entry: () => ({
        journal_entry_id: 21, voided, reconciled: false, printed_at: '2025-04-02', category_account_name: 'Supplies', split_account_names: [], transfer_account_name: null,
        entry: { bank_account_id: 3, entry_type: 'check', date: '2025-04-01', amount: 5, category_account_id: 30, transfer_to_bank_account_id: null, payee: 'Ann', vendor_id: null, customer_id: null, memo: null, reference: '1001', class_id: null, location_id: null, splits: [], payee_address: null, to_print: false },
      }),
      void_check: () => {
        voided = true
        return 77
      },
    })
    const { wrapper } = await mountView('/banking/accounts/3/checks/21', routes)
    await q(wrapper, 'chk-void').trigger('click')
    await flushPromises()
    expect(document.body.querySelector('[data-testid="void-text"]')?.textContent).toContain('Check #1001 for $5.00 to Ann is cancelled')
    document.body.querySelector<HTMLButtonElement>('[data-testid="void-check-date"]')!.click()
    await flushPromises()
    document.body.querySelector<HTMLButtonElement>('[data-testid="void-go"]')!.click()
    await flushPromises()
    expect(callsOf(calls, 'void_check')).toEqual([{ request: { kind: 'register', id: 21, void_date: '2025-04-01', memo: null } }])
    expect(wrapper.findComponent({ name: 'VoidCheckDialog' }).exists()).toBe(false)
    expect(callsOf(calls, 'get_bank_register_entry')).toHaveLength(2)
    expect(q(wrapper, 'chk-voided').exists()).toBe(true)
  })
})

function worksheet(over: Partial<StoredWorksheet> = {}, cleared = false): StoredWorksheet {
  return {
    reconciliation: { id: 6, bank_account_id: 3, statement_date: '2025-03-31', statement_ending_balance: 1174.75, beginning_balance: 1000, owed_orientation: false, status: 'draft', notes: null, finalized_at: null, created_at: null, updated_at: null },
    lines: [
      { journal_entry_line_id: 51, journal_entry_id: 1, entry_date: '2025-03-03', entry_number: 'JE-1', description: 'Deposit', amount: 250, source_type: 'invoice', source_id: 4, cleared: true },
      { journal_entry_line_id: 52, journal_entry_id: 2, entry_date: '2025-03-04', entry_number: 'BR-2', description: null, amount: -75.25, source_type: 'bank_register', source_id: 3, cleared },
    ],
    cleared_deposits: 250, cleared_payments: cleared ? 75.25 : 0, cleared_balance: cleared ? 1174.75 : 1250,
    difference: cleared ? 0 : -75.25, book_balance: 1174.75, ...over,
  }
}

/**
 * The core's answer for a worksheet: a window of it with its foot when asked for one (the core's
 * own order and search are tested there; the page's cut of a whole one is used here), else whole.
 */
function sheetOf(sheet: () => StoredWorksheet): Handler {
  return (args) => {
    if (!args.window) return sheet()
    const w = args.window as { offset: number; limit: number; sort: WorksheetSort; direction: WorksheetSortDir; search?: string }
    return windowFromWorksheet(sheet(), w.sort, w.direction, w.search ?? '', w.offset, w.limit)
  }
}

describe('the statement reconciliation', () => {
  it('refuses to start without the date and the balance, then starts and opens the worksheet', async () => {
    let list: unknown[] = []
    const calls = core({
      get_bank_reconciliations: () => list,
      start_bank_reconciliation: () => {
        list = [worksheet().reconciliation]
        return list[0]
      },
      get_reconciliation_worksheet: sheetOf(() => worksheet()),
    })
    const { wrapper } = await mountView('/banking/accounts/3/statement-reconciliation', routes)
    await q(wrapper, 'rec-start').trigger('click')
    expect(wrapper.find('label[for="rec-balance"]').text()).toBe('Statement ending balance')
    await q(wrapper, 'rec-date').setValue('2025-03-31')
    await q(wrapper, 'rec-date').trigger('blur')
    await q(wrapper, 'rec-start-form').trigger('submit')
    await flushPromises()
    expect(q(wrapper, 'rec-start-error').text()).toBe('Enter the statement date and ending balance.')
    expect(callsOf(calls, 'start_bank_reconciliation')).toEqual([])
    await q(wrapper, 'rec-balance').setValue('1174.75')
    await q(wrapper, 'rec-start-form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'start_bank_reconciliation')).toEqual([{ bankAccountId: 3, statementDate: '2025-03-31', statementEndingBalance: 1174.75 }])
    expect(all(wrapper, 'rec-row')).toHaveLength(2)
    expect(q(wrapper, 'rec-finalize').attributes('disabled')).toBeDefined()
    expect(q(wrapper, 'rec-finalize').attributes('title')).toBe('The difference must be $0.00 to finalize')
  })

  it('asks for the amount owed on a card', async () => {
    core({ get_bank_reconciliations: () => [] })
    const { wrapper } = await mountView('/banking/accounts/4/statement-reconciliation', routes)
    await q(wrapper, 'rec-start').trigger('click')
    expect(wrapper.find('label[for="rec-balance"]').text()).toBe('Statement balance owed')
  })

  it('redraws the line and the foot a tick answers, finalizes at zero and opens the report', async () => {
    const calls = core({
      get_bank_reconciliations: () => [worksheet().reconciliation],
      get_reconciliation_worksheet: sheetOf(() => worksheet()),
      set_reconciliation_line_cleared: () => {
        const { reconciliation: _, lines, ...foot } = worksheet({}, true)
        return { line: lines[1], cleared_count: 2, ...foot }
      },
      finalize_bank_reconciliation: () => ({ ...worksheet().reconciliation, status: 'finalized' }),
    })
    const { wrapper, router } = await mountView('/banking/accounts/3/statement-reconciliation', routes)
    expect(q(wrapper, 'rec-difference').text()).toBe('-$75.25')
    expect(q(wrapper, 'rec-summary').text()).toContain('1 of 2 cleared')
    await all(wrapper, 'rec-tick')[1]!.setValue(true)
    await flushPromises()
    expect(callsOf(calls, 'set_reconciliation_line_cleared')).toEqual([
      { reconciliationId: 6, journalEntryLineId: 52, cleared: true, changesOnly: true },
    ])
    expect(callsOf(calls, 'get_reconciliation_worksheet')).toHaveLength(1)
    expect(q(wrapper, 'rec-summary').text()).toContain('2 of 2 cleared')
    expect(q(wrapper, 'rec-difference').text()).toBe('$0.00')
    expect(q(wrapper, 'rec-difference').classes()).toContain('bank-settled')
    await q(wrapper, 'rec-finalize').trigger('click')
    await flushPromises()
    // Asked first: nothing is finalized until the question is answered.
    expect(callsOf(calls, 'finalize_bank_reconciliation')).toEqual([])
    const question = q(wrapper, 'rec-finalize-confirm')
    expect(question.text()).toContain('This marks 2 cleared lines as reconciled')
    await question.findAll('button').find((b) => b.text() === 'Finalize')!.trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'finalize_bank_reconciliation')).toEqual([{ reconciliationId: 6 }])
    expect(router.currentRoute.value.path).toBe('/banking/reconciliations/6/report')
  })

  it('after a refused tick shows the refusal and the worksheet as the books hold it', async () => {
    core({
      get_bank_reconciliations: () => [worksheet().reconciliation],
      get_reconciliation_worksheet: sheetOf(() => worksheet()),
      set_reconciliation_line_cleared: () => {
        throw 'Validation error: That transaction is already cleared in another reconciliation.'
      },
    })
    const { wrapper } = await mountView('/banking/accounts/3/statement-reconciliation', routes)
    await all(wrapper, 'rec-tick')[1]!.setValue(true)
    await flushPromises()
    expect(q(wrapper, 'rec-error').text()).toBe('Validation error: That transaction is already cleared in another reconciliation.')
    expect((all(wrapper, 'rec-tick')[1]!.element as HTMLInputElement).checked).toBe(false)
  })

  it('renders a window of a long worksheet, not every line', async () => {
    const many = Array.from({ length: 20000 }, (_, i) => ({ ...worksheet().lines[1]!, journal_entry_line_id: i + 1 }))
    const calls = core({
      get_bank_reconciliations: () => [worksheet().reconciliation],
      get_reconciliation_worksheet: sheetOf(() => worksheet({ lines: many })),
    })
    const { wrapper } = await mountView('/banking/accounts/3/statement-reconciliation', routes)
    const rows = all(wrapper, 'rec-row').length
    expect(rows).toBeGreaterThan(10)
    expect(rows).toBeLessThan(100)
    expect(q(wrapper, 'rec-summary').text()).toContain('0 of 20000 cleared')
    // Only the first stretch was asked for, never the whole worksheet.
    expect(callsOf(calls, 'get_reconciliation_worksheet')).toEqual([
      { reconciliationId: 6, window: { offset: 0, limit: 100, sort: 'date', direction: 'asc' } },
    ])
  })

  it('asks the core for the order and the search from the top, and ticks a line of a later window in place', async () => {
    typeOnFakeClock()
    const many = Array.from({ length: 300 }, (_, i) => ({
      ...worksheet().lines[1]!,
      journal_entry_line_id: i + 1,
      entry_number: `BR-${i + 1}`,
      cleared: false,
    }))
    let lines = many
    const calls = core({
      get_bank_reconciliations: () => [worksheet().reconciliation],
      get_reconciliation_worksheet: sheetOf(() => worksheet({ lines })),
      set_reconciliation_line_cleared: ({ journalEntryLineId }) => {
        lines = lines.map((l) => (l.journal_entry_line_id === journalEntryLineId ? { ...l, cleared: true } : l))
        const { reconciliation: _, lines: __, ...foot } = worksheet({}, true)
        return { line: lines.find((l) => l.journal_entry_line_id === journalEntryLineId), cleared_count: 1, ...foot }
      },
    })
    const { wrapper } = await mountView('/banking/accounts/3/statement-reconciliation', routes)
    await wrapper.find('[data-testid="rec-window"] th[aria-sort] button').trigger('click')
    await flushPromises()
    await wrapper.findAll('[data-testid="rec-window"] th[aria-sort] button')[2]!.trigger('click')
    await flushPromises()
    await q(wrapper, 'rec-search').setValue('BR-2')
    await keysRest()
    await flushPromises()
    const asked = callsOf(calls, 'get_reconciliation_worksheet').map((a) => a.window)
    expect(asked.slice(1)).toEqual([
      { offset: 0, limit: 100, sort: 'cleared', direction: 'asc' },
      { offset: 0, limit: 100, sort: 'entry', direction: 'asc' },
      { offset: 0, limit: 100, sort: 'entry', direction: 'asc', search: 'BR-2' },
    ])

    // Scrolled to the second hundred, a tick redraws that line and the foot, and fetches nothing.
    const box = q(wrapper, 'rec-window-box')
    Object.defineProperty(box.element, 'scrollTop', { configurable: true, writable: true, value: 40 * 105 })
    await box.trigger('scroll')
    await flushPromises()
    const fetched = callsOf(calls, 'get_reconciliation_worksheet').length
    const row = all(wrapper, 'rec-row').find((r) => r.text().includes('BR-299'))!
    await row.find('[data-testid="rec-tick"]').setValue(true)
    await flushPromises()
    expect(callsOf(calls, 'set_reconciliation_line_cleared')).toEqual([
      { reconciliationId: 6, journalEntryLineId: 299, cleared: true, changesOnly: true },
    ])
    expect(callsOf(calls, 'get_reconciliation_worksheet')).toHaveLength(fetched)
    const after = all(wrapper, 'rec-row').find((r) => r.text().includes('BR-299'))!
    expect((after.find('[data-testid="rec-tick"]').element as HTMLInputElement).checked).toBe(true)
    expect(q(wrapper, 'rec-summary').text()).toContain('1 of 300 cleared')
    expect(q(wrapper, 'rec-difference').text()).toBe('$0.00')
  })
})

/**
 * A worksheet of 300 payments of $1 whose core can hold answers back: `held` makes the next
 * window (answered as the books stand when it is asked) or tick (served only when let go, so
 * ticks let go in another order are served in that order) wait until `letGo` is called.
 */
function slowCore() {
  let lines = Array.from({ length: 300 }, (_, i) => ({
    ...worksheet().lines[1]!, journal_entry_line_id: i + 1, entry_number: `BR-${i + 1}`, amount: -1, cleared: false,
  }))
  const now = () => {
    const cleared = lines.filter((l) => l.cleared).length
    return worksheet({ lines, cleared_deposits: 0, cleared_payments: cleared, cleared_balance: 1000 - cleared, difference: 10 - cleared })
  }
  const waiting: (() => void)[] = []
  let hold = 0
  const later = <T,>(answer: () => T): T | Promise<T> => {
    if (!hold) return answer()
    hold--
    return new Promise<T>((resolve) => waiting.push(() => resolve(answer())))
  }
  const calls = core({
    get_bank_reconciliations: () => [worksheet().reconciliation],
    get_reconciliation_worksheet: (args) => {
      const answer = sheetOf(now)(args)
      return later(() => answer)
    },
    set_reconciliation_line_cleared: ({ journalEntryLineId, cleared }) =>
      later(() => {
        lines = lines.map((l) => (l.journal_entry_line_id === journalEntryLineId ? { ...l, cleared: cleared as boolean } : l))
        const { reconciliation: _, lines: __, ...foot } = now()
        return { line: lines.find((l) => l.journal_entry_line_id === journalEntryLineId), cleared_count: lines.filter((l) => l.cleared).length, ...foot }
      }),
  })
  return {
    calls,
    held: (n = 1) => void (hold += n),
    /** Lets go the held answers, in the order given (of holding), and lets the page take them. */
    letGo: async (...which: number[]) => {
      for (const k of which) {
        waiting[k]!()
        await flushPromises()
      }
    },
  }
}

const tickOf = (w: VueWrapper, entry: string) =>
  all(w, 'rec-row').find((r) => r.findAll('td')[2]!.text() === entry)!.find('[data-testid="rec-tick"]')

describe('the statement reconciliation while the core answers out of order', () => {
  it('keeps a tick’s figures over a window the core served before the tick but answered after it', async () => {
    const slow = slowCore()
    const { wrapper } = await mountView('/banking/accounts/3/statement-reconciliation', routes)
    // Scrolled to where the second hundred begins: its window is asked and held.
    slow.held()
    const box = q(wrapper, 'rec-window-box')
    Object.defineProperty(box.element, 'scrollTop', { configurable: true, writable: true, value: 40 * 90 })
    await box.trigger('scroll')
    await flushPromises()
    expect(callsOf(slow.calls, 'get_reconciliation_worksheet').map((a) => (a.window as { offset: number }).offset)).toEqual([0, 100])
    await tickOf(wrapper, 'BR-91').setValue(true)
    await flushPromises()
    expect(q(wrapper, 'rec-difference').text()).toBe('$9.00')
    await slow.letGo(0)
    expect(q(wrapper, 'rec-difference').text()).toBe('$9.00')
    expect(q(wrapper, 'rec-summary').text()).toContain('1 of 300 cleared')
  })

  it('keeps the ticked line and the figures over a new search’s window served before the tick', async () => {
    typeOnFakeClock()
    const slow = slowCore()
    const { wrapper } = await mountView('/banking/accounts/3/statement-reconciliation', routes)
    // The search's window is held: the lines before it stay drawn and one of them is ticked.
    slow.held()
    await q(wrapper, 'rec-search').setValue('BR-1')
    await keysRest()
    await flushPromises()
    await tickOf(wrapper, 'BR-10').setValue(true)
    await flushPromises()
    await slow.letGo(0)
    const drawn = all(wrapper, 'rec-row').map((r) => r.findAll('td')[2]!.text())
    expect(drawn.slice(0, 3)).toEqual(['BR-1', 'BR-10', 'BR-11'])
    expect((tickOf(wrapper, 'BR-10').element as HTMLInputElement).checked).toBe(true)
    expect(q(wrapper, 'rec-difference').text()).toBe('$9.00')
    expect(q(wrapper, 'rec-summary').text()).toContain('1 of 300 cleared')
  })

  it('reads the worksheet afresh once two ticks in flight together are in, whatever order the core served them in', async () => {
    const slow = slowCore()
    const { wrapper } = await mountView('/banking/accounts/3/statement-reconciliation', routes)
    slow.held(2)
    await tickOf(wrapper, 'BR-1').setValue(true)
    await tickOf(wrapper, 'BR-2').setValue(true)
    await flushPromises()
    const fetched = callsOf(slow.calls, 'get_reconciliation_worksheet').length
    // The second is served first, so the first's answer is the later state of the books.
    await slow.letGo(1, 0)
    expect(callsOf(slow.calls, 'get_reconciliation_worksheet')).toHaveLength(fetched + 1)
    expect(q(wrapper, 'rec-summary').text()).toContain('2 of 300 cleared')
    expect(q(wrapper, 'rec-difference').text()).toBe('$8.00')
    expect((tickOf(wrapper, 'BR-1').element as HTMLInputElement).checked).toBe(true)
    expect((tickOf(wrapper, 'BR-2').element as HTMLInputElement).checked).toBe(true)
  })
})

describe('the reconciliation report', () => {
  it('shows a card’s balances as amounts owed, names its lists for charges and payments, and says when it is off', async () => {
    core({
      get_reconciliation_report: () => ({
        reconciliation: { ...worksheet().reconciliation, owed_orientation: true, statement_ending_balance: -500, beginning_balance: -460, status: 'finalized', finalized_at: '2025-04-01 10:00:00', notes: 'March card' },
        bank_account_name: 'Visa', beginning_balance: -460, cleared_deposits: 0, cleared_payments: 40, cleared_balance: -500,
        statement_ending_balance: -500, book_balance: -530,
        outstanding_checks: [{ journal_entry_line_id: 9, journal_entry_id: 9, entry_date: '2025-03-30', entry_number: 'JE-9', description: 'Fuel', amount: -25, source_type: null, source_id: null, cleared: false }],
        outstanding_checks_total: 25, deposits_in_transit: [], deposits_in_transit_total: 0, adjusted_bank_balance: -525,
      }),
    })
    const { wrapper } = await mountView('/banking/reconciliations/6/report', routes)
    expect(q(wrapper, 'rr-title').text()).toBe('Bank Reconciliation — statement date Mar 31, 2025')
    expect(q(wrapper, 'rr-cleared-balance').text()).toBe('$500.00')
    expect(q(wrapper, 'rr-adjusted').text()).toBe('$525.00')
    expect(q(wrapper, 'rr-book').text()).toBe('$530.00')
    expect(q(wrapper, 'rr-ties').text()).toBe('Off by $5.00 — investigate unrecorded items.')
    expect(wrapper.findAll('h3').map((h) => h.text())).toEqual([
      'Cleared activity', 'Bank-to-book tie-out', 'Charges not yet on the statement (1)', 'Payments not yet on the statement (0)', 'Notes',
    ])
    expect(q(wrapper, 'rr-checks').find('tbody td.record-money').text()).toBe('$25.00')
  })
})
