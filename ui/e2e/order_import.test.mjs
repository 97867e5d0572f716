// The order-import page against a real `velquorn --serve`: an orders CSV read in the page, its
// grouping column and fields guessed, previewed, imported as invoices, the mapping saved, and the
// same file previewed again with every order already imported.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { answerMessage, checkAccessibility, invokeOk, navigate, testid } from './harness.mjs'
import { booksScenario } from './booksInvariants.mjs'

const CSV = [
  'Order #,Order Date,Customer,Item,Qty,Price',
  '5001,03/05/2024,Acme Supply,Bolt,2,19.99',
  '5002,03/06/2024,Northwind,Nut,10,0.25',
  '5001,03/05/2024,Acme Supply,Washer,4,1.50',
  '',
].join('\r\n')

async function chooseFile(page, name = 'orders.csv') {
  await page.setInputFiles(testid('order-import-file'), { name, mimeType: 'text/csv', buffer: Buffer.from(CSV) })
  await page.waitForSelector(testid('order-import-file-line'))
}

const statuses = (page) => page.$$eval(testid('order-import-status'), (els) => els.map((e) => e.textContent.trim()))

test('an orders file grouped, previewed, imported once as invoices and its mapping saved', async () => {
  await booksScenario(async ({ page }) => {
    await invokeOk(page, 'create_customer', { customer: { company_name: 'Acme Supply' } })
    await navigate(page, '/settings/import/orders')
    await page.waitForSelector(testid('order-import'))
    await chooseFile(page)
    assert.equal((await page.textContent(testid('order-import-file-line'))).trim(), 'orders.csv — 6 columns, 3 rows previewed')
    assert.equal(await page.inputValue(testid('order-import-grouping')), 'Order #')

    await page.check(testid('order-import-kind-invoice'))
    await page.uncheck(testid('order-import-create-parties'))
    await page.click(testid('order-import-preview'))
    await page.waitForSelector(testid('order-import-documents'))
    assert.deepEqual(await statuses(page), ['Ready', 'Ready'])
    await checkAccessibility(page, testid('order-import'))

    await page.click(testid('order-import-run'))
    await answerMessage(page, 'Import 2 document(s)? This posts them to your books.')
    await page.waitForSelector(testid('order-import-result'))
    assert.equal((await page.textContent(testid('order-import-result-line'))).trim(), '1 imported · 1 failed')
    // Northwind is not a customer and creation is off: its order fails and the other goes in.
    assert.match(await page.textContent(testid('order-import-errors')), /^5002: Validation error: No customer named "Northwind"/)
    await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 2, testid('order-import-status'))
    await page.waitForFunction(
      (sel) => [...document.querySelectorAll(sel)][0]?.textContent.includes('Already imported'),
      testid('order-import-status'),
    )

    const invoices = await invokeOk(page, 'get_invoices', { filter: {} })
    assert.ok(invoices.some((i) => i.invoice_number === '5001' && Math.abs(i.total - 45.98) < 0.005))

    // Save the mapping; a second file of the same shape takes it and sees its orders as imported.
    await page.click(testid('order-import-save'))
    await page.fill(testid('order-import-name'), 'Shop export')
    await page.click(testid('order-import-name-save'))
    await page.waitForSelector(testid('order-import-profile-message'))
    assert.equal(
      (await page.textContent(testid('order-import-profile-message'))).trim(),
      'Saved “Shop export”. It will be waiting next time.',
    )
    await chooseFile(page, 'orders-again.csv')
    await page.waitForFunction(
      (sel) => document.querySelector(sel)?.textContent.includes('Every column it expects is in this file.'),
      testid('order-import-profile-message'),
    )
    await page.click(testid('order-import-jump'))
    await page.waitForSelector(testid('order-import-documents'))
    assert.equal(await page.textContent(testid('order-import-run')).then((t) => t.trim()), 'Import 1 document(s)')
  })
})
