// Employees and direct deposit against a real `velquorn --serve`: an employee set up through the
// form with a state withholding certificate and then a local tax, and a prenote file saved from
// the direct deposit screen. Each scenario's company file keeps the books afterwards. The time
// the employee list and the edit form take to open is printed, not asserted.
import assert from 'node:assert/strict'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { booksFolder, expectBooksKept } from './booksInvariants.mjs'
import { goTo, invokeOk, openApp, skipWelcome, testid, waitForFile } from './harness.mjs'

/** Types a date into the page's date box and leaves it, as a person does. */
async function typeDate(page, selector, mmddyyyy) {
  await page.fill(selector, mmddyyyy)
  await page.press(selector, 'Tab')
}

test('an employee set up with a state withholding certificate and a local tax', async (t) => {
  const appdata = await booksFolder()
  const app = await openApp({ appdata })
  let stopped = false
  try {
    const { page } = app
    await skipWelcome(page)
    const columbus = await invokeOk(page, 'create_local_tax_definition', {
      definition: { name: 'Columbus City Tax', jurisdiction: 'Columbus', tax_type: 'flat', default_rate: 0.025, is_employer_paid: false, is_active: true, display_order: 0 },
    })

    // --- the list, empty, then a new employee through the form --------------------------------
    let started = performance.now()
    await goTo(page, 'payroll', '/payroll/employees')
    await page.waitForSelector(testid('employee-empty'))
    const listMs = performance.now() - started
    await page.click(testid('employee-add'))
    await page.waitForURL((url) => url.pathname === '/payroll/employees/new')
    await page.fill(testid('ef-first'), 'Dana')
    await page.fill(testid('ef-last'), 'Reyes')
    await page.selectOption(testid('ef-state'), 'OH')
    await typeDate(page, '#ef-hire', '01/05/2026')
    await page.selectOption(testid('ef-pay-type'), 'hourly')
    await page.fill(testid('ef-rate'), '25')
    await page.selectOption(testid('ef-frequency'), 'semimonthly')
    assert.equal((await page.textContent(testid('preview-period'))).trim(), '$2,166.75')

    // The state section follows the residence state's certificate.
    await page.waitForSelector(`${testid('state-intro')}:has-text("IT 4 (OH)")`)
    await page.selectOption(testid('ef-state-status'), 'married_filing_jointly')
    await page.fill(testid('ef-state-allowances'), '2')
    await page.fill(testid('ef-state-extra'), '15')
    await page.click(testid('employee-save'))
    await page.waitForURL((url) => url.pathname === '/payroll/employees')
    await page.waitForSelector(testid('employee-row'))
    assert.equal((await page.textContent(testid('employee-total'))).trim(), '1')

    const [listed] = await invokeOk(page, 'get_employees', { filter: {} })
    const stored = await invokeOk(page, 'get_employee', { id: listed.id })
    assert.deepEqual(
      [stored.state, stored.hire_date, stored.pay_type, stored.pay_rate, stored.state_filing_status, stored.state_allowances, stored.state_extra_withholding],
      ['OH', '2026-01-05', 'hourly', 25, 'married_filing_jointly', 2, 15],
    )

    // --- the edit form: a local tax assigned at a rate of the employee's own --------------------
    started = performance.now()
    await page.click(testid('employee-row'))
    await page.waitForURL((url) => url.pathname === `/payroll/employees/${listed.id}/edit`)
    await page.waitForSelector(testid('local-tax-empty'))
    const formMs = performance.now() - started
    await page.click(testid('local-tax-add'))
    await page.selectOption(testid('lt-choice'), String(columbus.id))
    await page.fill(testid('lt-rate'), '2.25')
    await page.click(testid('lt-assign'))
    await page.waitForSelector(`${testid('local-tax-row')}:has-text("2.250% (custom)")`)
    const assigned = await invokeOk(page, 'get_employee_local_taxes', { employeeId: listed.id })
    assert.deepEqual(assigned.map((a) => [a.local_tax_id, a.rate_override]), [[columbus.id, 0.0225]])

    // The form saved again keeps the certificate fields as they were.
    await page.click(testid('employee-save'))
    await page.waitForURL((url) => url.pathname === '/payroll/employees')
    const again = await invokeOk(page, 'get_employee', { id: listed.id })
    assert.deepEqual([again.state_filing_status, again.state_allowances], ['married_filing_jointly', 2])

    t.diagnostic(`employee list opened in ${listMs.toFixed(0)} ms, edit form in ${formMs.toFixed(0)} ms`)
    assert.deepEqual(app.errors, [])
    assert.equal(await app.close(), 0)
    stopped = true
    await expectBooksKept(appdata)
  } finally {
    if (!stopped) {
      await app.close()
      await rm(appdata, { recursive: true, force: true })
    }
  }
})

test('a prenote file made from the direct deposit screen, then taken back', async () => {
  const appdata = await booksFolder()
  const folder = await mkdtemp(path.join(tmpdir(), 'velquorn-prenote-'))
  const app = await openApp({ appdata })
  let stopped = false
  try {
    const { page } = app
    await skipWelcome(page)
    await invokeOk(page, 'create_employee', {
      employee: {
        first_name: 'Grace', last_name: 'Hopper', state: 'OH', hire_date: '2026-01-05', pay_rate: 60000,
        bank_name: 'First Bank', bank_routing_number: '011000015', bank_account_number: '123456789', bank_account_type: 'checking',
      },
    })
    const chosen = path.join(folder, 'prenote.txt')
    await page.route('**/ipc/save_file_parented', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(chosen) }),
    )

    await goTo(page, 'payroll', '/payroll/direct-deposit')
    await page.waitForSelector(testid('dd-settings'))
    assert.equal(await page.isChecked(testid('dd-tick')), true)
    assert.equal(await page.isDisabled(testid('dd-prenote-save')), true)

    // The bank's details, with the routing number typed with dashes.
    await page.fill(testid('dd-routing'), '011-000-01')
    await page.waitForSelector(testid('dd-routing-error'))
    assert.equal(await page.isDisabled(testid('dd-save')), true)
    await page.fill(testid('dd-routing'), '011-000-015')
    await page.fill('#dd-bank-name', 'First Bank')
    await page.fill(testid('dd-company-id'), '1123456789')
    await page.fill(testid('dd-origin'), '1123456789')
    await page.fill('#dd-company-name', 'Harbor Supply')
    await page.fill('#dd-origin-name', 'HARBOR SUPPLY')
    await page.click(testid('dd-save'))
    await page.waitForSelector(testid('dd-ready'))
    assert.equal((await invokeOk(page, 'get_direct_deposit_settings')).odfi_routing, '011000015')

    await page.click(testid('dd-prenote-save'))
    await page.waitForSelector(testid('dd-success'))
    // The screen reloads after the save; the file's line shows once it has.
    await page.waitForSelector(testid('dd-file'))
    assert.match(await page.textContent(testid('dd-success')), /^Saved a prenote for 1 account to .*prenote\.txt\./)
    await waitForFile(chosen)
    const lines = (await readFile(chosen, 'ascii')).split(/\r?\n/).filter((l) => l !== '')
    assert.ok(lines.some((l) => l.startsWith('6') && l.slice(1, 3) === '23'), 'a zero-dollar checking prenote entry')
    assert.match(await page.textContent(testid('dd-employee')), /Prenoted [A-Z][a-z]{2} \d{1,2}, \d{4}/)
    assert.equal(await page.isChecked(testid('dd-tick')), false)
    assert.match(await page.textContent(testid('dd-file')), / · 1 account · effective [A-Z][a-z]{2} \d{1,2}, \d{4}/)

    await page.click(testid('dd-take-back'))
    await page.click(testid('app-dialog-ok'))
    await page.waitForSelector(testid('dd-file'), { state: 'detached' })
    assert.deepEqual(await invokeOk(page, 'get_prenote_files'), [])

    assert.deepEqual(app.errors, [])
    assert.equal(await app.close(), 0)
    stopped = true
    await expectBooksKept(appdata)
  } finally {
    await rm(folder, { recursive: true, force: true })
    if (!stopped) {
      await app.close()
      await rm(appdata, { recursive: true, force: true })
    }
  }
})
