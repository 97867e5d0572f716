// The data-import wizard against a real `velquorn --serve`: a customers file mapped by the
// suggestion the file's header gives, imported, with the one refused line listed by its number.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

test('the wizard imports a customers file by its suggested mapping and lists the refused line', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    await navigate(page, '/settings/import')
    await page.waitForSelector(testid('import-step-upload'))
    await page.waitForSelector(testid('import-entity-customers'))

    const csv = 'Customer,Email,Phone\r\nAcme Corp,ap@acme.test,555-0100\r\n,,555-0199\r\nBeta LLC,b@beta.test,\r\n'
    await page.setInputFiles(testid('import-file'), { name: 'customers.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) })
    await page.waitForSelector(testid('import-file-name'))
    assert.equal((await page.textContent(testid('import-file-name'))).trim(), 'customers.csv (3 rows)')

    await page.click(testid('import-next-map'))
    await page.waitForSelector(testid('import-step-map'))
    assert.equal((await page.textContent(testid('import-detected'))).trim(), 'Auto-detected: QuickBooks')
    assert.equal(await page.inputValue(testid('import-map-0')), 'company_name')
    assert.equal(await page.inputValue(testid('import-map-1')), 'email')
    assert.equal(await page.inputValue(testid('import-map-2')), 'phone')

    await page.click(testid('import-next-preview'))
    await page.waitForSelector(testid('import-step-preview'))
    await page.click(testid('import-run'))
    await page.waitForSelector(testid('import-errors'))
    assert.equal((await page.textContent(testid('import-total'))).trim(), '3')
    assert.equal((await page.textContent(testid('import-imported'))).trim(), '2')
    assert.equal((await page.textContent(testid('import-skipped'))).trim(), '1')
    assert.match(await page.textContent(testid('import-errors')), /Errors \(1\)\s*Row 3: Validation error: Customer name is required/)

    const customers = await invokeOk(page, 'get_customers', { filter: {} })
    assert.deepEqual(customers.map((c) => c.display_name).sort(), ['Acme Corp', 'Beta LLC'])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
