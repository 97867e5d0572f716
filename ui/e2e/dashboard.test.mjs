// The dashboard against a real `velquorn --serve`: it opens at "/" on the accrual basis, shows
// the books' year, balances, projection and newest documents, and switching to the cash basis
// shows the year as money moved, with the pinned reports left as they were.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

/** Today in the local calendar, moved `days` on, as "YYYY-MM-DD". */
function localDay(days = 0) {
  const d = new Date()
  d.setDate(d.getDate() + days)
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}

async function text(page, id) {
  return (await page.textContent(testid(id))).trim()
}

test('the dashboard shows the books on the accrual basis and switches to cash', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    // A sale of 1,250 invoiced today, 500 of it received today, due in ten days; and one of
    // 300 already a day late.
    const made = await invokeOk(page, 'create_customer', { customer: { company_name: 'Harbor Supply Co.' } })
    const customer = typeof made === 'object' ? made.id : made
    const sale = (number, amount, due) =>
      invokeOk(page, 'create_invoice', {
        invoice: {
          invoice_number: number,
          customer_id: customer,
          invoice_date: localDay(0),
          due_date: due,
          status: 'sent',
          line_items: [{ description: 'Work', quantity: 1, unit_price: amount, line_order: 0 }],
        },
      })
    const first = await sale('INV-D1', 1250, localDay(10))
    await sale('INV-D2', 300, localDay(-1))
    await invokeOk(page, 'record_payment', {
      payment: { invoice_id: first.id ?? first, payment_date: localDay(0), amount: 500, payment_method: 'check' },
    })

    // Away and back: the dashboard loads what the books hold now.
    await navigate(page, '/invoices')
    await navigate(page, '/')
    await page.waitForSelector(testid('dashboard'))
    await page.waitForSelector(testid('stat-revenue'))
    assert.match(await text(page, 'dashboard-subtitle'), /Accrual basis$/)
    assert.equal(await page.getAttribute(testid('basis-accrual'), 'aria-pressed'), 'true')
    assert.equal(await text(page, 'stat-revenue'), '$1,550.00')
    assert.equal(await text(page, 'stat-customers'), '1')
    assert.equal(await text(page, 'ar-outstanding'), '$1,050.00')
    assert.equal(await text(page, 'ar-overdue'), '$300.00')
    assert.equal(await text(page, 'ar-count'), '2')
    const inflows = await page.$$eval(`${testid('cash-flow-period')} dd:first-of-type`, (d) => d.map((e) => e.textContent.trim()))
    assert.deepEqual(inflows, ['+$750.00', '+$750.00', '+$750.00'])
    const activity = await page.$$eval(testid('activity-row'), (rows) => rows.map((r) => r.getAttribute('href')))
    assert.equal(activity.length, 2)

    await page.click(testid('basis-cash'))
    await page.waitForSelector(`${testid('dashboard-subtitle')}:has-text("Cash basis")`)
    await page.waitForSelector(`${testid('stat-revenue')}:has-text("$500.00")`)
    assert.equal(await page.getAttribute(testid('basis-cash'), 'aria-pressed'), 'true')
    // Today's balances do not depend on the basis.
    assert.equal(await text(page, 'ar-outstanding'), '$1,050.00')
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
