// Budgets against a real `velquorn --serve`: a budget of two lines made through its form, its
// actual amounts refreshed from posted entries on its detail screen, then its budget against
// actual report.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

test('a budget of two lines, refreshed from the books, then budget against actual', async () => {
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)
    const year = new Date().getFullYear()
    const accounts = await invokeOk(page, 'get_accounts', { filter: {} })
    const id = (number) => accounts.find((a) => a.account_number === number).id

    // --- the form: two lines, over the current year ------------------------------------------
    await navigate(page, '/budgets/new')
    await page.fill('#budget-name', 'Operations')
    await page.click(testid('budget-add-line'))
    await page.click(testid('budget-add-line'))
    for (const [i, number, amount] of [[0, '6000', '1000'], [1, '6100', '500']]) {
      await page.selectOption(`#budget-line-account-${i}`, String(id(number)))
      await page.fill(`#budget-line-amount-${i}`, amount)
      await page.press(`#budget-line-amount-${i}`, 'Tab')
    }
    assert.equal((await page.textContent(testid('budget-form-total'))).trim(), '$1,500.00')
    await page.click(testid('budget-save'))
    await page.waitForSelector(testid('budget-detail'))
    await page.waitForSelector(testid('budget-item-row'))
    assert.equal(await page.locator(testid('budget-item-row')).count(), 2)

    // --- spending posted, then the actual amounts refreshed ----------------------------------
    const entry = (number, account, amount) => ({
      entry_number: number,
      entry_date: `${year}-03-15`,
      is_posted: true,
      lines: [
        { account_id: id(account), debit_amount: amount, credit_amount: 0, line_order: 0 },
        { account_id: id('1000'), debit_amount: 0, credit_amount: amount, line_order: 1 },
      ],
    })
    await invokeOk(page, 'create_journal_entry', { entry: entry('JE-BUD-1', '6000', 300) })
    await invokeOk(page, 'create_journal_entry', { entry: entry('JE-BUD-2', '6100', 125) })
    await page.click(testid('budget-refresh'))
    await page.waitForFunction(
      (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.trim()).join('|') === '$300.00|$125.00',
      testid('budget-item-actual'),
    )
    assert.equal((await page.textContent(testid('budget-card-spent'))).trim(), '$425.00')
    assert.equal((await page.textContent(testid('budget-card-remaining'))).trim(), '$1,075.00')

    // --- the report --------------------------------------------------------------------------
    await page.click(testid('budget-report'))
    await page.waitForSelector(testid('bva-total'))
    const total = await page.textContent(testid('bva-total'))
    for (const shown of ['Grand Total', '$1,500.00', '$425.00', '$1,075.00', '71.7%'])
      assert.ok(total.includes(shown), `${shown} in ${total}`)
    assert.deepEqual(await page.locator(testid('bva-group')).allTextContents(), ['Expense'])
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})
