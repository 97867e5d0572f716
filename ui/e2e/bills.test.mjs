// Vendors and bills against a real `velquorn --serve`: a vendor made in the bill form's
// quick-vendor dialog, a two-line bill, that bill paid in Pay Bills with a first check number,
// and the product form's vendor picker finding the new vendor.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { goTo, invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

test('a bill for a vendor made on the spot, paid by check in Pay Bills', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)

    // --- the bill form, with a vendor made in its quick dialog ---------------------------------
    await goTo(page, 'expenses', '/bills')
    await page.waitForSelector(testid('bill-empty'))
    await page.click(testid('bill-add'))
    await page.waitForURL((url) => url.pathname === '/bills/new')
    await page.waitForFunction((sel) => document.querySelector(sel)?.value === 'BILL-0001', testid('bf-number'))
    await page.click(testid('bf-new-vendor'))
    await page.click(testid('qv-save'))
    assert.equal((await page.textContent(testid('qv-error'))).trim(), 'Enter the vendor’s name.')
    await page.fill(testid('qv-name'), 'Granite Paper Co')
    await page.click(testid('qv-save'))
    await page.waitForSelector(testid('quick-vendor'), { state: 'detached' })
    const [granite] = await invokeOk(page, 'get_vendors', { filter: { search: 'Granite' } })
    assert.equal(granite.vendor_number, 'V-0001')
    assert.equal(await page.inputValue(testid('bf-vendor')), String(granite.id))

    const accounts = await invokeOk(page, 'get_accounts')
    const account = (number) => String(accounts.find((a) => a.account_number === number).id)
    await page.selectOption(`${testid('bf-line')} >> nth=0 >> ${testid('bf-line-account')}`, account('6400'))
    await page.fill(`${testid('bf-line')} >> nth=0 >> ${testid('bf-line-description')}`, 'Copy paper')
    await page.fill(`${testid('bf-line')} >> nth=0 >> ${testid('bf-line-qty')}`, '4')
    await page.fill(`${testid('bf-line')} >> nth=0 >> ${testid('bf-line-price')}`, '12.50')
    await page.click(testid('bf-add-line'))
    await page.selectOption(`${testid('bf-line')} >> nth=1 >> ${testid('bf-line-account')}`, account('6200'))
    await page.fill(`${testid('bf-line')} >> nth=1 >> ${testid('bf-line-description')}`, 'Storage room')
    await page.fill(`${testid('bf-line')} >> nth=1 >> ${testid('bf-line-price')}`, '75')
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.includes('125.00'), testid('bf-total'))
    await page.click(testid('bf-submit'))
    await page.waitForURL((url) => url.pathname === '/bills')
    await page.waitForSelector(testid('bill-row'))
    const [bill] = await invokeOk(page, 'get_bills', { filter: {} })
    assert.equal(bill.total, 125)
    assert.equal(bill.status, 'unpaid')
    assert.equal((await invokeOk(page, 'get_bill', { id: bill.id })).line_items.length, 2)

    // --- Pay Bills, one check from the first number given ----------------------------------------
    await page.click(testid('bills-pay'))
    await page.waitForURL((url) => url.pathname === '/bills/pay')
    await page.click(testid('pb-show-all'))
    await page.waitForSelector(testid('pb-row'))
    await page.click(testid('pb-choose'))
    assert.equal(await page.inputValue(testid('pb-amount')), '125')
    await page.fill(testid('pb-check'), '1001')
    await page.click(testid('pb-pay'))
    await page.click(testid('app-dialog-ok'))
    await page.waitForSelector(testid('pb-payment'))
    assert.match(await page.textContent(testid('pb-payment')), /#1001/)
    const [payment] = await invokeOk(page, 'get_vendor_payments', { vendorId: null, limit: 10 })
    assert.equal(payment.check_number, '1001')
    assert.equal(payment.amount, 125)

    await navigate(page, `/bills/${bill.id}`)
    await page.waitForSelector(testid('bd-status'))
    assert.equal((await page.textContent(testid('bd-status'))).trim(), 'Paid')

    // --- the product form's vendor picker finds the vendor -------------------------------------
    await navigate(page, '/inventory/new')
    await page.fill(testid('vendor-picker-input'), 'granite')
    await page.waitForSelector(testid('vendor-picker-option'))
    assert.match(await page.textContent(testid('vendor-picker-option')), /Granite Paper Co/)

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
