import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import ProfitLossView from './ProfitLossView.vue'
import BalanceSheetView from './BalanceSheetView.vue'
import GeneralLedgerView from './GeneralLedgerView.vue'
import { ledgerRows, windowOfRows, type GeneralLedgerReport } from './generalLedgerModel'
import ReportsIndexView from './ReportsIndexView.vue'
import { useTerminology } from '@/composables/useTerminology'


setUpViewTests({ now: new Date(2025, 4, 20, 10, 0) })

function profitLoss(args: Record<string, unknown>, extra: Record<string, unknown> = {}) {
  const cash = args.basis === 'cash'
  return {
    start_date: args.startDate,
    end_date: args.endDate,
    revenue: [{ account_number: '4000', account_name: 'Sales', balance: 1200 }],
    total_revenue: 1200,
    expenses: [],
    total_expenses: 0,
    net_income: 1200,
    basis: cash ? 'cash' : 'accrual',
    undated_settlement_count: 0,
    ...extra,
  }
}

function core(overrides: Record<string, Handler> = {}, settings: Record<string, unknown> = {}): Call[] {
  return answerFrom(invoke, {
    get_company_settings: () => ({ company_name: 'Harbor Books', entity_type: 'llc', fiscal_year_start_month: 1, ...settings }),
    get_products: () => [],
    get_profit_loss: (args) => profitLoss(args),
    ...overrides,
  })
}

const routes = [
  { path: '/reports', component: ReportsIndexView },
  { path: '/reports/profit-loss', component: ProfitLossView },
  { path: '/reports/balance-sheet', component: BalanceSheetView },
  { path: '/reports/general-ledger', component: GeneralLedgerView },
]

const q = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`)

describe('the basis a report opens with', () => {
  it.each([
    ['the address wins over the stored choice', '?basis=accrual', 'cash', {}, 'accrual'],
    ['the stored choice when the address has none', '', 'cash', {}, 'cash'],
    ['a stored "Cash" is not a basis: the company default', '', 'Cash', { default_reporting_basis: 'cash' }, 'cash'],
    ['an address basis that is not one falls through to the stored', '?basis=CASH', 'accrual', { default_reporting_basis: 'cash' }, 'accrual'],
    ['nothing stored: the company default', '', null, { default_reporting_basis: 'cash' }, 'cash'],
    ['a default other than exactly "cash" is accrual', '', null, { default_reporting_basis: 'Cash' }, 'accrual'],
  ])('%s', async (_, query, stored, settings, sent) => {
    window.localStorage.clear()
    if (stored !== null) window.localStorage.setItem('report-basis:profit-loss', stored as string)
    const calls = core({}, settings)
    await mountView(`/reports/profit-loss${query}`, routes)
    expect(callsOf(calls, 'get_profit_loss').map((a) => a.basis)).toEqual([sent])
  })

  it('a failing settings call makes the default accrual', async () => {
    window.localStorage.clear()
    const calls = core({ get_company_settings: () => Promise.reject('Database error: locked') })
    await mountView('/reports/profit-loss', routes)
    expect(callsOf(calls, 'get_profit_loss')[0]?.basis).toBe('accrual')
  })

  it('choosing a basis remembers it for the screen, runs again and puts it in the address', async () => {
    window.localStorage.clear()
    const calls = core()
    const { wrapper, router } = await mountView('/reports/profit-loss?start=2025-01-01&end=2025-03-31', routes)
    await q(wrapper, 'basis-cash').trigger('click')
    await flushPromises()
    expect(window.localStorage.getItem('report-basis:profit-loss')).toBe('cash')
    expect(callsOf(calls, 'get_profit_loss')).toEqual([
      { startDate: '2025-01-01', endDate: '2025-03-31', basis: 'accrual' },
      { startDate: '2025-01-01', endDate: '2025-03-31', basis: 'cash' },
    ])
    expect(router.currentRoute.value.query).toEqual({ start: '2025-01-01', end: '2025-03-31', basis: 'cash' })
    expect(q(wrapper, 'report-basis').text()).toBe('Cash basis')
  })
})

describe('the profit and loss', () => {
  it.each([
    ['cash', 2, 'Note: 2 paid documents in this period had no recorded payment date (e.g. imported history) and were recognized on their document date instead.'],
    ['cash', 1, 'Note: 1 paid document in this period had no recorded payment date (e.g. imported history) and was recognized on its document date instead.'],
    ['accrual', 0, null],
    ['cash', 0, null],
  ])('on the %s basis with %i undated settlements', async (basis, count, note) => {
    core({ get_profit_loss: (args) => profitLoss(args, { basis, undated_settlement_count: count }) })
    const { wrapper } = await mountView(`/reports/profit-loss?basis=${basis}`, routes)
    const shown = q(wrapper, 'pl-undated-note')
    if (note === null) expect(shown.exists()).toBe(false)
    else expect(shown.text()).toContain(note)
  })

  it('opens with this month and links each line to its ledger for the report dates; a nonprofit sees its own heading', async () => {
    core({}, { entity_type: 'nonprofit' })
    await useTerminology().refresh()
    const { wrapper } = await mountView('/reports/profit-loss', routes)
    expect(q(wrapper, 'pl-period').text()).toBe('May 1, 2025 - May 20, 2025')
    expect(wrapper.find('h1').text()).toBe('Statement of Activities')
    expect(wrapper.find('[data-testid="pl-line"] a').attributes('href')).toBe(
      '/reports/general-ledger?accountNumber=4000&start=2025-05-01&end=2025-05-20',
    )
  })

  it('a failed run keeps the last report and tells the user', async () => {
    let fail = false
    const calls = core({ get_profit_loss: (args) => (fail ? Promise.reject('Database error: busy') : profitLoss(args)) })
    const { wrapper } = await mountView('/reports/profit-loss', routes)
    fail = true
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    await q(wrapper, 'report-run').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_profit_loss')).toHaveLength(2)
    expect(q(wrapper, 'report-error').text()).toBe('Failed to generate report. Please try again.')
    expect(q(wrapper, 'pl-net-income').text()).toBe('$1,200.00')
    expect(logged).toHaveBeenCalledWith('Failed to load report:', 'Database error: busy')
    logged.mockRestore()
  })
})

describe('a report whose next run fails', () => {
  const balanceSheet = (args: Record<string, unknown>) => ({
    as_of_date: args.asOfDate, assets: [], total_assets: 0, liabilities: [], total_liabilities: 0,
    equity: [], total_equity: 0, basis: 'accrual',
  })

  it.each([
    ['the profit and loss', '/reports/profit-loss', 'get_profit_loss', profitLoss],
    ['the balance sheet', '/reports/balance-sheet', 'get_balance_sheet', balanceSheet],
  ] as const)('%s marks the figures it keeps as not current until a run succeeds', async (_, path, command, answer) => {
    let fail = false
    core({ [command]: (args: Record<string, unknown>) => (fail ? Promise.reject('Database error: busy') : answer(args)) })
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { wrapper } = await mountView(path, routes)
    expect(q(wrapper, 'report-stale').exists()).toBe(false)
    expect(q(wrapper, 'report-content').classes()).not.toContain('report-stale')

    fail = true
    await q(wrapper, 'report-run').trigger('click')
    await flushPromises()
    expect(q(wrapper, 'report-stale').text()).toContain('Not current')
    expect(q(wrapper, 'report-content').classes()).toContain('report-stale')

    fail = false
    await q(wrapper, 'report-run').trigger('click')
    await flushPromises()
    expect(q(wrapper, 'report-stale').exists()).toBe(false)
    expect(q(wrapper, 'report-error').exists()).toBe(false)
    logged.mockRestore()
  })

  it('says nothing is kept when the first run fails', async () => {
    core({ get_profit_loss: () => Promise.reject('Database error: busy') })
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { wrapper } = await mountView('/reports/profit-loss', routes)
    expect(q(wrapper, 'report-error').exists()).toBe(true)
    expect(q(wrapper, 'report-stale').exists()).toBe(false)
    logged.mockRestore()
  })
})

describe('the balance sheet banner', () => {
  it.each([
    [0.005, 'Balance sheet is balanced'],
    [0.01, 'Balance sheet is out of balance Difference: $0.01'],
  ])('sides %f apart', async (gap, banner) => {
    core({
      get_balance_sheet: (args) => ({
        as_of_date: args.asOfDate,
        assets: [{ account_number: '1000', account_name: 'Checking', balance: 100 + gap }],
        total_assets: 100 + gap,
        liabilities: [],
        total_liabilities: 0,
        equity: [{ account_number: '', account_name: 'Current Year Earnings', balance: 100 }],
        total_equity: 100,
        basis: 'accrual',
      }),
    })
    const { wrapper } = await mountView('/reports/balance-sheet?asOf=2025-03-31', routes)
    expect(q(wrapper, 'bs-banner').text()).toBe(banner)
    expect(wrapper.text()).toContain('No liabilities recorded')
    // The computed earnings line has no account to open.
    expect(wrapper.findAll('[data-testid="bs-line"] a').map((a) => a.attributes('href'))).toEqual([
      '/reports/general-ledger?accountNumber=1000&start=2000-01-01&end=2025-03-31',
    ])
  })
})

describe('the balance sheet’s dates to jump to', () => {
  it('asks again as of today and the end of this month, quarter and year', async () => {
    const calls = core({
      get_balance_sheet: (args) => ({
        as_of_date: args.asOfDate, assets: [], total_assets: 0, liabilities: [], total_liabilities: 0, equity: [], total_equity: 0, basis: 'accrual',
      }),
    })
    const { wrapper } = await mountView('/reports/balance-sheet?asOf=2025-03-31', routes)
    for (const label of ['End of Year', 'End of Quarter', 'End of Month', 'Today']) {
      await wrapper.findAll('.report-presets button').find((b) => b.text() === label)!.trigger('click')
      await flushPromises()
    }
    expect(callsOf(calls, 'get_balance_sheet').map((a) => a.asOfDate)).toEqual(['2025-03-31', '2025-12-31', '2025-06-30', '2025-05-31', '2025-05-20'])
  })
})

/** A core that lays out `report` as the screen's rows and answers the windows asked of it. */
function ledgerCore(report: GeneralLedgerReport) {
  const rows = ledgerRows(report)
  return (args: Record<string, unknown>) => {
    const w = args.window as { offset: number; limit: number } | undefined
    if (!w) return report
    return windowOfRows(report, rows, w.offset, w.limit)
  }
}

function longLedger(lines: number): GeneralLedgerReport {
  const entries = Array.from({ length: lines }, (_, i) => ({
    entry_date: '2025-03-01', entry_number: `JE-${i + 1}`, description: `Line ${i + 1}`, debit: 10, credit: 0,
    running_balance: 100 + 10 * (i + 1), source_type: null, source_id: null, class_name: i === 0 ? 'East' : null,
  }))
  return {
    start_date: '2025-03-01',
    end_date: '2025-03-31',
    accounts: [
      { account_number: '1000', account_name: 'Checking', opening_balance: 100, entries, closing_balance: 100 + 10 * lines },
      {
        account_number: '4000', account_name: 'Sales, Retail', opening_balance: 0, closing_balance: 25.5,
        entries: [{ entry_date: '2025-03-02', entry_number: 'JE-X', description: 'Cash "sale"', debit: 0, credit: 25.5, running_balance: 25.5, source_type: null, source_id: null, class_name: null }],
      },
    ],
  }
}

const windowsAsked = (calls: Call[]) => callsOf(calls, 'get_general_ledger').map((a) => a.window)

describe('the general ledger', () => {
  it('selects the account of the address once the accounts are loaded, and sends null for all', async () => {
    const calls = core({
      get_accounts: () => [{ id: 7, account_number: '4000', name: 'Sales' }],
      get_general_ledger: ledgerCore({ start_date: '2025-01-01', end_date: '2025-01-31', accounts: [] }),
    })
    const { wrapper } = await mountView('/reports/general-ledger?accountNumber=4000&start=2025-01-01&end=2025-01-31', routes)
    expect(callsOf(calls, 'get_general_ledger')[0]).toEqual({
      startDate: '2025-01-01', endDate: '2025-01-31', accountId: 7, collapseReversals: false, window: { offset: 0, limit: 200 },
    })
    expect(q(wrapper, 'gl-empty').text()).toBe('No transactions in this period')
    const select = q(wrapper, 'gl-account')
    ;(select.element as HTMLSelectElement).selectedIndex = 0
    await select.trigger('change')
    await q(wrapper, 'report-run').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_general_ledger')[1]?.accountId).toBeNull()
  })

  it('draws only the rows in view of a long month, and fetches the windows it scrolls to', async () => {
    const calls = core({ get_general_ledger: ledgerCore(longLedger(2000)) })
    const { wrapper } = await mountView('/reports/general-ledger?start=2025-03-01&end=2025-03-31', routes)
    expect(windowsAsked(calls)).toEqual([{ offset: 0, limit: 200 }])
    expect(q(wrapper, 'gl-period').text()).toBe('March 1, 2025 - March 31, 2025')
    expect(q(wrapper, 'gl-account-row').text()).toBe('1000 Checking')
    expect(q(wrapper, 'gl-opening').text()).toBe('Opening Balance$100.00')
    const first = wrapper.findAll('[data-testid="gl-entry"]')
    expect(first.length).toBeGreaterThan(10)
    expect(first.length).toBeLessThan(60)
    expect(first[0]!.text()).toBe('Mar 1, 2025JE-1Line 1 · East$10.00$110.00')

    // Row 1500 of the list is line 1499 of the account (after its heading and opening rows).
    const box = q(wrapper, 'gl-table-box')
    Object.defineProperty(box.element, 'scrollTop', { configurable: true, writable: true, value: 1500 * 36 })
    await box.trigger('scroll')
    await flushPromises()
    expect(windowsAsked(calls).map((w) => (w as { offset: number }).offset)).toEqual([0, 1400])
    const numbers = wrapper.findAll('[data-testid="gl-entry-number"]').map((n) => n.text())
    expect(numbers).toContain('JE-1499')
    expect(numbers).not.toContain('JE-1')
    expect(wrapper.findAll('[data-testid="gl-entry"]').length).toBeLessThan(60)

    // To the end: the first account's closing row and the second account's rows.
    Object.defineProperty(box.element, 'scrollTop', { configurable: true, writable: true, value: 2007 * 36 })
    await box.trigger('scroll')
    await flushPromises()
    expect(wrapper.findAll('[data-testid="gl-closing"]').map((r) => r.text())).toEqual([
      '1000 Checking Closing Balance$20,100.00',
      '4000 Sales, Retail Closing Balance$25.50',
    ])
  })

  it('a new run starts from the top with the new request', async () => {
    const calls = core({ get_general_ledger: ledgerCore(longLedger(500)) })
    const { wrapper } = await mountView('/reports/general-ledger?start=2025-03-01&end=2025-03-31', routes)
    await q(wrapper, 'gl-collapse').setValue(true)
    await q(wrapper, 'report-run').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_general_ledger').at(-1)).toEqual({
      startDate: '2025-03-01', endDate: '2025-03-31', accountId: null, collapseReversals: true, window: { offset: 0, limit: 200 },
    })
  })

  it('exports every row of the shown request from the core, not only the rows drawn', async () => {
    const report = longLedger(3)
    const calls = core({
      get_general_ledger: ledgerCore(report),
      save_file_parented: () => '/home/me/gl.csv',
      write_text_file: () => null,
      write_ods_file: () => null,
    })
    const { wrapper } = await mountView('/reports/general-ledger?start=2025-03-01&end=2025-03-31', routes)
    // An edited field that was not run yet does not change what is exported.
    await q(wrapper, 'gl-collapse').setValue(true)
    await q(wrapper, 'gl-export-csv').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_general_ledger').at(-1)).toEqual({
      startDate: '2025-03-01', endDate: '2025-03-31', accountId: null, collapseReversals: false, window: { offset: 0, limit: 1000 },
    })
    expect(callsOf(calls, 'save_file_parented')).toEqual([
      { defaultFilename: 'general-ledger-2025-05-20.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] },
    ])
    expect(callsOf(calls, 'write_text_file')).toEqual([
      {
        path: '/home/me/gl.csv',
        content:
          'Harbor Books\nGeneral Ledger\n"March 1, 2025 - March 31, 2025"\n\n' +
          '1000 Checking\nDate,Entry,Description,Debit,Credit,Balance\nOpening Balance,$100.00\n' +
          '"Mar 1, 2025",JE-1,Line 1 · East,$10.00,,$110.00\n"Mar 1, 2025",JE-2,Line 2,$10.00,,$120.00\n' +
          '"Mar 1, 2025",JE-3,Line 3,$10.00,,$130.00\n1000 Checking Closing Balance,$130.00\n\n' +
          '"4000 Sales, Retail"\nDate,Entry,Description,Debit,Credit,Balance\nOpening Balance,$0.00\n' +
          '"Mar 2, 2025",JE-X,"Cash ""sale""",,$25.50,$25.50\n"4000 Sales, Retail Closing Balance",$25.50\n',
      },
    ])

    // The spreadsheet holds the same rows, headings and closing lines in bold.
    await wrapper.findAll('.export-buttons button')[1]!.trigger('click')
    await flushPromises()
    const sheet = callsOf(calls, 'write_ods_file')[0] as { sheetName: string; rows: { cells: string[]; bold: boolean }[] }
    expect(sheet.sheetName).toBe('Report')
    expect(sheet.rows.filter((r) => r.bold).map((r) => r.cells[0])).toEqual([
      'Harbor Books', 'General Ledger', '1000 Checking', 'Date', '1000 Checking Closing Balance',
      '4000 Sales, Retail', 'Date', '4000 Sales, Retail Closing Balance',
    ])
  })

  it('prints every row of the shown request, asked a window at a time and drawn for paper only while the print is under way', async () => {
    const calls = core({ get_general_ledger: ledgerCore(longLedger(1001)), print_view: () => 'native' })
    const { wrapper } = await mountView('/reports/general-ledger?start=2025-03-01&end=2025-03-31', routes)
    expect(q(wrapper, 'gl-print-table').exists()).toBe(false)
    const before = windowsAsked(calls).length
    await q(wrapper, 'report-print').trigger('click')
    await flushPromises()
    expect(windowsAsked(calls).slice(before)).toEqual([{ offset: 0, limit: 1000 }, { offset: 1000, limit: 1000 }])
    expect(callsOf(calls, 'print_view')).toHaveLength(1)
    const paper = q(wrapper, 'gl-print-table')
    expect(paper.classes()).toContain('print-only')
    // Each account's heading, opening, lines and closing: 1004 rows and 4.
    expect(paper.findAll('tbody tr')).toHaveLength(1008)
    // Paper keeps the screen's headings, and each kind of row its look.
    const headings = (table: ReturnType<typeof q>) => table.findAll('thead th').map((h) => h.text())
    expect(headings(paper)).toEqual(headings(q(wrapper, 'gl-table')))
    const rows = paper.findAll('tbody tr')
    expect(rows.slice(0, 2).map((r) => r.classes())).toEqual([['gl-account-row'], []])
    const heads = rows.filter((r) => r.classes('gl-account-row')).length
    expect(heads).toBeGreaterThan(0)
    expect(rows.filter((r) => r.classes('gl-closing-row'))).toHaveLength(heads)
    window.dispatchEvent(new Event('afterprint'))
    await flushPromises()
    expect(q(wrapper, 'gl-print-table').exists()).toBe(false)
  })
})

describe('a report shown while a link changes its address', () => {
  const balanceSheet = (args: Record<string, unknown>) => ({
    as_of_date: args.asOfDate, assets: [], total_assets: 0, liabilities: [], total_liabilities: 0, equity: [], total_equity: 0, basis: args.basis,
  })
  const ledger = (args: Record<string, unknown>) => ledgerCore({ start_date: args.startDate as string, end_date: args.endDate as string, accounts: [] })(args)
  const text = (w: VueWrapper, ...ids: string[]) => ids.map((id) => q(w, id).text()).join(' · ')
  const account = (w: VueWrapper) => (q(w, 'gl-account').element as HTMLSelectElement).selectedOptions[0]?.text

  // Each screen walks four addresses: the one it opens on, one whose answer comes late, one
  // answered at once before it, and the bare address (the screen's own defaults).
  it.each([
    {
      screen: 'balance sheet',
      command: 'get_balance_sheet',
      answer: balanceSheet,
      paths: ['/reports/balance-sheet?asOf=2025-03-31', '/reports/balance-sheet?asOf=2024-12-31&basis=cash', '/reports/balance-sheet?asOf=2025-04-30&basis=accrual', '/reports/balance-sheet'],
      asked: [
        { asOfDate: '2025-03-31', basis: 'accrual' },
        { asOfDate: '2024-12-31', basis: 'cash' },
        { asOfDate: '2025-04-30', basis: 'accrual' },
        { asOfDate: '2025-05-20', basis: 'accrual' },
      ],
      shown: (w: VueWrapper) => text(w, 'bs-as-of-text', 'report-basis'),
      after: ['As of April 30, 2025 · Accrual basis', 'As of May 20, 2025 · Accrual basis'],
      query: { asOf: '2025-05-20', basis: 'accrual' },
    },
    {
      screen: 'profit and loss',
      command: 'get_profit_loss',
      answer: profitLoss,
      paths: [
        '/reports/profit-loss?start=2025-01-01&end=2025-03-31',
        '/reports/profit-loss?start=2024-01-01&end=2024-12-31&basis=cash',
        '/reports/profit-loss?start=2025-04-01&end=2025-04-30&basis=accrual',
        '/reports/profit-loss',
      ],
      asked: [
        { startDate: '2025-01-01', endDate: '2025-03-31', basis: 'accrual' },
        { startDate: '2024-01-01', endDate: '2024-12-31', basis: 'cash' },
        { startDate: '2025-04-01', endDate: '2025-04-30', basis: 'accrual' },
        { startDate: '2025-05-01', endDate: '2025-05-20', basis: 'accrual' },
      ],
      shown: (w: VueWrapper) => text(w, 'pl-period', 'report-basis'),
      after: ['April 1, 2025 - April 30, 2025 · Accrual basis', 'May 1, 2025 - May 20, 2025 · Accrual basis'],
      query: { start: '2025-05-01', end: '2025-05-20', basis: 'accrual' },
    },
    {
      screen: 'general ledger',
      command: 'get_general_ledger',
      answer: ledger,
      paths: [
        '/reports/general-ledger?accountNumber=4000&start=2025-01-01&end=2025-01-31',
        '/reports/general-ledger?accountNumber=1000&start=2024-01-01&end=2024-12-31',
        '/reports/general-ledger?accountNumber=5000&start=2025-02-01&end=2025-02-28',
        '/reports/general-ledger',
      ],
      asked: [
        { startDate: '2025-01-01', endDate: '2025-01-31', accountId: 7 },
        { startDate: '2024-01-01', endDate: '2024-12-31', accountId: 3 },
        { startDate: '2025-02-01', endDate: '2025-02-28', accountId: 9 },
        { startDate: '2025-01-01', endDate: '2025-05-20', accountId: null },
      ],
      shown: (w: VueWrapper) => `${text(w, 'gl-period')} · ${account(w)}`,
      after: ['February 1, 2025 - February 28, 2025 · 5000 - Rent', 'January 1, 2025 - May 20, 2025 · All Accounts'],
      query: {},
    },
  ])('the $screen follows the address, and a late answer for one already left draws nothing', async ({ command, answer, paths, asked, shown, after, query }) => {
    window.localStorage.clear()
    const late: (() => void)[] = []
    let holding = false
    const calls = core({
      get_accounts: () => [
        { id: 3, account_number: '1000', name: 'Checking' },
        { id: 7, account_number: '4000', name: 'Sales' },
        { id: 9, account_number: '5000', name: 'Rent' },
      ],
      [command]: (args) => (holding ? new Promise((resolve) => late.push(() => resolve(answer(args)))) : answer(args)),
    })
    const { wrapper, router } = await mountView(paths[0]!, routes)
    const go = async (path: string) => {
      await router.push(path)
      await flushPromises()
    }
    holding = true
    await go(paths[1]!)
    holding = false
    await go(paths[2]!)
    for (const answerLate of late) answerLate()
    await flushPromises()
    const afterLate = shown(wrapper)
    await go(paths[3]!)
    const picked = callsOf(calls, command).map((args) => Object.fromEntries(Object.keys(asked[0]!).map((key) => [key, args[key]])))
    expect({ picked, shown: [afterLate, shown(wrapper)], query: router.currentRoute.value.query }).toEqual({ picked: asked, shown: after, query })
  })
})

describe('exporting a report', () => {
  async function openReport(overrides: Record<string, Handler>) {
    const calls = core({ save_file_parented: () => '/home/me/pl.csv', write_text_file: () => null, write_ods_file: () => null, ...overrides })
    // The company type is read once for the page; an earlier test's nonprofit must not linger.
    await useTerminology().refresh()
    const { wrapper } = await mountView('/reports/profit-loss?start=2025-01-01&end=2025-01-31&basis=accrual', routes)
    const [csv, ods] = wrapper.findAll('.export-buttons button')
    return { calls, wrapper, csv: csv!, ods: ods! }
  }

  it('writes the CSV of the report as shown, named by stem and today', async () => {
    const { calls, csv } = await openReport({})
    await csv.trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_file_parented')).toEqual([
      { defaultFilename: 'profit-loss-2025-05-20.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] },
    ])
    expect(callsOf(calls, 'write_text_file')).toEqual([
      {
        path: '/home/me/pl.csv',
        content:
          'Harbor Books\nProfit & Loss\n"January 1, 2025 - January 31, 2025"\nAccrual basis\n\n' +
          'Account,Amount\nRevenue\n4000 Sales,"$1,200.00"\nTotal Revenue,"$1,200.00"\nExpenses\nNo expenses recorded\n' +
          'Total Expenses,$0.00\nNet Income,"$1,200.00"\n',
      },
    ])
    expect(dialogQueue).toHaveLength(0)
  })

  it('writes the spreadsheet with the rows, bold where head and foot are', async () => {
    const { calls, ods } = await openReport({ save_file_parented: () => '/home/me/pl.ods' })
    await ods.trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_file_parented')[0]?.defaultFilename).toBe('profit-loss-2025-05-20.ods')
    const sent = callsOf(calls, 'write_ods_file')[0]!
    expect(sent.path).toBe('/home/me/pl.ods')
    expect(sent.sheetName).toBe('Report')
    expect((sent.rows as { cells: string[]; bold: boolean }[]).filter((r) => r.bold).map((r) => r.cells[0])).toEqual([
      'Harbor Books', 'Profit & Loss', 'Account', 'Net Income',
    ])
  })

  it.each([
    ['a cancelled dialog writes nothing and says nothing', { save_file_parented: () => null }, null],
    ['a failed write says so', { write_text_file: () => Promise.reject('Failed to write file: Permission denied (os error 13)') },
      'Failed to save CSV: Failed to write file: Permission denied (os error 13)'],
  ] as [string, Record<string, Handler>, string | null][])('%s', async (_, overrides, message) => {
    const { csv } = await openReport(overrides)
    await csv.trigger('click')
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual(message ? [message] : [])
  })

  it('before any report is shown there is nothing to export and no dialog opens', async () => {
    const calls = core({ get_profit_loss: () => Promise.reject('Command get_profit_loss not found') })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { wrapper } = await mountView('/reports/profit-loss', routes)
    await wrapper.findAll('.export-buttons button')[1]!.trigger('click')
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual(['Nothing to export yet — generate the report first.'])
    expect(callsOf(calls, 'save_file_parented')).toEqual([])
    vi.mocked(console.error).mockRestore()
  })
})

describe('the reports index', () => {
  it('lists the reports in order, with a nonprofit\'s own words', async () => {
    core({}, { entity_type: 'nonprofit' })
    await useTerminology().refresh()
    const { wrapper } = await mountView('/reports', [...routes, { path: '/:rest(.*)', component: stand('other') }])
    const titles = wrapper.findAll('[data-testid="report-card"] h2').map((h) => h.text())
    expect(titles.slice(0, 3)).toEqual(['Statement of Activities', 'Statement of Financial Position', 'Comparative Reports'])
    expect(titles).toContain('Income by Donor')
    expect(titles).toHaveLength(25)
    expect(wrapper.findAll('[data-testid="report-card"] p')[2]!.text()).toBe(
      'Statement of Activities by month or quarter, or against last year; Statement of Financial Position against a year ago',
    )
  })
})
