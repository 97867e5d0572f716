// The driving log against a real `velquorn --serve`: a trip logged at the rate in force on its
// date, approved on the log, paid back from a bank account in one balanced entry, then undone.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { answerMessage, checkAccessibility, invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

test('a trip at the rate in force, approved, paid back and undone', async () => {
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)
    const accounts = await invokeOk(page, 'get_accounts', { filter: {} })
    await invokeOk(page, 'create_bank_account', {
      account: { name: 'Operating', account_type: 'checking', ledger_account_id: accounts.find((a) => a.account_number === '1010').id, current_balance: 0 },
    })
    const today = new Date().toLocaleDateString('en-CA')
    const rate = await invokeOk(page, 'get_current_mileage_rate', { date: today })

    // --- the form takes the rate in force today and works out the amount --------------------
    await navigate(page, '/mileage/new')
    await page.waitForSelector(testid('mileage-form'))
    await page.fill('#trip-from', 'Office')
    await page.fill('#trip-to', 'Harbor site')
    await page.fill('#trip-distance', '12.5')
    const amount = (12.5 * rate.rate_per_mile).toFixed(2)
    await page.waitForFunction(
      ([sel, want]) => document.querySelector(sel)?.value === want,
      ['#trip-total', `$${amount}`],
    )
    await checkAccessibility(page, testid('mileage-form'))
    await page.click(testid('trip-save'))
    await page.waitForSelector(testid('mileage-row'))
    assert.equal((await page.textContent(testid('mileage-row-status'))).trim(), 'pending')

    // --- approved on the log, then paid back ----------------------------------------------
    await page.click(testid('mileage-approve'))
    await page.waitForSelector(testid('mileage-payback-banner'))
    assert.match(await page.textContent(testid('mileage-payback-banner')), new RegExp(`1 approved trip waiting to be paid back — \\$${amount}`))
    await page.click(testid('mileage-payback-all'))
    await page.waitForSelector(testid('mileage-payback'))
    await page.fill('#mileage-reference', 'Check 1042')
    await checkAccessibility(page, testid('mileage-payback'))
    await page.click(testid('mileage-payback-record'))
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim() === 'reimbursed', testid('mileage-row-status'))
    const [paid] = await invokeOk(page, 'get_mileage_entries', { filter: {} })
    assert.equal(paid.status, 'reimbursed')
    const entries = await invokeOk(page, 'get_journal_entries', { filter: {} })
    const payment = entries.find((e) => e.source_type === 'mileage_reimbursement')
    assert.ok(payment, 'the payment entry')
    assert.match(payment.entry_number, /^MI-[0-9A-F]{8}$/)
    assert.equal(payment.description, 'Mileage reimbursement (1 trips) — Check 1042')

    // --- undone: the trip is approved again and the entry reversed ---------------------------
    await page.click(testid('mileage-undo'))
    await answerMessage(page, 'Undo this reimbursement? The payment is reversed and every trip it paid goes back to approved.')
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim() === 'approved', testid('mileage-row-status'))
    const after = await invokeOk(page, 'get_journal_entries', { filter: {} })
    assert.ok(after.some((e) => e.source_type === 'reversal'), 'the reversing entry')
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})
