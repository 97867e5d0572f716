// Currencies against a real `velquorn --serve`: a rate saved through the currency screen, then an
// invoice in that currency takes it for the ledger, and the screen refuses to delete a currency
// in use.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

test('a rate saved on the currency screen is the rate an invoice in that currency takes', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)

    // --- the rate, through the screen ---------------------------------------------------------
    await navigate(page, '/settings/currencies')
    await page.waitForSelector(testid('currency-list'))
    await page.getByRole('button', { name: 'Add Rate' }).click()
    await page.waitForSelector(testid('rate-dialog'))
    await page.selectOption('#rate-from', 'EUR')
    await page.selectOption('#rate-to', 'USD')
    await page.fill('#rate-rate', '1.0825')
    await page.fill('#rate-date', '2020-01-01')
    assert.equal((await page.textContent(testid('rate-preview'))).trim(), '1 EUR = 1.0825 USD')
    await page.getByRole('button', { name: 'Save Rate' }).click()
    await page.waitForSelector(testid('rate-dialog'), { state: 'detached' })
    await page.waitForSelector(`${testid('rate-table')} tbody tr`)
    assert.match(await page.textContent(`${testid('rate-table')} tbody tr`), /EUR\s*USD\s*1\.082500\s*2020-01-01\s*manual/)
    const [stored] = await invokeOk(page, 'get_exchange_rates', { filter: {} })
    assert.deepEqual(
      [stored.from_currency_code, stored.to_currency_code, stored.rate, stored.effective_date],
      ['EUR', 'USD', 1.0825, '2020-01-01'],
    )

    // --- a customer and an invoice in euros ---------------------------------------------------
    await navigate(page, '/customers/new')
    await page.fill(testid('cf-company'), 'Rhine Traders')
    await page.click(testid('cf-submit'))
    await page.waitForURL((url) => url.pathname === '/customers')
    const [rhine] = await invokeOk(page, 'get_customers', { filter: { search: 'Rhine' } })

    await navigate(page, '/invoices/new')
    await page.waitForSelector(`${testid('if-customer')} option[value="${rhine.id}"]`, { state: 'attached' })
    await page.selectOption(testid('if-customer'), String(rhine.id))
    await page.waitForSelector(`${testid('if-currency')} option[value="EUR"]`, { state: 'attached' })
    await page.selectOption(testid('if-currency'), 'EUR')
    await page.waitForFunction(
      (sel) => document.querySelector(sel)?.textContent.includes('Converted at 1.082500 USD per EUR'),
      testid('if-rate-note'),
    )
    await page.click(testid('lie-add'))
    await page.locator(testid('lie-description')).nth(0).fill('Consulting')
    await page.locator(testid('lie-quantity')).nth(0).fill('2')
    await page.locator(testid('lie-price')).nth(0).fill('100')
    await page.click(testid('if-submit'))
    await page.waitForURL((url) => url.pathname === '/invoices')
    const [summary] = await invokeOk(page, 'get_invoices', { filter: {} })
    const invoice = await invokeOk(page, 'get_invoice', { id: summary.id })
    assert.equal(invoice.currency_code, 'EUR')
    assert.equal(invoice.exchange_rate, 1.0825)
    assert.equal(invoice.total, 200)

    // --- EUR is in use now: the screen keeps it and says why -----------------------------------
    await navigate(page, '/settings/currencies')
    await page.waitForSelector(testid('currency-list'))
    await page.getByRole('button', { name: 'Delete EUR' }).click()
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click()
    await page.waitForSelector(testid('app-dialog-message'))
    assert.match(
      await page.textContent(testid('app-dialog-message')),
      /Failed to delete: .*Cannot delete currency that is in use\. Deactivate it instead\./,
    )
    const eur = await invokeOk(page, 'get_currency_by_code', { code: 'EUR' })
    assert.equal(eur.code, 'EUR')
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
