// Products and their stock against a real `velquorn --serve`: a product created with stock on
// hand through the form, stock added and removed on its page, and a history whose rows add up to
// the quantity on hand.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { goTo, invokeOk, openApp, skipWelcome, testid } from './harness.mjs'

async function adjust(page, button, quantity, notes) {
  const rows = await page.locator(testid('stock-history-row')).count()
  await page.click(testid(button))
  await page.fill(testid('stock-quantity'), String(quantity))
  await page.fill(testid('stock-notes'), notes)
  await page.click(testid('stock-submit'))
  await page.waitForFunction(([sel, n]) => document.querySelectorAll(sel).length === n, [testid('stock-history-row'), rows + 1])
}

test('a product with stock, adjusted on its page, with a history that adds up', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)

    await goTo(page, 'catalog', '/inventory')
    await page.waitForSelector(testid('product-empty'))
    await page.click(testid('product-add'))
    await page.waitForURL((url) => url.pathname === '/inventory/new')
    await page.fill(testid('product-name'), 'Brass Hinge')
    await page.fill(testid('product-sku'), 'BH-100')
    await page.fill(testid('product-price'), '12.50')
    await page.fill(testid('product-cost'), '4.25')
    await page.fill(testid('product-qty'), '20')
    await page.fill(testid('product-reorder-point'), '5')
    await page.click(testid('product-submit'))
    await page.waitForURL((url) => url.pathname === '/inventory')
    await page.waitForSelector(testid('product-row'))

    const [hinge] = await invokeOk(page, 'get_products', { filter: { search: 'BH-100' } })
    assert.equal(hinge.quantity_on_hand, 20)

    await page.click(`${testid('product-row')} a[href="/inventory/${hinge.id}"]`)
    await page.waitForSelector(testid('stock-history'))
    await adjust(page, 'stock-add', 7, 'Cycle count')
    await adjust(page, 'stock-remove', 3, 'Damaged')
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.includes('24'), testid('figure-quantity'))

    const product = await invokeOk(page, 'get_product', { id: hinge.id })
    assert.equal(product.quantity_on_hand, 24)
    const history = await invokeOk(page, 'get_stock_history', { productId: hinge.id })
    assert.equal(history.length, 3)
    assert.equal(
      history.reduce((sum, h) => sum + h.quantity_change, 0),
      product.quantity_on_hand,
    )
    const notes = history.map((h) => h.notes)
    assert.ok(notes.includes('Cycle count') && notes.includes('Damaged'), JSON.stringify(notes))

    // A product without an SKU never collides with another one without an SKU.
    for (const name of ['Loose Screw', 'Loose Nut']) {
      await invokeOk(page, 'create_product', { product: { name, sku: '', unit_price: 1, cost_price: 0.5, track_inventory: false } })
    }

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
