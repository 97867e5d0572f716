// Check printing and 1099 amounts against a real `velquorn --serve`: the alignment saved and its
// test page printed from Settings, two bills paid in Pay Bills and their checks printed (opened in
// a new tab for the browser's own printing, which the headless browser saves as a download), and
// the year's subcontractor amounts on their page.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { answerMessage as answer, CHECKS_TAB_NOTICE as TAB_NOTICE, goTo, invokeOk, keepBrowserFiles, navigate, openApp, skipWelcome, testid } from './harness.mjs'

const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })
const pdfPages = (file) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1])

/** The app with the files it hands to the browser kept in a folder of the test's own. */
async function openKeeping() {
  const folder = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-checks-'))
  const app = await openApp()
  const kept = keepBrowserFiles(app.context, folder)
  const close = app.close
  app.close = async () => {
    const code = await close()
    await rm(folder, { recursive: true, force: true })
    return code
  }
  return { app, kept }
}

test('the alignment is saved and its test page printed from Settings', async () => {
  const { app, kept } = await openKeeping()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    await navigate(page, '/settings')
    await page.click('[data-tab="checks"]')
    await page.waitForSelector(testid('check-printing-section'))
    await page.fill(testid('cp-right'), '1.5')
    await page.click(testid('cp-save'))
    await page.waitForSelector(testid('cp-error'))
    assert.equal((await page.textContent(testid('cp-error'))).trim(), 'Validation error: Move the printing right by at most 1.00 inch either way.')
    assert.deepEqual(await invokeOk(page, 'get_check_alignment'), { offset_right: 0, offset_down: 0, print_labels: false })

    await page.fill(testid('cp-right'), '0.125')
    await page.fill(testid('cp-down'), '-0.05')
    await page.check(testid('cp-labels'))
    await page.click(testid('cp-save'))
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.includes('Alignment saved.'), testid('cp-message'))
    assert.equal(await page.inputValue(testid('cp-right')), '0.13')
    assert.deepEqual(await invokeOk(page, 'get_check_alignment'), { offset_right: 0.13, offset_down: -0.05, print_labels: true })

    await page.click(testid('cp-test-page'))
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.includes('new tab'), testid('cp-message'))
    const file = await kept.file('Check alignment test.pdf')
    assert.equal(kept.tabs.length, 1)
    const text = pdfText(file)
    assert.match(text, /Sample Payee/)
    assert.match(text, /Printing moved 0\.13" right and -0\.05" down/)
    assert.match(text, /PAY TO THE/)
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})

test('two bills paid in Pay Bills print as two checks, and the 1099 amounts show on Subcontractors', async () => {
  const { app, kept } = await openKeeping()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    const accounts = await invokeOk(page, 'get_accounts')
    const expense = accounts.find((a) => a.account_number === '6400').id
    const bank = await invokeOk(page, 'create_bank_account', {
      account: { name: 'Operating', account_type: 'checking', ledger_account_id: accounts.find((a) => a.account_number === '1010').id, current_balance: 0 },
    })
    const today = new Date().toLocaleDateString('en-CA')
    const makeBill = async (vendorName, amount, n, extra = {}) => {
      const vendorId = await invokeOk(page, 'create_vendor', {
        vendor: { company_name: vendorName, is_active: true, is_1099_eligible: true, address_line1: '9 Dock Rd', city: 'Portland', state: 'ME', postal_code: '04101', ...extra },
      })
      await invokeOk(page, 'create_bill', {
        bill: {
          bill_number: `BILL-${n}`, vendor_id: vendorId, bill_date: today, due_date: today, status: 'unpaid',
          subtotal: amount, tax_amount: 0, total: amount, amount_paid: 0, balance_due: amount,
          line_items: [{ account_id: expense, description: 'work', quantity: 1, unit_price: amount, line_total: amount, line_order: 0 }],
        },
      })
    }
    await makeBill('Harbor Supply', 1234.56, 1)
    await makeBill('Zenith Tools', 2500, 2, { tax_id: '12-3456789', w9_received: true })

    await goTo(page, 'expenses', '/bills')
    await navigate(page, '/bills/pay')
    await page.click(testid('pb-show-all'))
    await page.waitForSelector(testid('pb-row'))
    for (const box of await page.$$(testid('pb-choose'))) await box.check()
    await page.selectOption(testid('pb-from'), String(bank.id))
    await page.fill(testid('pb-check'), '2001')
    await page.click(testid('pb-pay'))
    await answer(page, '2 payments recorded. Print the 2 checks now?')
    await answer(page, TAB_NOTICE)
    await page.waitForSelector(testid('pb-payment'))

    const payments = await invokeOk(page, 'get_vendor_payments', { vendorId: null, limit: 10 })
    assert.equal(payments.length, 2)
    for (const p of payments) assert.ok(p.printed_at, `${p.payment_number} is marked printed`)
    assert.doesNotMatch(await page.textContent(testid('pb-payments')), /Not printed/)
    const file = await kept.file(`Checks-${today}.pdf`)
    assert.equal(pdfPages(file), 2)
    const text = pdfText(file)
    for (const expected of ['**1,234.56', 'One Thousand Two Hundred Thirty-Four and 56/100', '**2,500.00',
      'Two Thousand Five Hundred and 00/100', 'Check No. 2001', 'Check No. 2002', 'Portland, ME 04101'])
      assert.ok(text.includes(expected), `${expected} is printed`)

    // --- the year's 1099 amounts ------------------------------------------------------------------
    await navigate(page, '/vendors/subcontractors')
    await page.waitForSelector(testid('sc-row'))
    const rows = await page.$$eval(testid('sc-row'), (trs) => trs.map((tr) => tr.textContent))
    assert.equal(rows.length, 2)
    assert.match(rows[0], /Zenith Tools/)
    assert.match(rows[0], /\$2,500\.00/)
    assert.match(rows[1], /Harbor Supply/)
    assert.match(rows[1], /\$1,234\.56/)
    assert.equal((await page.textContent(testid('sc-count'))).trim(), '2')
    assert.equal((await page.textContent(testid('sc-ytd'))).trim(), '$3,734.56')
    // The previous year has none of these payments.
    await page.selectOption(testid('sc-year'), String(new Date().getFullYear() - 1))
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim() === '$0.00', testid('sc-ytd'))
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
