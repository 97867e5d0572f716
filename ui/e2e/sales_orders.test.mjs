// Estimates and sales orders against a real `velquorn --serve`: an estimate written with the line
// editor, a line taxed after its share of the discount, and converted, landing on its draft
// invoice of the same figures; a sales order invoiced in half, seen partly invoiced, and open
// again once that invoice is voided; and a missing order's screen saying so.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

async function textOf(page, id) {
  return (await page.textContent(testid(id))).trim()
}

async function waitForText(page, id, text) {
  await page.waitForFunction(
    ([sel, want]) => document.querySelector(sel)?.textContent.trim() === want,
    [testid(id), text],
  )
}

test('an estimate converted, and a sales order invoiced in part and reopened', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    const harbor = await invokeOk(page, 'create_customer', { customer: { company_name: 'Harbor Supply' } })
    const metro = await invokeOk(page, 'create_tax_rate', { rate: { name: 'Metro', rate: 8.25, is_default: false, is_active: true } })

    // --- an estimate through the form and its line editor -------------------------------------
    await navigate(page, '/estimates')
    await page.click(testid('estimate-add'))
    await page.waitForURL((url) => url.pathname === '/estimates/new')
    await page.waitForSelector(`${testid('ef-customer')} option[value="${harbor.id}"]`, { state: 'attached' })
    await page.selectOption(testid('ef-customer'), String(harbor.id))
    await page.click(testid('lie-add'))
    await page.locator(testid('lie-description')).nth(0).fill('Shelving survey')
    await page.locator(testid('lie-quantity')).nth(0).fill('3')
    await page.locator(testid('lie-price')).nth(0).fill('41.17')
    await page.locator(testid('lie-rate')).nth(0).selectOption(String(metro))
    await page.click(testid('lie-add'))
    await page.locator(testid('lie-description')).nth(1).fill('Set-up')
    await page.locator(testid('lie-quantity')).nth(1).fill('1')
    await page.locator(testid('lie-price')).nth(1).fill('35')
    await page.fill(testid('ef-discount'), '10')
    // 158.51 less 15.85; the survey taxed 9.17 on the 111.16 left after its share of the discount.
    await waitForText(page, 'ef-total', 'Total: $151.83')
    await page.click(testid('ef-save'))
    await page.waitForURL((url) => /^\/estimates\/\d+$/.test(url.pathname))
    await waitForText(page, 'estimate-total', 'Total: $151.83')
    const estimateId = Number(new URL(page.url()).pathname.split('/').pop())

    await page.click(testid('estimate-convert'))
    await page.click(testid('app-dialog-ok'))
    await page.waitForURL((url) => /^\/invoices\/\d+$/.test(url.pathname))
    const invoiceId = Number(new URL(page.url()).pathname.split('/').pop())
    const invoice = await invokeOk(page, 'get_invoice', { id: invoiceId })
    assert.equal(invoice.status, 'draft')
    assert.equal(invoice.estimate_id, estimateId)
    assert.deepEqual(
      invoice.line_items.map((l) => [l.description, l.quantity, l.unit_price, l.tax_amount]),
      [
        ['Shelving survey', 3, 41.17, 9.17],
        ['Set-up', 1, 35, 0],
      ],
    )
    // The invoice carries the estimate's figures.
    assert.deepEqual([invoice.subtotal, invoice.discount_amount, invoice.tax_amount, invoice.total], [158.51, 15.85, 9.17, 151.83])
    const converted = await invokeOk(page, 'get_estimate', { id: estimateId })
    assert.equal(converted.status, 'converted')
    assert.equal(converted.converted_to_invoice_id, invoiceId)

    // --- a sales order invoiced in half -------------------------------------------------------
    const order = await invokeOk(page, 'create_sales_order', {
      order: {
        order_number: '',
        customer_id: harbor.id,
        order_date: '2026-03-01',
        line_items: [{ description: 'Steel shelving', quantity: 10, unit_price: 25 }],
      },
    })
    await navigate(page, `/sales-orders/${order.id}`)
    await page.waitForSelector(testid('so-invoice-now'))
    await page.fill(testid('so-invoice-now'), '5')
    await page.click(testid('so-create-invoice'))
    await page.waitForURL((url) => /^\/invoices\/\d+$/.test(url.pathname))
    const partId = Number(new URL(page.url()).pathname.split('/').pop())

    await navigate(page, `/sales-orders/${order.id}`)
    await waitForText(page, 'so-detail-status', 'Partly Invoiced')
    assert.equal(await textOf(page, 'so-line-invoiced'), '5')
    assert.match(await textOf(page, 'so-invoices'), /View Invoice/)
    await navigate(page, '/sales-orders')
    await waitForText(page, 'so-left', '$125.00')

    // --- voiding that invoice opens the order again --------------------------------------------
    await navigate(page, `/invoices/${partId}`)
    await page.waitForSelector(testid('invoice-void'))
    await page.click(testid('invoice-void'))
    await page.click(testid('app-dialog-ok'))
    await waitForText(page, 'invoice-status', 'Void')
    await navigate(page, `/sales-orders/${order.id}`)
    await waitForText(page, 'so-detail-status', 'Open')
    assert.equal(await textOf(page, 'so-line-invoiced'), '0')

    // --- an order or purchase order that is not there says so --------------------------------
    await navigate(page, '/sales-orders/999999')
    await page.waitForSelector(testid('so-detail-error'))
    assert.match(await textOf(page, 'so-detail-error'), /not found/i)
    assert.equal(await page.locator(testid('so-detail-loading')).count(), 0)
    await navigate(page, '/purchase-orders/999999')
    await page.waitForSelector(testid('po-detail-error'))
    assert.match(await textOf(page, 'po-detail-error'), /not found/i)

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
