// Every route of the page's router, checked by the accessibility checker as a person meets it:
// with a real record behind every address that names one, rows in the lists, each tab of its tab
// bars, the dialogs and pop-ups open (some in a second state too, such as a refused send), the
// calendar of a date box open, and the errors of a refused save. One server, one page and one
// seeded company for the whole walk; the screens are reached through the router, as links on the
// page reach them. Over a minute and a half long, it runs on its own rather than in the browser
// suite: `make a11y`.
import assert from 'node:assert/strict'
import { mkdtemp, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import {
  accessibilityLog,
  checkAccessibility,
  chooseFiles,
  invokeOk,
  navigate,
  openApp,
  reportAccessibility,
  skipWelcome,
  testid,
  watchCommands,
} from './harness.mjs'
import { idOf, seedRecords } from './walkSeed.mjs'

// A one-pixel PNG: a receipt image the core stores as it would a scan.
const RECEIPT_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64')
const CLERK = 'Walk Clerk'

/**
 * What the lists that the shared seed leaves empty need to show a row, and their records; and what
 * the dialogs checked below need behind them: a check waiting to be printed, a pay run processed
 * (for the W-2 page), e-mail set up (for sending an invoice), a receipt, and a user of the hosted
 * company.
 */
async function seedLists(page, made) {
  const vehicle = await invokeOk(page, 'create_vehicle', { vehicle: { name: 'Walk Van', make: 'Ford', model: 'Transit', is_active: true } })
  const rate = await invokeOk(page, 'get_current_mileage_rate', { date: '2026-01-09' })
  const trip = await invokeOk(page, 'create_mileage_entry', {
    entry: {
      entry_date: '2026-01-09', starting_location: 'Shop', ending_location: 'Harbor site', distance: 10, purpose: 'Site visit',
      vehicle_id: idOf(vehicle), rate_per_mile: rate.rate_per_mile, total_amount: Math.round(10 * rate.rate_per_mile * 100) / 100,
    },
  })
  await invokeOk(page, 'create_time_entry', {
    entry: { project_id: made.project, customer_id: made.customer, entry_date: '2026-01-13', duration_minutes: 90, hourly_rate: 60, description: 'Site survey' },
  })
  await invokeOk(page, 'create_class', { class: { name: 'Retail', is_active: true } })
  await invokeOk(page, 'create_location', { location: { name: 'Main Street', is_active: true } })
  await invokeOk(page, 'create_tax_jurisdiction', {
    jurisdiction: { name: 'Texas', jurisdiction_type: 'state', state_code: 'TX', tax_rate: 6.25, is_active: true, filing_frequency: 'monthly' },
  })
  const accounts = await invokeOk(page, 'get_accounts')
  const numbered = (n) => accounts.find((a) => a.account_number === n).id
  await invokeOk(page, 'save_bank_rule', {
    rule: {
      name: 'Office supplies', priority: 100, direction: 'out', match_type: 'contains', match_text: 'OFFICE',
      category_account_id: accounts.find((a) => a.category === 'expense' && a.is_active).id, auto_post: false,
    },
  })
  await invokeOk(page, 'save_fixed_asset', {
    asset: {
      name: 'Delivery van', asset_account_id: numbered('1500'), accumulated_account_id: numbered('1510'), expense_account_id: numbered('6600'),
      acquired_date: '2026-01-02', in_service_date: '2026-01-02', cost: 24000, salvage_value: 0, useful_life_months: 60, method: 'straight_line',
    },
  })
  const income = accounts.find((a) => a.category === 'revenue' && a.is_active)
  await invokeOk(page, 'create_sales_receipt', {
    receipt: { customer_id: made.customer, receipt_date: '2026-01-16', amount: 75, income_account_id: income.id },
  })
  await invokeOk(page, 'create_bank_register_entry', {
    entry: {
      bank_account_id: made.bankAccount, entry_type: 'check', date: '2026-01-21', amount: 65, payee: 'Harbor Signs',
      category_account_id: accounts.find((a) => a.category === 'expense' && a.is_active).id, to_print: true,
    },
  })
  const processed = await invokeOk(page, 'create_pay_run', {
    payPeriodStart: '2026-01-15', payPeriodEnd: '2026-01-28', payDate: '2026-02-03', employeeIds: [made.employee],
  })
  await invokeOk(page, 'approve_pay_run', { id: idOf(processed) })
  await invokeOk(page, 'process_pay_run', { id: idOf(processed) })
  await invokeOk(page, 'update_email_settings', {
    settings: {
      ...(await invokeOk(page, 'get_email_settings')),
      smtp_host: '127.0.0.1', smtp_port: 2525, smtp_username: 'walk', smtp_password: 'walk-mail-secret', smtp_encryption: 'none',
      from_email: 'billing@walkthrough.test', from_name: 'Walkthrough Billing',
    },
  })
  await invokeOk(page, 'upload_receipt', { originalName: 'harbor-signs.png', fileDataBase64: RECEIPT_PNG.toString('base64'), mimeType: 'image/png' })
  await invokeOk(page, 'create_company_user', {
    login: 'clerk', displayName: CLERK, password: 'walk-clerk-password', isAdmin: false,
    grants: [{ area: 'sales', can_read: true, can_write: false }],
  })
  return { mileageEntry: idOf(trip) }
}

// Which seeded record an address opens, by the part of its path before its first parameter.
const RECORD_OF_BASE = {
  '/customers': 'customer',
  '/invoices': 'invoice',
  '/sales-orders': 'salesOrder',
  '/estimates': 'estimate',
  '/inventory': 'product',
  '/services': 'service',
  '/projects': 'project',
  '/payroll/pay-runs': 'payRun',
  '/budgets': 'budget',
  '/vendors': 'vendor',
  '/purchase-orders': 'purchaseOrder',
  '/bills': 'bill',
  '/recurring-invoices': 'recurringInvoice',
  '/mileage': 'mileageEntry',
  '/ledger/journal-entries': 'journalEntry',
  '/payroll/employees': 'employee',
  '/banking/accounts': 'bankAccount',
  '/banking/reconciliations': 'reconciliation',
}
// Parameters that name a record of their own, whatever the address.
const RECORD_OF_PARAM = { entryId: 'check', reconciliationId: 'reconciliation' }

/**
 * The addresses that open a route: its path with its parameters filled from the seeded records;
 * a route with an optional parameter is opened with and without it. A route whose parameters no
 * seeded record fills fails the walk, so that a new screen gets a record of its own.
 */
function addressesOf(routePath, records) {
  const base = routePath.split('/:')[0]
  const fill = (withOptional) =>
    routePath.replace(/\/:(\w+)(\?)?/g, (_, param, optional) => {
      if (optional && !withOptional) return ''
      const kind = RECORD_OF_PARAM[param] ?? RECORD_OF_BASE[base]
      const id = records[kind]
      if (id === undefined || id === null) throw new Error(`no seeded record for :${param} of ${routePath}`)
      return `/${id}`
    })
  return /:\w+\?/.test(routePath) ? [fill(false), fill(true)] : [fill(true)]
}

// The dialogs a screen opens on a click, by route name: the record dialogs, and the dialogs of a
// record's page that work on it. Each is checked open, then closed with Escape. A plain selector
// opens a dialog frame; { open, shows } opens the pop-up `shows` names (a dialog frame when it
// names none), where `open` is a selector to click or a function of the page and the walk's files
// that does what a person does to open it (named by `label`). Each of `then` ({ name, act }) is
// done in the open dialog, and the dialog is checked again as it then shows.
const DIALOGS = {
  'chart-of-accounts': [testid('coa-add')],
  'journal-entries': [testid('je-row'), testid('je-close-period')],
  vehicles: [testid('vehicle-add')],
  'mileage-rates': [testid('rate-add')],
  classes: [testid('class-new')],
  locations: [testid('location-new')],
  currencies: ['role=button[name="Add Currency"]'],
  'tax-jurisdictions': [testid('jurisdiction-add')],
  'bank-rules': [testid('rule-new')],
  'state-tax-tables': [testid('add-table'), testid('import-file')],
  'local-taxes': [testid('local-tax-add')],
  'sales-tax-filings': [testid('filing-create')],
  'time-entries': [testid('tl-edit')],
  'customer-detail': [testid('contact-add'), testid('customer-merge')],
  'invoice-detail': [
    testid('invoice-record-payment'),
    {
      open: testid('invoice-send-email'),
      then: [
        {
          name: 'address refused',
          act: async (page) => {
            await page.fill(testid('invoice-email-to'), 'not an address')
            await page.click(testid('invoice-email-send'))
            await page.waitForSelector(testid('invoice-email-result'))
          },
        },
      ],
    },
  ],
  // The queue of checks to print, one check printed again, and a check voided.
  'bank-register': [testid('reg-print-queue'), testid('reg-print'), testid('reg-void')],
  receipts: [
    {
      label: 'Upload Receipt, a file chosen',
      open: (page, files) => chooseFiles(page, () => page.click(testid('rc-upload')), [files.receipt]),
      shows: testid('rc-upload-dialog'),
    },
    '[data-testid^="rc-card-"]',
  ],
  'w2-forms': [
    {
      label: 'View W-2 of 2026',
      open: async (page) => {
        await page.selectOption(testid('w2-year'), '2026')
        await page.click(testid('w2-view-one'))
      },
    },
    testid('w2-efile'),
  ],
  'pay-run-edit': [testid('prf-alloc'), testid('prf-splits')],
  'multi-user': [testid('user-add'), `role=button[name="Edit ${CLERK}"]`, `role=button[name="Password for ${CLERK}"]`],
  'bill-detail': [testid('bd-pay'), testid('bd-make-recurring')],
  'bill-new': [testid('bf-new-vendor')],
  'employee-edit': [testid('employee-terminate')],
  'project-detail': [testid('pd-add-employee')],
  'product-detail': [testid('stock-add')],
  'budget-detail': [testid('budget-add-alert')],
  // Pop-ups that are no dialog frame: checked by themselves.
  'invoice-edit': [{ open: testid('lie-item'), shows: testid('lie-picker') }],
  'product-new': [{ open: '#product-vendor', shows: testid('vendor-picker-list') }],
}

// New-record forms whose save, with nothing filled in, is refused with the form's list of errors:
// each is checked showing it, by route name and the save button.
const REFUSED_SAVES = {
  'customer-new': testid('cf-submit'),
  'invoice-new': testid('if-submit'),
  'product-new': testid('product-submit'),
  'project-new': testid('pf-submit'),
  'employee-new': testid('employee-save'),
  'mileage-new': testid('trip-save'),
}

const DIALOG = '.app-modal-backdrop'
const CALENDAR = '.date-input:has(.date-input__popup)'

/**
 * Opens the calendar of the first date box inside `scope` that takes input, checks it and closes
 * it again; nothing when there is none.
 */
async function checkCalendar(page, scope, where, log) {
  const box = page.locator(`${scope} .date-input__text:not([disabled])`).first()
  if ((await box.count()) === 0 || !(await box.isVisible())) return false
  await box.click()
  await page.waitForSelector(CALENDAR)
  log.add(`${where}, calendar open`, await checkAccessibility(page, CALENDAR))
  await page.keyboard.press('Escape')
  await page.waitForSelector(CALENDAR, { state: 'detached' })
  return true
}

test('every route of the router, with its records, dialogs and calendars, has no critical or serious accessibility finding', async (t) => {
  const app = await openApp()
  const folder = await mkdtemp(path.join(tmpdir(), 'velquorn-a11y-'))
  try {
    const { page } = app
    // The files a person picks in the walk's dialogs.
    const files = { receipt: path.join(folder, 'harbor-signs.png') }
    await writeFile(files.receipt, RECEIPT_PNG)
    await skipWelcome(page)
    const seeded = await seedRecords(page)
    const records = { ...seeded, ...(await seedLists(page, seeded)) }
    const routes = await page.evaluate(() =>
      document
        .querySelector('#app')
        .__vue_app__.config.globalProperties.$router.getRoutes()
        // A route that only forwards is checked where it lands.
        .filter((r) => !r.redirect)
        .map((r) => ({ name: String(r.name), path: r.path })),
    )
    assert.ok(routes.length > 100, `only ${routes.length} routes found`)
    const commands = watchCommands(page)
    const log = accessibilityLog()

    // The frame around the screens (side menu, header) is the same on every route: it is checked
    // once, whole, and each route's own screen after it.
    log.add('the frame, at the dashboard', await checkAccessibility(page))
    let [visited, dialogs, dialogStates, calendars, tabsChecked, refusals] = [0, 0, 0, 0, 0, 0]
    for (const route of routes) {
      for (const address of addressesOf(route.path, records)) {
        await navigate(page, address)
        await commands.settled()
        log.add(address, await checkAccessibility(page, '.app-main'))
        visited++
        for (const entry of DIALOGS[route.name] ?? []) {
          const { open, label = open, shows = DIALOG, then = [] } = typeof entry === 'string' ? { open: entry } : entry
          try {
            if (typeof open === 'string') await page.click(open)
            else await open(page, files)
            await page.waitForSelector(shows)
          } catch (e) {
            throw new Error(`nothing opened from ${label} on ${address}: ${e.message}`)
          }
          await commands.settled()
          const where = `${address}, opened from ${label}`
          log.add(where, await checkAccessibility(page, shows))
          dialogs++
          if (await checkCalendar(page, shows, where, log)) calendars++
          for (const step of then) {
            await step.act(page)
            await commands.settled()
            log.add(`${where}, ${step.name}`, await checkAccessibility(page, shows))
            dialogStates++
          }
          await page.keyboard.press('Escape')
          await page.waitForSelector(shows, { state: 'detached' })
        }
        // Each tab of the screen's tab bars, as it shows when chosen.
        const tabs = page.locator('.app-main [role="tab"]')
        for (let i = 0, n = await tabs.count(); i < n; i++) {
          const tab = tabs.nth(i)
          if ((await tab.getAttribute('aria-selected')) === 'true' || !(await tab.isVisible())) continue
          const name = (await tab.textContent()).trim()
          await tab.click()
          await commands.settled()
          log.add(`${address}, tab ${name}`, await checkAccessibility(page, '.app-main'))
          tabsChecked++
        }
        if (await checkCalendar(page, '.app-main', address, log)) calendars++
        const save = REFUSED_SAVES[route.name]
        if (save) {
          await page.click(save)
          await page.waitForSelector('.app-main [role="alert"]')
          log.add(`${address}, save refused`, await checkAccessibility(page, '.app-main'))
          refusals++
        }
      }
    }
    t.diagnostic(`${visited} addresses of ${routes.length} routes, ${tabsChecked} more tabs, ${dialogs} dialogs and pop-ups (${dialogStates} of them in a second state), ${calendars} open calendars and ${refusals} refused saves checked`)
    reportAccessibility(t, log)
    assert.deepEqual(app.errors, [])
  } finally {
    await rm(folder, { recursive: true, force: true })
    assert.equal(await app.close(), 0)
  }
})
