// Invoices against a real `velquorn --serve`: an invoice of three lines with a discount and tax
// written through the form, whose total shown there is the total saved, paid in part from its
// detail screen, its balance seen there and on the customer's page, then voided.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { goTo, invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

const usd = (n) => n.toLocaleString('en-US', { style: 'currency', currency: 'USD' })

async function textOf(page, id) {
  return (await page.textContent(testid(id))).trim()
}

async function addLine(page, index, { description, quantity, price }) {
  await page.click(testid('lie-add'))
  await page.locator(testid('lie-description')).nth(index).fill(description)
  await page.locator(testid('lie-quantity')).nth(index).fill(quantity)
  await page.locator(testid('lie-price')).nth(index).fill(price)
}

test('an invoice written, paid in part and voided', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)

    // --- a customer to bill -------------------------------------------------------------------
    await goTo(page, 'overview', '/customers')
    await page.click(testid('customer-add'))
    await page.waitForURL((url) => url.pathname === '/customers/new')
    await page.fill(testid('cf-company'), 'Harbor Supply')
    await page.click(testid('cf-submit'))
    await page.waitForURL((url) => url.pathname === '/customers')
    const [harbor] = await invokeOk(page, 'get_customers', { filter: { search: 'Harbor' } })
    const county = await invokeOk(page, 'create_tax_rate', { rate: { name: 'County', rate: 8.25, is_default: false, is_active: true } })

    // --- three lines and a discount through the form ------------------------------------------
    await navigate(page, '/invoices')
    await page.waitForSelector(testid('invoice-empty'))
    await page.click(testid('invoice-add'))
    await page.waitForURL((url) => url.pathname === '/invoices/new')
    await page.waitForSelector(`${testid('if-customer')} option[value="${harbor.id}"]`, { state: 'attached' })
    await page.selectOption(testid('if-customer'), String(harbor.id))
    await addLine(page, 0, { description: 'Pallet racking', quantity: '2', price: '50' })
    await addLine(page, 1, { description: 'Delivery', quantity: '1', price: '75' })
    await addLine(page, 2, { description: 'Anchor bolts', quantity: '4', price: '12.50' })
    assert.equal(await textOf(page, 'if-subtotal'), '$225.00')
    // Two of the lines taxed at 8.25%, each on what is left of it after its share of the discount.
    await page.locator(testid('lie-rate')).nth(0).selectOption(String(county))
    await page.locator(testid('lie-rate')).nth(2).selectOption(String(county))
    await page.fill(testid('if-discount'), '10')
    await page.fill(testid('if-freight'), '15')
    // 225.00 less 22.50, freight 15.00 (untaxed: the rate names no jurisdiction), tax 7.43 on the
    // 90.00 and 3.71 on the 45.00 left of the taxed lines.
    await page.waitForFunction(([sel, want]) => document.querySelector(sel)?.textContent.trim() === want, [
      testid('if-total'),
      '$228.64',
    ])
    const shownTotal = await textOf(page, 'if-total')
    assert.equal(await textOf(page, 'if-tax'), '$11.14')
    await page.click(testid('if-submit'))
    await page.waitForURL((url) => url.pathname === '/invoices')
    await page.waitForSelector(testid('invoice-row'))

    const [summary] = await invokeOk(page, 'get_invoices', { filter: {} })
    const written = await invokeOk(page, 'get_invoice', { id: summary.id })
    assert.deepEqual(
      written.line_items.map((l) => [l.line_order, l.description, l.quantity, l.unit_price]),
      [
        [1, 'Pallet racking', 2, 50],
        [2, 'Delivery', 1, 75],
        [3, 'Anchor bolts', 4, 12.5],
      ],
    )
    assert.equal(written.customer_id, harbor.id)
    assert.equal(written.subtotal, 225)
    assert.equal(written.discount_amount, 22.5)
    assert.equal(written.tax_amount, 11.14)
    // What the form showed is what the books hold.
    assert.equal(usd(written.total), shownTotal)

    // --- a partial payment from the detail screen --------------------------------------------
    await page.click(testid('invoice-row'))
    await page.waitForURL((url) => url.pathname === `/invoices/${written.id}`)
    await page.waitForSelector(testid('invoice-balance'))
    assert.equal(await textOf(page, 'invoice-balance'), usd(written.total))
    await page.click(testid('invoice-record-payment'))
    await page.waitForSelector(testid('payment-dialog'))
    await page.fill(testid('pay-amount'), '100')
    await page.selectOption(testid('pay-target'), 'default')
    await page.fill(testid('pay-reference'), '1042')
    await page.click(testid('pay-save'))
    await page.waitForSelector(testid('payment-dialog'), { state: 'detached' })
    const owed = Math.round((written.total - 100) * 100) / 100
    await page.waitForFunction(
      ([sel, text]) => document.querySelector(sel)?.textContent.trim() === text,
      [testid('invoice-balance'), usd(owed)],
    )
    assert.equal(await textOf(page, 'invoice-paid'), usd(100))
    assert.equal(await textOf(page, 'invoice-status'), 'Partial')
    assert.match(await page.textContent(testid('payment-row')), /1042/)
    const paid = await invokeOk(page, 'get_invoice', { id: written.id })
    assert.equal(paid.status, 'partial')
    assert.equal(paid.balance_due, owed)

    // --- the same balance on the customer's page ---------------------------------------------
    await navigate(page, `/customers/${harbor.id}`)
    await page.waitForSelector(`${testid('customer-invoices')} ${testid('invoice-row')}`)
    assert.equal(await textOf(page, 'figure-outstanding'), usd(owed))
    assert.equal(await textOf(page, 'figure-paid'), usd(100))
    assert.match(await page.textContent(`${testid('customer-invoices')} ${testid('invoice-row')}`), new RegExp(usd(owed).replace('$', '\\$')))
    assert.match(await page.textContent(`${testid('customer-payments')} ${testid('payment-row')}`), /\$100\.00/)

    // --- void it: the confirmation names the payment ------------------------------------------
    await page.click(`${testid('customer-invoices')} ${testid('invoice-row')}`)
    await page.waitForURL((url) => url.pathname === `/invoices/${written.id}`)
    await page.waitForSelector(testid('invoice-void'))
    await page.click(testid('invoice-void'))
    assert.match(await textOf(page, 'app-dialog-message'), /^This invoice has \$100\.00 in payments recorded\./)
    await page.click(testid('app-dialog-ok'))
    await page.waitForFunction(
      (sel) => document.querySelector(sel)?.textContent.trim() === 'Void',
      testid('invoice-status'),
    )
    assert.equal(await page.locator(testid('invoice-void')).count(), 0)
    assert.equal(await page.locator(testid('invoice-record-payment')).count(), 0)
    // The screen reads the invoice first and its payments after, so the status can show Void a
    // moment before the payment row is read again.
    await page.waitForSelector(`${testid('payment-row')} ${testid('payment-reversed')}`)
    assert.match(await page.textContent(testid('payment-row')), /Reversed by void/)
    const voided = await invokeOk(page, 'get_invoice', { id: written.id })
    assert.equal(voided.status, 'void')
    assert.equal(voided.balance_due, 0)
    assert.equal(voided.invoice_number, `${written.invoice_number}-VOID`)

    // A void invoice is hidden from the list until asked for.
    await navigate(page, '/invoices')
    await page.waitForSelector(testid('invoice-empty'))
    await page.check(testid('invoice-show-voided'))
    await page.waitForSelector(testid('invoice-row'))

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
