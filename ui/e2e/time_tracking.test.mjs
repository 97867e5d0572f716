// Projects and timers against a real `velquorn --serve`: a project made through its form, an
// employee on its staff at a rate of their own, a timer started, paused, resumed and stopped on
// the timer screen (priced at the staff rate), and the project's unbilled time invoiced through
// the hand-off to the invoice form, which leaves the entries billed on the new invoice.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { checkAccessibility, goTo, invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

test('a project with a staff rate, a timer paused and stopped, and its time invoiced', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    const customer = await invokeOk(page, 'create_customer', { customer: { company_name: 'Harbor Supply', is_active: true } })
    const employee = await invokeOk(page, 'create_employee', {
      employee: { first_name: 'Dana', last_name: 'Reyes', pay_rate: 30, state: 'TX' },
    })

    // --- the project through its form ----------------------------------------------------------
    await goTo(page, 'time', '/projects')
    await page.waitForSelector(testid('project-empty'))
    await page.click(testid('project-add'))
    await page.waitForURL((url) => url.pathname === '/projects/new')
    await page.waitForSelector(`${testid('pf-customer')} option[value="${customer.id}"]`, { state: 'attached' })
    await page.fill(testid('pf-name'), 'Warehouse fit-out')
    await page.selectOption(testid('pf-customer'), String(customer.id))
    await page.fill(testid('pf-rate'), '60')
    await page.click(testid('pf-submit'))
    await page.waitForURL((url) => url.pathname === '/projects')
    await page.waitForSelector(testid('project-row'))
    await checkAccessibility(page, testid('project-list'))
    const [project] = await invokeOk(page, 'get_projects', { filter: {} })
    assert.equal(project.hourly_rate, 60)

    // --- the employee on its staff at 95 an hour ----------------------------------------------
    await page.click(testid('project-row'))
    await page.waitForURL((url) => url.pathname === `/projects/${project.id}`)
    await page.click(testid('pd-add-employee'))
    await page.waitForSelector(`${testid('pd-employee')} option[value="${employee.id}"]`, { state: 'attached' })
    await page.selectOption(testid('pd-employee'), String(employee.id))
    await page.fill(testid('pd-staff-rate'), '95')
    await page.click(testid('pd-assign'))
    await page.waitForSelector(testid('pd-staff-row'))
    assert.match(await page.textContent(testid('pd-staff-row')), /Dana Reyes[\s\S]*\$95\.00\/hr/)

    // --- a timer from the project: started, paused, resumed, stopped ----------------------------
    await page.click(testid('pd-start-timer'))
    await page.waitForURL((url) => url.pathname === '/time-tracking')
    await page.waitForSelector(`${testid('tm-employee')} option[value="${employee.id}"]`, { state: 'attached' })
    await page.selectOption(testid('tm-employee'), String(employee.id))
    await page.fill(testid('tm-description'), 'Racking layout')
    await page.click(testid('tm-start'))
    await page.waitForSelector(testid('tm-pause'))
    await page.click(testid('tm-pause'))
    await page.waitForSelector(testid('tm-resume'))
    const [paused] = await invokeOk(page, 'get_active_timers', {})
    assert.equal(paused.status, 'paused')
    assert.equal(paused.project_id, project.id)
    await page.click(testid('tm-resume'))
    await page.waitForSelector(testid('tm-pause'))
    await checkAccessibility(page, testid('timer-view'))
    await page.click(testid('tm-stop'))
    await page.waitForSelector(testid('tm-none'))
    await page.waitForSelector(testid('tm-entry-row'))
    const [made] = await invokeOk(page, 'get_time_entries', { filter: { project_id: project.id } })
    assert.equal(made.hourly_rate, 95)
    assert.equal(made.customer_id, customer.id)
    assert.equal(made.duration_minutes, 1)
    assert.equal(made.is_billed, false)

    // A second entry by hand, at the project's rate.
    await invokeOk(page, 'create_time_entry', {
      entry: { project_id: project.id, customer_id: customer.id, entry_date: '2025-03-04', duration_minutes: 90, hourly_rate: 60 },
    })

    // --- the unbilled time invoiced ---------------------------------------------------------------
    await navigate(page, `/projects/${project.id}`)
    await page.waitForSelector(testid('pd-invoice'))
    assert.match(await page.textContent(testid('pd-invoice')), /Invoice Unbilled Time \(2\)/)
    await page.click(testid('pd-invoice'))
    await page.waitForURL((url) => url.pathname === '/invoices/new')
    await page.waitForFunction((sel) => document.querySelectorAll(sel).length >= 2, testid('lie-description'))
    await page.click(testid('if-submit'))
    await page.waitForURL((url) => url.pathname === '/invoices')

    const [invoice] = await invokeOk(page, 'get_invoices', { filter: {} })
    const entries = await invokeOk(page, 'get_time_entries', { filter: { project_id: project.id } })
    assert.equal(entries.length, 2)
    for (const e of entries) {
      assert.equal(e.is_billed, true)
      assert.equal(e.invoice_id, invoice.id)
    }
    const totals = await invokeOk(page, 'get_time_entry_totals', { filter: { project_id: project.id, is_billed: false } })
    assert.equal(totals.count, 0)
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
