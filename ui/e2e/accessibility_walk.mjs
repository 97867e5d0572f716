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
  navigate,
  openApp,
  reportAccessibility,
  skipWelcome,
  testid,
  watchCommands,
} from './harness.mjs'
import { addressesOf, CLERK, RECEIPT_PNG, seedWalk } from './walkSeed.mjs'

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
      // Pressed once it no longer looks faded: before the page has read the e-mail settings, a
      // click only says that e-mail is not set up, and no dialog opens.
      open: `${testid('invoice-send-email')}:not(.btn-faded)`,
      label: testid('invoice-send-email'),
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
    const records = await seedWalk(page)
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
          // A dialog something was typed or picked in asks before it drops that; the question is
          // checked too, then answered.
          const discard = testid('modal-discard-dialog')
          if (await page.locator(discard).count()) {
            log.add(`${where}, asking before discarding`, await checkAccessibility(page, discard))
            await page.click(`${discard} >> role=button[name="Discard"]`)
          }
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
