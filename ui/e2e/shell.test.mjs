// The page's frame as a person meets it: a deep address opened or reloaded directly, the window
// title, the bookkeeper's walk over every screen of the route table on seeded books (each with its
// heading and its records, no error, no critical or serious accessibility finding), and the shared
// dialogs' open state.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import {
  accessibilityLog,
  checkAccessibility,
  invoke,
  invokeOk,
  navigate,
  openApp,
  reportAccessibility,
  sharedServer,
  skipWelcome,
  testid,
  watchCommands,
} from './harness.mjs'
import { addressesOf, seedWalk } from './walkSeed.mjs'

// A refused command is caught by its answer (failedCommands), not by the line the browser logs
// about the failed request; every other console error says something about the page.
const pageConsoleErrors = (errors) => errors.filter((e) => !e.startsWith('Failed to load resource'))

test('a deep address loads directly and after a reload, with its window title', async () => {
  const app = await openApp()
  try {
    const { page, server } = app
    await page.waitForSelector('.app-header')
    await invoke(page, 'update_company_settings', {
      settings: { ...(await invoke(page, 'get_company_settings')).body, company_name: 'Harbor Books' },
    })
    await page.goto(`${server.origin}/invoices/new`)
    await page.waitForSelector('[data-testid="header-title"]')
    assert.equal(await page.title(), 'New Invoice - Velquorn')
    assert.equal(await page.textContent('[data-testid="header-title"]'), 'New Invoice')
    await page.reload()
    await page.waitForSelector('[data-testid="header-title"]')
    assert.equal(await page.title(), 'New Invoice - Velquorn')
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

/**
 * What each screen shows on the walk's books, by route: its own heading, then what it must show of
 * them (in its text or in its fields) — a record's name, a document's number, a line's words. A
 * screen that starts blank (a new record's form, a setting not yet made) names only its heading. A
 * route missing here fails the walk, so that a new screen says what it shows.
 */
const SCREENS = {
  '/': ['Dashboard', 'INV-1000', 'BILL-0001', 'Walkthrough Goods'],
  '/inventory/valuation': ['Inventory Valuation', '1200 Inventory Asset'],
  '/time-tracking': ['Time Tracking', 'Shop Fit-out', 'Site survey'],
  '/time-tracking/entries': ['Time Entries', 'Shop Fit-out', 'Site survey'],
  '/mileage': ['Mileage Tracking', 'Walk Van', 'Harbor site', 'Site visit'],
  '/mileage/new': ['New Mileage Entry'],
  '/mileage/:id/edit': ['Edit Mileage Entry', 'Harbor site', 'Site visit'],
  '/mileage/vehicles': ['Vehicles', 'Walk Van', 'Transit'],
  '/settings/mileage-rates': ['Mileage Rates', 'IRS Standard Mileage Rates'],
  '/ledger/accounts': ['Chart of Accounts', '1010', 'Checking Account', 'Undeposited Funds'],
  '/ledger/journal-entries': ['Journal Entries', 'JE-WALK-1', 'Owner funds the till', 'INV-1000', 'BILL-0001'],
  '/ledger/fixed-assets': ['Fixed Assets', 'Delivery van'],
  '/ledger/recurring-entries': ['Recurring Entries'],
  '/ledger/journal-entries/new': ['New Journal Entry'],
  '/ledger/journal-entries/:id/edit': ['Edit Journal Entry', 'JE-WALK-1', 'Owner funds the till'],
  '/payroll/employees': ['Employees', 'Walker', 'Reyes'],
  '/payroll/employees/new': ['New Employee'],
  '/payroll/employees/:id/edit': ['Edit Employee', 'Walker', 'Reyes'],
  '/payroll/employees/:id': ['Edit Employee', 'Walker', 'Reyes'],
  '/payroll/direct-deposit': ['Direct Deposit', 'Walker'],
  '/payroll/tax-liability': ['Employer Tax Liability', 'Quarterly Tax Liability'],
  '/payroll/tax-forms': ['Tax Forms', "Form 941 - Employer's Quarterly Federal Tax Return"],
  '/payroll/w2': ['W-2 Forms', 'Employee W-2 Forms'],
  '/settings/state-tax-tables': ['State Tax Tables', 'Texas'],
  '/settings/local-taxes': ['Local Taxes', 'MD County Income Tax'],
  '/settings/currencies': ['Currencies', 'CAD - Canadian Dollar'],
  '/banking/accounts': ['Bank Accounts', 'Walk Checking'],
  '/banking/accounts/new': ['Add Bank Account'],
  '/banking/accounts/:id/edit': ['Edit Bank Account', 'Walk Checking'],
  '/banking/accounts/:id/transactions': ['Walk Checking'],
  '/banking/accounts/:id/import': ['Import Transactions'],
  '/banking/rules': ['Bank Rules', 'Office supplies', 'OFFICE'],
  '/banking/deposits': ['Make Deposit', 'Walkthrough Goods', 'INV-1000', 'Walk Checking'],
  '/banking/register': ['Walk Checking', 'Dock Rentals', 'Harbor Signs', 'Owner funds the till'],
  '/banking/reconcile': ['Reconcile Walk Checking', 'Dock Rentals'],
  '/banking/accounts/:id/register': ['Walk Checking', 'Dock Rentals', 'Harbor Signs', 'Owner funds the till'],
  '/banking/accounts/:id/checks': ['Write a check', 'Walk Checking'],
  '/banking/accounts/:id/checks/:entryId?': ['Check', 'Dock Rentals', 'Walk Checking'],
  '/banking/accounts/:id/reconcile': ['Walk Checking'],
  '/banking/accounts/:id/statement-reconciliation': ['Reconcile Walk Checking', 'Dock Rentals'],
  '/banking/reconciliations/:reconciliationId/report': ['Reconciliation Report', 'Walk Checking', 'Dock Rentals'],
  '/banking/simplefin': ['SimpleFIN Bank Sync', 'Not Connected'],
  '/reports': ['Reports', 'Profit & Loss', 'Balance Sheet'],
  '/reports/profit-loss': ['Profit & Loss', 'My Company', 'Net Income'],
  '/reports/tax-summary': ['Tax Summary', 'My Company'],
  '/reports/comparison': ['Comparative Reports', 'My Company'],
  '/reports/balance-sheet': ['Balance Sheet', 'My Company', '1010 Checking Account', 'Accounts Receivable'],
  '/reports/profit-margin': ['Profit Margin Analysis'],
  '/reports/ar-aging': ['Accounts Receivable Aging', 'Walkthrough Goods'],
  '/reports/ap-aging': ['Accounts Payable Aging', 'Walkthrough Paper'],
  '/reports/1099': ['1099-NEC Report', 'My Company'],
  '/reports/sales-tax': ['Sales Tax Report', 'Texas'],
  '/reports/sales-tax-filings': ['Sales Tax Filings'],
  '/reports/budget-vs-actual': ['Budget vs Actual Report'],
  '/reports/cash-flow': ['Cash Flow Statement', 'My Company'],
  '/reports/trial-balance': ['Trial Balance', '1010 Checking Account', '1100 Accounts Receivable', 'Trial balance is balanced'],
  '/reports/general-ledger': ['General Ledger', 'JE-WALK-1', 'INV-1000', 'BILL-0001', 'Dock Rentals'],
  '/reports/custom-transactions': ['Custom Transaction Report', 'INV-1000', 'Printer paper', 'Dock Rentals'],
  '/reports/builder': ['Custom Report Builder'],
  '/reports/payroll-summary': ['Payroll Summary & Paycheck Register', 'Walker', 'Reyes'],
  '/sales/receipts': ['Sales Receipts', 'Walkthrough Goods'],
  '/sales/giving-statements': ['Giving Statements'],
  '/sales/receive-payment': ['Receive Payment'],
  '/sales/statements': ['Customer Statements', 'Walkthrough Goods'],
  '/sales/customer-credits': ['Customer Credits'],
  '/expenses/vendor-credits': ['Vendor Credits'],
  '/expenses/recurring-bills': ['Recurring Bills'],
  '/reports/expense-by-vendor': ['Expense by Vendor', 'Walkthrough Paper'],
  '/reports/income-by-customer': ['Income by Customer', 'Walkthrough Goods'],
  '/reports/workers-comp': ["Workers' Comp Payroll", 'My Company'],
  '/reports/profit-loss-by-location': ['Profit & Loss by Location', 'My Company'],
  '/reports/audit-trail': ['Audit Trail', 'invoices', 'journal_entries'],
  '/reports/new-hires': ['New Hires', 'Walker', 'Reyes'],
  '/reports/prevailing-wage': ['Prevailing Wage & Fringe Report', 'My Company'],
  '/settings/tax-jurisdictions': ['Tax Jurisdictions', 'Texas'],
  '/vendors/subcontractors': ['Subcontractors & 1099 Vendors'],
  '/receipts': ['Receipts', 'harbor-signs'],
  '/bills/pay': ['Pay Bills', 'BILL-0001', 'Walkthrough Paper'],
  '/settings': ['Settings', 'My Company', 'billing@walkthrough.test'],
  '/settings/opening-balances': ['Opening Balances', 'Walk Checking'],
  '/settings/export': ['Export & Backup', 'Data Summary', '1 Customers'],
  '/settings/encryption': ['Data Encryption', 'Encryption Disabled'],
  '/settings/password': ['App Password'],
  '/settings/quickbooks-connector': ['QuickBooks Web Connector'],
  '/settings/import/iif': ['Import a QuickBooks IIF File'],
  '/settings/import/orders': ['Import Orders & Invoices'],
  '/settings/import': ['Import Data'],
  '/settings/companies': ['Companies', 'My Company'],
  '/settings/accountant-copy': ["Accountant's Copy"],
  '/settings/multi-user': ['Multi-User', 'Walk Clerk'],
  '/settings/connect': ['Connect to a Host'],
  '/settings/classes': ['Classes', 'Retail'],
  '/settings/locations': ['Locations', 'Main Street'],
  '/settings/about': ['About Velquorn'],
  '/customers': ['Customers', 'Walkthrough Goods', 'ada@walkthrough.test'],
  '/customers/new': ['New Customer'],
  '/customers/:id': ['Walkthrough Goods', 'Sam Ortiz', 'INV-1000', 'EST-1000', 'SO-1001'],
  '/customers/:id/edit': ['Edit Customer', 'Walkthrough Goods', 'ada@walkthrough.test', '1 Main Street'],
  '/invoices': ['Invoices', 'INV-1000', 'Walkthrough Goods'],
  '/invoices/new': ['New Invoice'],
  '/invoices/:id': ['INV-1000', 'Walkthrough Goods', 'Shelving install'],
  '/invoices/:id/edit': ['Edit Invoice', 'Walkthrough Goods', 'Shelving install'],
  '/sales-orders': ['Sales Orders', 'SO-1001', 'Walkthrough Goods'],
  '/sales-orders/new': ['New Sales Order'],
  '/sales-orders/:id': ['SO-1001', 'Walkthrough Goods', 'Shelving survey'],
  '/sales-orders/:id/edit': ['Edit SO-1001', 'Walkthrough Goods', 'Shelving survey'],
  '/estimates': ['Estimates', 'EST-1000', 'Walkthrough Goods'],
  '/estimates/new': ['New Estimate'],
  '/estimates/:id': ['Estimate EST-1000', 'Walkthrough Goods', 'Shelving survey'],
  '/estimates/:id/edit': ['Edit Estimate EST-1000', 'Walkthrough Goods', 'Shelving survey'],
  '/inventory': ['Inventory', 'Walnut Shelf', 'WS-1'],
  '/inventory/new': ['New Product'],
  '/inventory/:id': ['Walnut Shelf', 'WS-1'],
  '/inventory/:id/edit': ['Edit Product', 'Walnut Shelf', 'WS-1'],
  '/services': ['Services', 'Assembly'],
  '/services/new': ['New Service'],
  '/services/:id': ['Assembly'],
  '/services/:id/edit': ['Edit Service', 'Assembly'],
  '/projects': ['Projects', 'Shop Fit-out', 'Walkthrough Goods'],
  '/projects/new': ['New Project'],
  '/projects/:id': ['Shop Fit-out'],
  '/projects/:id/edit': ['Edit Project', 'Shop Fit-out', 'Walkthrough Goods'],
  '/payroll/pay-runs': ['Pay Runs', 'PR-'],
  '/payroll/pay-runs/new': ['New Pay Run', 'Walker'],
  '/payroll/pay-runs/:id': ['Pay Run PR-', 'Walker', 'Reyes'],
  '/payroll/pay-runs/:id/edit': ['Pay Run PR-', 'Walker', 'Reyes'],
  '/budgets': ['Budgets', 'Walk Budget'],
  '/budgets/new': ['New Budget'],
  '/budgets/:id': ['Walk Budget'],
  '/budgets/:id/edit': ['Edit Budget', 'Walk Budget'],
  '/vendors': ['Vendors', 'Walkthrough Paper', 'ap@paper.test'],
  '/vendors/new': ['New Vendor'],
  '/vendors/:id': ['Walkthrough Paper', 'ap@paper.test', 'BILL-0001'],
  '/vendors/:id/edit': ['Edit Vendor', 'Walkthrough Paper', 'ap@paper.test'],
  '/purchase-orders': ['Purchase Orders', 'PO-0001', 'Walkthrough Paper'],
  '/purchase-orders/new': ['New Purchase Order'],
  '/purchase-orders/:id': ['PO-0001', 'Walkthrough Paper', 'Printer paper'],
  '/purchase-orders/:id/edit': ['Edit Purchase Order', 'PO-0001', 'Printer paper'],
  '/bills': ['Bills & Expenses', 'BILL-0001', 'Walkthrough Paper'],
  '/bills/new': ['New Bill'],
  '/bills/:id': ['BILL-0001', 'Walkthrough Paper', 'Printer paper'],
  '/bills/:id/edit': ['Edit Bill', 'BILL-0001', 'Printer paper'],
  '/recurring-invoices': ['Recurring Invoices', 'Walkthrough Goods'],
  '/recurring-invoices/new': ['New Recurring Invoice'],
  '/recurring-invoices/:id': ['Recurring Invoice', 'Walkthrough Goods', 'Shelving survey'],
  '/recurring-invoices/:id/edit': ['Edit Recurring Invoice', 'Walkthrough Goods', 'Shelving survey'],
}

// Where an address that forwards lands (the walk's books have one bank account): the route, and
// the address given the walk's records.
const LANDS_ON = {
  '/payroll/employees/:id': ['/payroll/employees/:id/edit', (r) => `/payroll/employees/${r.employee}/edit`],
  '/banking/register': ['/banking/accounts/:id/register', (r) => `/banking/accounts/${r.bankAccount}/register`],
  '/banking/reconcile': [
    '/banking/accounts/:id/statement-reconciliation',
    (r) => `/banking/accounts/${r.bankAccount}/statement-reconciliation`,
  ],
}

/**
 * What the screen in the main area shows: its first heading, its text and what its fields hold
 * (the chosen option of a list, not the ones offered), and the errors it states.
 */
function readScreen(page) {
  return page.evaluate(() => {
    const main = document.querySelector('.app-main')
    const fields = [...main.querySelectorAll('input, textarea')]
      .filter((e) => e.type !== 'checkbox' && e.type !== 'radio')
      .map((e) => e.value)
    const chosen = [...main.querySelectorAll('select')].map((s) => s.selectedOptions[0]?.textContent ?? '')
    // The text of a list's offered options is no data shown: it is left out.
    const walker = document.createTreeWalker(main, NodeFilter.SHOW_TEXT, {
      acceptNode: (n) => (n.parentElement?.closest('option') ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
    })
    let text = ''
    for (let n = walker.nextNode(); n; n = walker.nextNode()) text += n.textContent + ' '
    return {
      heading: main.querySelector('h1')?.textContent.replace(/\s+/g, ' ').trim() ?? null,
      shown: [text, ...fields, ...chosen].join('\n').replace(/[ \t]+/g, ' '),
      errors: [...main.querySelectorAll('[role="alert"], .notice-error')].map((e) => e.textContent.trim()).filter(Boolean),
      header: document.querySelector('[data-testid="header-title"]')?.textContent.trim() ?? null,
      title: document.title,
      path: location.pathname,
    }
  })
}

// The bookkeeper's walk: every route of the router on books with one record of each kind, each
// screen reached as a link reaches it (one page load for the whole walk). Each must come up under
// its title with its own heading and what it shows of the books, with no error stated on it, no
// page or console error, no command refused, and no critical or serious accessibility finding.
test('every screen of the route table shows its heading and its records on seeded books, without an error or a serious accessibility finding', async (t) => {
  const app = await openApp()
  try {
    const { page, server } = app
    // Screens are checked as a person sees them, not under the first-run set-up.
    await skipWelcome(page)
    const records = await seedWalk(page)
    const routes = await page.evaluate(() =>
      document
        .querySelector('#app')
        .__vue_app__.config.globalProperties.$router.getRoutes()
        .map((r) => ({ path: r.path, title: r.meta?.title ?? null })),
    )
    assert.ok(routes.length > 100, `only ${routes.length} routes found`)
    // Each address the walk opens, with the entry of SCREENS that says what it shows: a route with
    // an optional parameter is two screens, keyed without the parameter and with it.
    const stops = routes.flatMap((route) => {
      const addresses = addressesOf(route.path, records)
      return addresses.map((address, i) => ({
        route,
        address,
        key: addresses.length > 1 && i === 0 ? route.path.replace(/\/:\w+\?$/, '') : route.path,
      }))
    })
    assert.deepEqual(stops.map((s) => s.key).filter((k) => !SCREENS[k]), [], 'screens the walk does not know what to expect of')
    const titleOf = new Map(routes.map((r) => [r.path, r.title]))
    const log = accessibilityLog()
    const commands = watchCommands(page)
    // The dashboard was open while the books were seeded: the walk opens it afresh.
    await navigate(page, '/settings/about')
    // One page load for the whole walk: a mark on the window shows no route reloaded the page.
    await page.evaluate(() => (window.routeWalkMark = true))
    // Every screen is walked; what is wrong is gathered and told at the end, screen by screen.
    const wrong = []
    for (const { route, address, key } of stops) {
      const [heading, ...shows] = SCREENS[key]
      const seen = { errors: app.errors.length, console: app.consoleErrors.length, failed: commands.failed.length }
      await navigate(page, address)
      await commands.settled()
      // A screen may read in steps (an account first, then its payments): it is read again until it
      // shows all it should, for ten seconds at most.
      const complete = (s) => s.heading?.startsWith(heading) && shows.every((want) => s.shown.includes(want))
      let screen = await readScreen(page)
      for (const deadline = Date.now() + 10_000; !complete(screen) && Date.now() < deadline; ) {
        await new Promise((r) => setTimeout(r, 100))
        await commands.settled()
        screen = await readScreen(page)
      }
      const [landingRoute, landing] = LANDS_ON[route.path] ? [LANDS_ON[route.path][0], LANDS_ON[route.path][1](records)] : [route.path, address]
      const title = titleOf.get(landingRoute)
      const problems = [
        screen.path !== landing && `landed on ${screen.path}`,
        screen.title !== `${title} - Velquorn` && `window title ${JSON.stringify(screen.title)}`,
        screen.header !== title && `header ${JSON.stringify(screen.header)}`,
        !screen.heading?.startsWith(heading) && `headed ${JSON.stringify(screen.heading)}, not ${JSON.stringify(heading)}`,
        ...shows.filter((want) => !screen.shown.includes(want)).map((want) => `does not show ${JSON.stringify(want)}`),
        ...screen.errors.map((e) => `states an error: ${e}`),
        ...app.errors.slice(seen.errors).map((e) => `page error: ${e}`),
        ...pageConsoleErrors(app.consoleErrors.slice(seen.console)).map((e) => `console error: ${e}`),
        ...commands.failed.slice(seen.failed).map((e) => `command refused: ${e}`),
      ].filter(Boolean)
      if (problems.length > 0) wrong.push(`${address}: ${problems.join('; ')}`)
      log.add(address, await checkAccessibility(page))
    }
    assert.deepEqual(wrong, [], `screens that are not as they should be:\n${wrong.join('\n')}`)
    assert.equal(await page.evaluate(() => window.routeWalkMark), true, 'a route reloaded the page')
    t.diagnostic(`${stops.length} addresses of ${routes.length} routes walked`)
    reportAccessibility(t, log)
    await page.goto(`${server.origin}/`)
    await page.waitForSelector('.app-main')
    if (process.env.VELQUORN_SCREENSHOT) await page.screenshot({ path: process.env.VELQUORN_SCREENSHOT })
  } finally {
    assert.equal(await app.close(), 0)
  }
})

// Each open dialog is checked on its own: the screen underneath is the walk's to check.
// The last two tests meet the first-run set-up of a company under its new name, so they share a
// company that nothing renames; each looks only at what it makes or plants itself.
const firstRun = sharedServer()

test('the shared dialogs, open, have no serious accessibility finding', async (t) => {
  const app = await openApp({ server: firstRun })
  try {
    const { page } = app
    const log = accessibilityLog()

    await page.waitForSelector(testid('welcome-setup'))
    log.add('first-run set-up', await checkAccessibility(page, testid('welcome-setup')))
    await page.click(testid('welcome-skip'))
    await page.waitForSelector(testid('welcome-setup'), { state: 'detached' })

    // The dialog frame, as a screen's own dialog uses it.
    await navigate(page, '/ledger/accounts')
    await page.click(testid('coa-add'))
    await page.waitForSelector(testid('account-dialog'))
    log.add('dialog frame', await checkAccessibility(page, testid('account-dialog')))
    await page.keyboard.press('Escape')
    await page.waitForSelector(testid('account-dialog'), { state: 'detached' })

    await page.keyboard.press('Control+k')
    await page.waitForSelector(testid('command-palette-row'))
    log.add('command palette', await checkAccessibility(page, testid('command-palette')))
    await page.fill(testid('command-palette-input'), 'zzzz')
    await page.waitForSelector(testid('command-palette-empty'))
    log.add('command palette, no match', await checkAccessibility(page, testid('command-palette')))
    await page.keyboard.press('Escape')
    await page.waitForSelector(testid('command-palette'), { state: 'detached' })

    // The question every screen asks through the shared dialogs, over a record's page.
    const created = await invokeOk(page, 'create_customer', { customer: { company_name: 'Check Point Ltd', is_active: true } })
    const id = typeof created === 'object' ? created.id : created
    await navigate(page, `/customers/${id}`)
    await page.click(testid('customer-delete'))
    await page.waitForSelector(testid('app-dialogs'))
    log.add('question dialog', await checkAccessibility(page, testid('app-dialogs')))
    await page.keyboard.press('Escape')
    await page.waitForSelector(testid('app-dialogs'), { state: 'detached' })

    // The date box of every form, with its calendar open.
    await navigate(page, '/ledger/journal-entries/new')
    await page.click('#je-date')
    await page.waitForSelector('.date-input__popup')
    log.add('date box, calendar open', await checkAccessibility(page, '.date-input'))
    await page.keyboard.press('Escape')

    // An overdue invoice gives the bell a count, which its name must carry as shown.
    await invokeOk(page, 'create_invoice', {
      invoice: {
        invoice_number: '',
        customer_id: id,
        invoice_date: '2024-01-02',
        due_date: '2024-02-01',
        status: 'sent',
        line_items: [{ description: 'Late work', quantity: 1, unit_price: 10, line_order: 0 }],
      },
    })
    await page.click(testid('notifications-button'))
    await page.waitForSelector(testid('notifications-panel'))
    log.add('notifications panel', await checkAccessibility(page, testid('notifications-panel')))
    await page.keyboard.press('Escape')
    await page.waitForSelector(testid('notifications-badge'))
    log.add('notifications bell with a count', await checkAccessibility(page, testid('notifications-button')))

    // An empty list's sentence with its link to make the first record.
    await navigate(page, '/projects')
    await page.waitForSelector(testid('project-empty'))
    log.add('empty list with a link', await checkAccessibility(page, testid('project-empty')))

    // The sign-in dialog belongs to a machine paired with a host; a pairing is put in the page's
    // store, as loading the profile would, so the company menu offers to reconnect.
    await page.evaluate(() => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia
      pinia._s.get('remote').profile = { address: '127.0.0.1:9', last_login: 'ana' }
    })
    await page.click(testid('company-card'))
    await page.waitForSelector(testid('company-menu-reconnect'))
    log.add('company menu', await checkAccessibility(page, testid('company-menu')))
    await page.click(testid('company-menu-reconnect'))
    await page.waitForSelector(testid('remote-sign-in-dialog'))
    log.add('sign-in dialog', await checkAccessibility(page, testid('remote-sign-in-dialog')))

    reportAccessibility(t, log)
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

// Guards the checks above against passing because nothing was checked: the checker runs under
// the page's own policy, and a fault put on the page is reported as one that fails.
test('the accessibility checker runs under the page policy and reports a serious finding', async () => {
  const app = await openApp({ server: firstRun })
  try {
    const { page } = app
    await skipWelcome(page)
    const policy = await page.evaluate(async () => (await fetch(location.href)).headers.get('content-security-policy'))
    assert.match(policy ?? '', /script-src 'self'/)

    // A short screen, so the planted words are drawn where the checker can read their colours.
    await navigate(page, '/invoices')
    await page.waitForSelector(testid('invoice-list'))
    assert.deepEqual(await checkAccessibility(page, '.app-main'), [])
    await page.evaluate(() => {
      const p = document.createElement('p')
      p.textContent = 'Pale words on white'
      p.style.color = '#d0d0d0'
      p.style.background = '#ffffff'
      const box = document.createElement('input')
      box.setAttribute('aria-expanded', 'false')
      box.setAttribute('aria-label', 'A box that claims to expand')
      document.querySelector('.app-main').append(p, box)
    })
    const log = accessibilityLog()
    log.add('planted faults', await checkAccessibility(page))
    assert.deepEqual(
      log.findings.map((f) => `${f.rule} ${f.impact}`).sort(),
      ['aria-allowed-attr critical', 'color-contrast serious'],
    )
    assert.match(log.blocking(), /planted faults: aria-allowed-attr \(critical\)[\s\S]*planted faults: color-contrast \(serious\)/)
    // Each finding names the elements it is about.
    assert.deepEqual(
      log.findings.flatMap((f) => f.targets.map((t) => t.target)),
      ['input[aria-label="A box that claims to expand"]', '#main-content > p'],
    )
    assert.deepEqual(pageConsoleErrors(app.consoleErrors), [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})
