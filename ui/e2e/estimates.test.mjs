// Estimates against a real `velquorn --serve`: the list filtered by status and by customer and
// opening an estimate; the form refusing a save without a customer or a line, and an estimate
// edited there to new figures; an estimate sent, accepted and converted, then shown as converted
// with its invoice; and e-mailing one to a customer with no address refused on its page.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

const textOf = async (page, id) => (await page.innerText(testid(id))).replace(/\s+/g, ' ').trim()

async function waitForText(page, id, text) {
  await page.waitForFunction(([sel, want]) => document.querySelector(sel)?.innerText.replace(/\s+/g, ' ').trim() === want, [
    testid(id),
    text,
  ])
}

/** The estimate numbers in the list's rows, once there are `n` of them. */
async function listed(page, n) {
  await page.waitForFunction(([sel, count]) => document.querySelectorAll(sel).length === count, [testid('estimate-row'), n])
  return page.$$eval(`${testid('estimate-row')} td:first-child`, (cells) => cells.map((c) => c.textContent.trim()).sort())
}

test('estimates listed and filtered, one refused then edited, one accepted and converted, and an e-mail without an address refused', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    const harbor = await invokeOk(page, 'create_customer', { customer: { company_name: 'Harbor Supply', email: 'buyer@harbor.test' } })
    const quay = await invokeOk(page, 'create_customer', { customer: { company_name: 'Quay Cafe' } })
    // No end date: an estimate past its end is shown as expired whatever its status.
    const estimate = (customer, description, quantity, price) =>
      invokeOk(page, 'create_estimate', {
        estimate: {
          estimate_number: '', customer_id: customer.id, estimate_date: '2026-03-02', expiry_date: null,
          line_items: [{ description, quantity, unit_price: price }],
        },
      })
    const racking = await estimate(harbor, 'Pallet racking', 4, 90)
    const counter = await estimate(quay, 'Counter refit', 1, 1200)
    const stools = await estimate(quay, 'Bar stools', 6, 45)
    await invokeOk(page, 'update_estimate', { estimate: { ...(await invokeOk(page, 'get_estimate', { id: stools.id })), status: 'sent' } })

    // --- the list: every estimate, then by status and by customer, and one opened ---------------
    await navigate(page, '/estimates')
    const all = [racking, counter, stools].map((e) => e.estimate_number).sort()
    assert.deepEqual(await listed(page, 3), all)
    await page.selectOption(testid('estimate-status-filter'), 'sent')
    assert.deepEqual(await listed(page, 1), [stools.estimate_number])
    await page.selectOption(testid('estimate-status-filter'), '')
    await page.waitForSelector(`${testid('estimate-customer-filter')} option[value="${quay.id}"]`, { state: 'attached' })
    await page.selectOption(testid('estimate-customer-filter'), String(quay.id))
    assert.deepEqual(await listed(page, 2), [counter.estimate_number, stools.estimate_number].sort())
    await page.click(`${testid('estimate-row')}:has-text("${counter.estimate_number}")`)
    await page.waitForURL((url) => url.pathname === `/estimates/${counter.id}`)
    await waitForText(page, 'estimate-total', 'Total: $1,200.00')
    assert.equal(await textOf(page, 'estimate-detail-status'), 'Draft')

    // --- the form refuses a save without a customer, then without a line -----------------------
    await navigate(page, '/estimates/new')
    await page.waitForSelector(`${testid('ef-customer')} option[value="${harbor.id}"]`, { state: 'attached' })
    await page.click(testid('ef-save'))
    await waitForText(page, 'estimate-form-error', 'Please select a customer')
    await page.selectOption(testid('ef-customer'), String(harbor.id))
    await page.click(testid('ef-save'))
    await waitForText(page, 'estimate-form-error', 'Please add at least one line item')
    assert.equal(new URL(page.url()).pathname, '/estimates/new')
    assert.equal((await invokeOk(page, 'get_estimates', { filter: {} })).length, 3)

    // --- an estimate edited: a second line and a discount, saved to new figures -----------------
    await navigate(page, `/estimates/${racking.id}`)
    await page.click(testid('estimate-edit'))
    await page.waitForURL((url) => url.pathname === `/estimates/${racking.id}/edit`)
    await page.waitForFunction((sel) => document.querySelector(sel)?.value === 'Pallet racking', testid('lie-description'))
    await page.click(testid('lie-add'))
    await page.locator(testid('lie-description')).nth(1).fill('Anchor bolts')
    await page.locator(testid('lie-quantity')).nth(1).fill('16')
    await page.locator(testid('lie-price')).nth(1).fill('2.50')
    await page.fill(testid('ef-discount'), '5')
    // 360.00 and 40.00, less 5%.
    await waitForText(page, 'ef-total', 'Total: $380.00')
    await page.click(testid('ef-save'))
    await page.waitForURL((url) => url.pathname === `/estimates/${racking.id}`)
    await waitForText(page, 'estimate-total', 'Total: $380.00')
    const edited = await invokeOk(page, 'get_estimate', { id: racking.id })
    assert.deepEqual(
      edited.line_items.map((l) => [l.description, l.quantity, l.unit_price]),
      [
        ['Pallet racking', 4, 90],
        ['Anchor bolts', 16, 2.5],
      ],
    )
    assert.deepEqual([edited.subtotal, edited.discount_amount, edited.total], [400, 20, 380])

    // --- sent, accepted and converted: the estimate then points at its invoice ------------------
    await page.click('role=button[name="Mark Sent"]')
    await waitForText(page, 'estimate-detail-status', 'Sent')
    await page.click('role=button[name="Mark Accepted"]')
    await waitForText(page, 'estimate-detail-status', 'Accepted')
    await page.click(testid('estimate-convert'))
    await page.click(testid('app-dialog-ok'))
    await page.waitForURL((url) => /^\/invoices\/\d+$/.test(url.pathname))
    const invoiceId = Number(new URL(page.url()).pathname.split('/').pop())
    const invoice = await invokeOk(page, 'get_invoice', { id: invoiceId })
    assert.deepEqual([invoice.status, invoice.customer_id, invoice.total, invoice.estimate_id], ['draft', harbor.id, 380, racking.id])

    await navigate(page, `/estimates/${racking.id}`)
    await waitForText(page, 'estimate-detail-status', 'Converted')
    assert.equal(await page.getAttribute(testid('estimate-invoice-link'), 'href'), `/invoices/${invoiceId}`)
    assert.equal(await page.locator(testid('estimate-convert')).count(), 0)
    await navigate(page, '/estimates')
    await page.selectOption(testid('estimate-status-filter'), 'converted')
    assert.deepEqual(await listed(page, 1), [racking.estimate_number])

    // --- e-mailing an estimate to a customer with no address is refused on its page ------------
    await navigate(page, `/estimates/${counter.id}`)
    await waitForText(page, 'estimate-total', 'Total: $1,200.00')
    await page.click(testid('estimate-email'))
    await waitForText(page, 'estimate-detail-error', 'This customer has no e-mail address on file.')
    assert.equal((await invokeOk(page, 'get_estimate', { id: counter.id })).status, 'draft')

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
