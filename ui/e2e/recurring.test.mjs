// Recurring documents against a real `velquorn --serve`: a recurring invoice made in its form
// and generated from the list's due banner, and a bill made recurring from its page whose missed
// periods are raised from the recurring bills screen.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { answerMessage, goTo, invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

const iso = (d) => d.toISOString().slice(0, 10)

test('a recurring invoice generated when due, and a bill made recurring and raised', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)

    // --- a recurring invoice, due today, generated from the list ---------------------------------
    const customer = await invokeOk(page, 'create_customer', { customer: { company_name: 'Lakeside Bakery' } })
    await goTo(page, 'sales', '/recurring-invoices')
    await page.waitForSelector(testid('ri-empty'))
    await page.click(testid('ri-new'))
    await page.waitForURL((url) => url.pathname === '/recurring-invoices/new')
    await page.waitForSelector(`${testid('rif-customer')} option[value="${customer.id}"]`, { state: 'attached' })
    await page.selectOption(testid('rif-customer'), String(customer.id))
    await page.click(testid('rif-submit'))
    await answerMessage(page, 'Please add at least one line item')
    await page.fill(testid('rif-description'), 'Weekly bread delivery')
    await page.fill(testid('rif-qty'), '3')
    await page.fill(testid('rif-price'), '40')
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.includes('120.00'), testid('rif-total'))
    await page.click(testid('rif-submit'))
    await page.waitForURL((url) => url.pathname === '/recurring-invoices')
    await page.waitForSelector(testid('ri-row'))
    await page.waitForSelector(testid('ri-draft-notice'))
    await page.click(testid('ri-generate-all'))
    await answerMessage(page, 'Generate invoices for all due recurring invoices?')
    await page.waitForSelector(testid('ri-results'))
    assert.match(await page.textContent(testid('ri-results')), /INV-1000\s+for Lakeside Bakery/)
    const [template] = await invokeOk(page, 'get_recurring_invoices', { filter: {} })
    assert.equal(template.last_run_date !== null, true)
    assert.equal(template.next_run_date > template.last_run_date, true)
    assert.deepEqual(await invokeOk(page, 'process_recurring_invoices'), [], 'a second run the same day issues none')
    const invoices = await invokeOk(page, 'get_invoices', { filter: {} })
    assert.equal(invoices.length, 1)
    assert.equal(invoices[0].total, 120)

    // --- a bill made recurring from its page, its missed periods raised --------------------------
    const accounts = await invokeOk(page, 'get_accounts')
    const expense = accounts.find((a) => a.account_number === '6200').id
    const vendorId = await invokeOk(page, 'create_vendor', { vendor: { company_name: 'Acme Property', is_active: true } })
    const now = new Date()
    const billDate = iso(new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - 2, 10)))
    const dueDate = iso(new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - 2, 24)))
    const billId = await invokeOk(page, 'create_bill', {
      bill: {
        bill_number: 'BILL-0001', vendor_id: vendorId, bill_date: billDate, due_date: dueDate, status: 'unpaid',
        subtotal: 1200, tax_amount: 0, total: 1200, amount_paid: 0, balance_due: 1200,
        line_items: [{ account_id: expense, description: 'Office rent', quantity: 1, unit_price: 1200, line_total: 1200, line_order: 0 }],
      },
    })
    await navigate(page, `/bills/${billId}`)
    await page.click(testid('bd-make-recurring'))
    assert.equal(await page.inputValue(testid('mr-name')), 'Acme Property — Office rent')
    assert.equal(await page.inputValue(testid('mr-due-days')), '14')
    await page.click(testid('mr-submit'))
    await page.waitForFunction(
      (sel) => document.querySelector(sel)?.textContent.includes('will be raised'),
      testid('app-dialog-message'),
    )
    await page.click(testid('app-dialog-ok'))
    await page.waitForURL((url) => url.pathname === '/expenses/recurring-bills')
    await page.waitForSelector(testid('rb-due'))
    assert.equal((await page.textContent(testid('rb-due'))).includes('1 recurring bill due'), true)
    await page.click(testid('rb-raise-due'))
    await page.waitForSelector(testid('rb-raised'))
    assert.match(await page.textContent(testid('rb-raised')), /BILL-0002 \(Acme Property — Office rent, /)
    await page.waitForSelector(testid('rb-due'), { state: 'detached' })
    const [recurring] = await invokeOk(page, 'list_recurring_bills')
    assert.equal(recurring.next_run_date > iso(now), true, 'caught up to today')
    const raised = await invokeOk(page, 'get_bills', { filter: { vendor_id: vendorId } })
    assert.equal(raised.length >= 2, true)

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
