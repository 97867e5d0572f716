// Purchase orders against a real `velquorn --serve`: an order written through the form, marked
// sent, received in part (the stock moves on the product's page), billed for what was received,
// the new bill opened, and the bill voided giving its quantity back to the order.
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

test('a purchase order written, sent, received in part, billed and its bill voided', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    const vendorId = await invokeOk(page, 'create_vendor', { vendor: { company_name: 'Pine Lumber', is_active: true } })
    const product = await invokeOk(page, 'create_product', {
      product: { name: 'Oak Board', sku: 'OB-1', unit_price: 30, cost_price: 12, track_inventory: true },
    })
    const productId = typeof product === 'number' ? product : product.id

    // --- the form: the vendor from the query, a product line, totals ---------------------------
    await navigate(page, `/purchase-orders/new?vendor=${vendorId}`)
    await page.waitForSelector(`${testid('pof-product')} option[value="${productId}"]`, { state: 'attached' })
    await page.waitForFunction((sel) => document.querySelector(sel)?.value?.startsWith('PO-'), testid('pof-number'))
    assert.equal(await page.inputValue(testid('pof-vendor')), String(vendorId))
    await page.selectOption(testid('pof-product'), String(productId))
    assert.equal(await page.inputValue(testid('pof-description')), 'Oak Board')
    await page.fill(testid('pof-qty'), '10')
    await waitForText(page, 'pof-total', '$120.00')
    await page.click(testid('pof-save'))
    await page.waitForURL((url) => url.pathname === '/purchase-orders')
    await page.waitForSelector(testid('po-row'))
    await page.click(`${testid('po-row')} a`)
    await page.waitForURL((url) => /^\/purchase-orders\/\d+$/.test(url.pathname))
    const orderId = Number(new URL(page.url()).pathname.split('/').pop())
    await waitForText(page, 'po-detail-status', 'Draft')

    // --- sent, then 4 of the 10 received ------------------------------------------------------
    await page.click(testid('po-mark-sent'))
    await waitForText(page, 'po-detail-status', 'Sent')
    await page.click(testid('po-receive'))
    await page.waitForSelector(testid('por-qty'))
    assert.equal(await page.inputValue(testid('por-qty')), '10')
    await page.fill(testid('por-qty'), '4')
    await page.click(testid('por-submit'))
    await waitForText(page, 'po-detail-status', 'Partial')
    assert.equal(await textOf(page, 'po-line-received'), '4')
    assert.match(await textOf(page, 'po-receipts'), /Oak Board: 4/)

    await navigate(page, `/inventory/${productId}`)
    await waitForText(page, 'figure-quantity', '4')

    // --- billing what was received opens the new bill ----------------------------------------
    await navigate(page, `/purchase-orders/${orderId}`)
    await page.click(testid('po-create-bill'))
    await page.waitForSelector(testid('pob-qty'))
    await page.fill(testid('pob-qty'), '4')
    await page.uncheck(testid('pob-receive'))
    await page.click(testid('pob-submit'))
    await page.waitForURL((url) => /^\/bills\/\d+$/.test(url.pathname))
    const billId = Number(new URL(page.url()).pathname.split('/').pop())
    await waitForText(page, 'bd-status', 'Unpaid')
    const bill = await invokeOk(page, 'get_bill', { id: billId })
    assert.equal(bill.purchase_order_id, orderId)
    assert.equal(bill.total, 48)
    const order = await invokeOk(page, 'get_purchase_order', { id: orderId })
    assert.equal(order.line_items[0].billed_quantity, 4)
    assert.equal(order.line_items[0].received_quantity, 4)

    // --- voiding the bill gives its quantity back ----------------------------------------------
    await page.click(testid('bd-void'))
    await page.click(testid('app-dialog-ok'))
    await waitForText(page, 'bd-status', 'Void')
    await navigate(page, `/purchase-orders/${orderId}`)
    await waitForText(page, 'po-line-billed', '0')
    await waitForText(page, 'po-line-received', '4')

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
