// Credits against a real `velquorn --serve`: a credit memo issued on Customer Credits and applied
// to an invoice; an invoice written off from its detail screen and the write-off reversed; a
// vendor credit applied to a bill on Vendor Credits; an opening invoice added in step 3 of the
// opening balances, with step 6's equity following it.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

const usd = (n) => n.toLocaleString('en-US', { style: 'currency', currency: 'USD' })

async function waitForText(page, id, text) {
  await page.waitForFunction(([sel, t]) => document.querySelector(sel)?.textContent.trim() === t, [testid(id), text])
}

async function option(page, select, value) {
  await page.waitForSelector(`${testid(select)} option[value="${value}"]`, { state: 'attached' })
  await page.selectOption(testid(select), String(value))
}

async function sentInvoice(page, customerId, amount) {
  const made = await invokeOk(page, 'create_invoice', {
    invoice: {
      invoice_number: '',
      customer_id: customerId,
      invoice_date: '2024-05-01',
      due_date: '2099-05-31',
      status: 'sent',
      line_items: [{ description: 'Work', quantity: 1, unit_price: amount, line_order: 0 }],
    },
  })
  return made.id
}

test('credits, write-offs, vendor credits and opening invoices through the page', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    const customer = await invokeOk(page, 'create_customer', { customer: { company_name: 'Lakeside Bakery' } })

    // --- a credit memo issued and applied to an invoice ---------------------------------------
    const invoice = await sentInvoice(page, customer.id, 100)
    await navigate(page, '/sales/customer-credits')
    await option(page, 'cc-customer', customer.id)
    await page.fill(testid('cc-amount'), '40')
    await page.click(testid('cc-issue'))
    await page.waitForSelector(testid('cc-apply'))
    const [credit] = await invokeOk(page, 'list_customer_credits', { customerId: customer.id })
    assert.equal(credit.credit_number, 'CC-1001')
    await page.click(testid('cc-apply'))
    await option(page, 'cc-apply-invoice', invoice)
    await page.fill(testid('cc-apply-amount'), '40')
    await page.click(testid('cc-apply-confirm'))
    await page.waitForSelector(testid('cc-apply'), { state: 'detached' })
    await waitForText(page, 'cc-remaining', usd(0))
    assert.equal((await invokeOk(page, 'get_invoice', { id: invoice })).balance_due, 60)

    // --- written off from its detail screen, then the write-off reversed ----------------------
    await navigate(page, `/invoices/${invoice}`)
    await page.waitForSelector(testid('invoice-write-off'))
    await page.click(testid('invoice-write-off'))
    assert.equal(await page.inputValue(testid('wo-amount')), '60')
    await waitForText(page, 'wo-owed', `Still owed: ${usd(60)}`)
    // More than is owed comes back down to the balance; nothing to write off cannot be sent.
    await page.fill(testid('wo-amount'), '75')
    await page.press(testid('wo-amount'), 'Tab')
    assert.equal(await page.inputValue(testid('wo-amount')), '60')
    await page.fill(testid('wo-amount'), '0')
    assert.equal(await page.isDisabled(testid('write-off-confirm')), true)
    await page.fill(testid('wo-amount'), '60')
    await page.fill(testid('wo-reason'), 'Closed the shop')
    await page.click(testid('write-off-confirm'))
    await page.waitForSelector(testid('write-off-dialog'), { state: 'detached' })
    await waitForText(page, 'invoice-balance', usd(0))
    assert.equal(await page.locator(testid('invoice-credit-row')).count(), 2)
    await waitForText(page, 'write-off-badge', 'Written off')
    assert.equal(await page.locator(testid('invoice-write-off')).count(), 0)
    await page.click(testid('write-off-reverse'))
    assert.match(await page.textContent(testid('app-dialog-message')), /If the write-off's period is closed, the reversal is dated today\./)
    await page.click(testid('app-dialog-ok'))
    await waitForText(page, 'invoice-balance', usd(60))
    assert.equal(await page.locator(testid('invoice-credit-row')).count(), 1)

    // --- a vendor credit applied to a bill ---------------------------------------------------
    const vendor = await invokeOk(page, 'create_vendor', { vendor: { company_name: 'Harbor Paper', is_active: true } })
    const expense = (await invokeOk(page, 'get_accounts')).find((a) => a.account_number === '6000')
    const bill = await invokeOk(page, 'create_bill', {
      bill: {
        bill_number: await invokeOk(page, 'get_next_bill_number'),
        vendor_id: vendor,
        bill_date: '2024-05-01',
        due_date: '2099-05-31',
        status: 'unpaid',
        subtotal: 75,
        tax_amount: 0,
        total: 75,
        amount_paid: 0,
        balance_due: 75,
        line_items: [{ account_id: expense.id, description: 'Paper', quantity: 1, unit_price: 75, line_total: 75, line_order: 0 }],
      },
    })
    await navigate(page, `/expenses/vendor-credits?vendor=${vendor}`)
    await option(page, 'vc-vendor', vendor)
    await page.fill(testid('vc-amount'), '25')
    await page.click(testid('vc-record'))
    await page.waitForSelector(testid('vc-apply'))
    await page.click(testid('vc-apply'))
    await option(page, 'vc-apply-bill', bill)
    await page.click(testid('vc-apply-confirm'))
    await waitForText(page, 'vc-remaining', usd(0))
    const billNow = await invokeOk(page, 'get_bill', { id: bill })
    assert.equal(billNow.balance_due, 50)

    // --- an opening invoice in step 3 moves step 6's equity ------------------------------------
    await navigate(page, '/settings/opening-balances')
    await page.waitForSelector(testid('ob-finish'))
    const before = (await invokeOk(page, 'get_opening_balances')).equity_balance
    await option(page, 'ob-invoice-customer', customer.id)
    await page.fill(testid('ob-invoice-amount'), '320')
    await page.click(testid('ob-invoice-add'))
    await page.waitForSelector(testid('ob-invoice-row'))
    const after = await invokeOk(page, 'get_opening_balances')
    assert.equal(after.equity_balance, before + 320)
    assert.match(await page.textContent(testid('ob-finish')), new RegExp(usd(before + 320).replace('$', '\\$')))

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
