// The page's frame as a person meets it: a deep address opened or reloaded directly, the window
// title, and every screen of the route table opening without an error on the page and without a
// critical or serious accessibility finding, the shared dialogs' open state included.
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import path from 'node:path'
import { test } from 'node:test'
import { fileURLToPath } from 'node:url'
import {
  accessibilityLog,
  checkAccessibility,
  invoke,
  invokeOk,
  navigate,
  openApp,
  reportAccessibility,
  skipWelcome,
  testid,
  until,
} from './harness.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))

// Every path of the route table, with a sample id for its parameters. Read from the table's
// source so a new route is visited without touching this test.
async function routePaths() {
  const source = await readFile(path.join(here, '../src/router/routes.ts'), 'utf8')
  const paths = new Set()
  for (const m of source.matchAll(/\[\s*'(\/[^']*)',\s*'[^']+',/g)) paths.add(m[1])
  for (const m of source.matchAll(/family\(\s*'(\/[^']+)'/g)) {
    for (const suffix of ['', '/new', '/1', '/1/edit']) paths.add(m[1] + suffix)
  }
  for (const m of source.matchAll(/path:\s*'(\/[^']*)'/g)) paths.add(m[1])
  return [...paths].map((p) => p.replace(/:[A-Za-z]+\??/g, '1'))
}

// One record of each kind the built screens show, so that the walk's sample id opens a real
// record and the lists have rows to check, not only their empty states.
async function seedRecords(page) {
  // A bank account over the checking account, with a check written first (so that the walk's
  // sample id, 1, is a register entry) and a statement reconciliation begun: the account's
  // register, feed, check and reconciliation screens open real records.
  const chart = await invokeOk(page, 'get_accounts')
  const bank = await invokeOk(page, 'create_bank_account', {
    account: {
      name: 'Walk Checking', account_type: 'checking', current_balance: 0,
      ledger_account_id: chart.find((a) => a.system_role === 'checking').id,
    },
  })
  const check = await invokeOk(page, 'create_bank_register_entry', {
    entry: {
      bank_account_id: bank.id, entry_type: 'check', date: '2026-01-08', amount: 40, payee: 'Dock Rentals',
      category_account_id: chart.find((a) => a.category === 'expense' && a.is_active).id,
    },
  })
  assert.equal(check, 1, 'the check is not the first journal entry')
  await invokeOk(page, 'start_bank_reconciliation', { bankAccountId: bank.id, statementDate: '2026-01-31', statementEndingBalance: -40 })
  const customer = await invokeOk(page, 'create_customer', {
    customer: {
      company_name: 'Walkthrough Goods',
      first_name: 'Ada',
      email: 'ada@walkthrough.test',
      billing_address_line1: '1 Main Street',
      billing_city: 'Austin',
      billing_state: 'TX',
      is_active: true,
    },
  })
  const customerId = typeof customer === 'object' ? customer.id : customer
  await invokeOk(page, 'create_customer_contact', {
    contact: { customer_id: customerId, name: 'Sam Ortiz', title: null, email: null, phone: null, is_primary: true },
  })
  // A sent invoice, part paid into Undeposited Funds: its screen shows its actions and payments,
  // and the deposit screen a payment row to tick.
  const invoice = await invokeOk(page, 'create_invoice', {
    invoice: {
      invoice_number: '', customer_id: customerId, invoice_date: '2026-01-10', due_date: '2026-02-09', status: 'sent',
      line_items: [{ description: 'Shelving install', quantity: 2, unit_price: 120, tax_amount: 0, line_order: 1 }],
    },
  })
  await invokeOk(page, 'record_payment', {
    payment: { invoice_id: invoice.id, payment_date: '2026-01-20', amount: 100, payment_method: 'check', reference_number: '2201', to_undeposited_funds: true },
  })
  await invokeOk(page, 'create_product', { product: { name: 'Walnut Shelf', sku: 'WS-1', unit_price: 80, cost_price: 35, track_inventory: true } })
  await invokeOk(page, 'create_service', { service: { name: 'Assembly', default_price: 45, is_taxable: false, is_active: true } })
  const [debit, credit] = (await invokeOk(page, 'get_accounts')).filter((a) => a.is_active)
  const line = (account, amount, order) => ({
    id: null, account_id: account.id, description: null, line_order: order, class_id: null, location_id: null,
    debit_amount: amount > 0 ? amount : 0, credit_amount: amount < 0 ? -amount : 0,
  })
  await invokeOk(page, 'create_journal_entry', {
    entry: {
      id: null, entry_number: 'JE-WALK-1', entry_date: '2026-01-15', description: 'Owner funds the till',
      source_type: null, source_id: null, is_posted: true, is_adjusting: false, is_closing: false,
      lines: [line(debit, 250, 0), line(credit, -250, 1)],
    },
  })
  // A budget with a line and an alert, so the budget screens open a real one.
  const budgetId = await invokeOk(page, 'create_budget', {
    budget: {
      name: 'Walk Budget', fiscal_year: 2026, start_date: '2026-01-01', end_date: '2026-12-31', budget_type: 'annual',
      status: 'active', total_budgeted: 0, total_spent: 0,
    },
  })
  await invokeOk(page, 'create_budget_item', {
    item: {
      budget_id: budgetId, account_id: debit.id, period_start: '2026-01-01', period_end: '2026-12-31',
      budgeted_amount: 500, actual_amount: 0, variance: 500,
    },
  })
  await invokeOk(page, 'create_budget_alert', {
    alert: { budget_id: budgetId, budget_item_id: null, alert_type: 'threshold', threshold_percent: 80, is_enabled: true },
  })
  // A vendor and one bill of theirs, so the vendor and bill screens open real records.
  const vendorId = await invokeOk(page, 'create_vendor', {
    vendor: { company_name: 'Walkthrough Paper', email: 'ap@paper.test', city: 'Austin', state: 'TX', is_active: true },
  })
  const expense = (await invokeOk(page, 'get_accounts')).find((a) => a.category === 'expense' && a.is_active)
  await invokeOk(page, 'create_bill', {
    bill: {
      bill_number: 'BILL-0001', vendor_id: vendorId, bill_date: '2026-01-20', due_date: '2026-02-19', status: 'unpaid',
      subtotal: 40, tax_amount: 0, total: 40, amount_paid: 0, balance_due: 40,
      line_items: [{ account_id: expense.id, description: 'Printer paper', quantity: 4, unit_price: 10, line_total: 40, line_order: 0 }],
    },
  })
  // A purchase order from that vendor, so the order screens open a real record.
  await invokeOk(page, 'create_purchase_order', {
    order: {
      po_number: 'PO-0001', vendor_id: vendorId, order_date: '2026-01-18', status: 'sent', subtotal: 40, tax_amount: 0, total: 40,
      line_items: [{ description: 'Printer paper', quantity: 4, unit_price: 10, received_quantity: 0, line_total: 40, line_order: 0 }],
    },
  })
  // An employee with bank details, so the employee form opens with its panels and the direct
  // deposit screen lists someone; a pay run of theirs for the pay-run screens.
  const employee = await invokeOk(page, 'create_employee', {
    employee: {
      first_name: 'Walker', last_name: 'Reyes', state: 'TX', hire_date: '2026-01-05', pay_rate: 52000,
      bank_routing_number: '011000015', bank_account_number: '123456789', bank_account_type: 'checking',
    },
  })
  await invokeOk(page, 'create_pay_run', {
    payPeriodStart: '2026-01-01', payPeriodEnd: '2026-01-14', payDate: '2026-01-20', employeeIds: [employee.id],
  })
  // The customer's other documents: an estimate, a sales order, a project and a recurring invoice.
  const lines = [{ description: 'Shelving survey', quantity: 1, unit_price: 60 }]
  await invokeOk(page, 'create_estimate', {
    estimate: { estimate_number: '', customer_id: customerId, estimate_date: '2026-01-12', line_items: lines },
  })
  await invokeOk(page, 'create_sales_order', {
    order: { order_number: '', customer_id: customerId, order_date: '2026-01-12', line_items: lines },
  })
  await invokeOk(page, 'create_project', { project: { name: 'Shop Fit-out', customer_id: customerId } })
  await invokeOk(page, 'create_recurring_invoice', {
    recurring: {
      customer_id: customerId, frequency: 'monthly', start_date: '2026-02-01', next_run_date: '2026-02-01',
      template_data: JSON.stringify({ line_items: lines, discount_percent: 0 }),
    },
  })
}

// A refused command is caught by its answer (failedCommands), not by the line the browser logs
// about the failed request; every other console error says something about the page.
const pageConsoleErrors = (errors) => errors.filter((e) => !e.startsWith('Failed to load resource'))

/**
 * The commands the page sends, watched for as long as the page lives: `failed` lists every one not
 * answered with success, as "name (status): answer"; `settled()` resolves once none is under way,
 * so that a screen's refused load is laid at its own route's door. A screen that sends a command
 * the core refuses (an argument left out, a command it does not have) shows the person less than
 * it should, even when it hides the error.
 */
function watchCommands(page) {
  const failed = []
  const underWay = new Set()
  const isCommand = (request) => new URL(request.url()).pathname.startsWith('/ipc/')
  page.on('request', (request) => {
    if (isCommand(request)) underWay.add(request)
  })
  page.on('requestfailed', (request) => {
    if (!underWay.delete(request)) return
    failed.push(`${request.url()}: ${request.failure()?.errorText ?? 'failed'}`)
  })
  page.on('requestfinished', async (request) => {
    if (!underWay.has(request)) return
    // The screen may close while an answer is still being read: that answer counts for nothing.
    const response = await request.response().catch(() => null)
    if (response && !response.ok()) {
      const name = decodeURIComponent(new URL(request.url()).pathname.slice('/ipc/'.length))
      failed.push(`${name} (${response.status()}): ${await response.text().catch(() => '')}`)
    }
    underWay.delete(request)
  })
  return { failed, settled: () => until(() => underWay.size === 0, 'the screen\'s commands to be answered') }
}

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

test('every screen of the route table opens without a page error or a serious accessibility finding', async (t) => {
  const app = await openApp()
  try {
    const { page, server } = app
    // Screens are checked as a person sees them, not under the first-run set-up.
    await skipWelcome(page)
    await seedRecords(page)
    const paths = await routePaths()
    assert.ok(paths.length > 50, `only ${paths.length} routes found`)
    const log = accessibilityLog()
    const commands = watchCommands(page)
    // One page load for the whole walk: a mark on the window shows no route reloaded the page.
    await page.evaluate(() => (window.routeWalkMark = true))
    for (const p of paths) {
      await navigate(page, p)
      await commands.settled()
      assert.deepEqual(app.errors, [], `page error on ${p}`)
      assert.deepEqual(pageConsoleErrors(app.consoleErrors), [], `console error on ${p}`)
      assert.deepEqual(commands.failed, [], `failed command on ${p}`)
      log.add(p, await checkAccessibility(page))
    }
    assert.equal(await page.evaluate(() => window.routeWalkMark), true, 'a route reloaded the page')
    reportAccessibility(t, log)
    await page.goto(`${server.origin}/`)
    await page.waitForSelector('.app-main')
    if (process.env.VELQUORN_SCREENSHOT) await page.screenshot({ path: process.env.VELQUORN_SCREENSHOT })
  } finally {
    assert.equal(await app.close(), 0)
  }
})

// Each open dialog is checked on its own: the screen underneath is the walk's to check.
test('the shared dialogs, open, have no serious accessibility finding', async (t) => {
  const app = await openApp()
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

    await page.click(testid('notifications-button'))
    await page.waitForSelector(testid('notifications-panel'))
    log.add('notifications panel', await checkAccessibility(page, testid('notifications-panel')))
    await page.keyboard.press('Escape')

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
  const app = await openApp()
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
    assert.deepEqual(pageConsoleErrors(app.consoleErrors), [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})
