// Money in against a real `velquorn --serve`: one payment received over two invoices with the
// rest left on the customer's account, taken to the bank in a deposit with a card fee, then its
// check returned from an invoice's detail screen so the invoice owes again.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

const usd = (n) => n.toLocaleString('en-US', { style: 'currency', currency: 'USD' })

async function waitForText(page, id, text) {
  await page.waitForFunction(([sel, t]) => document.querySelector(sel)?.textContent.trim() === t, [testid(id), text])
}

async function sentInvoice(page, customerId, amount, date) {
  const made = await invokeOk(page, 'create_invoice', {
    invoice: {
      invoice_number: '',
      customer_id: customerId,
      invoice_date: date,
      due_date: date,
      status: 'sent',
      line_items: [{ description: 'Work', quantity: 1, unit_price: amount, line_order: 0 }],
    },
  })
  return made.id
}

test('a payment over two invoices deposited with a fee, then its check returned', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    const accounts = (await invokeOk(page, 'get_accounts')).filter((a) => a.is_active)
    const ledger = accounts.find((a) => a.account_number === '1010')
    const bankFees = accounts.find((a) => a.name === 'Bank Fees')
    const bank = await invokeOk(page, 'create_bank_account', {
      account: { name: 'Operating Checking', account_type: 'checking', ledger_account_id: ledger.id, current_balance: 0, is_active: true },
    })
    const customer = await invokeOk(page, 'create_customer', { customer: { company_name: 'Lakeside Bakery' } })
    const first = await sentInvoice(page, customer.id, 120, '2024-05-01')
    const second = await sentInvoice(page, customer.id, 80, '2024-05-10')

    // --- received over both, 30.00 left on account -----------------------------------------
    await navigate(page, `/sales/receive-payment?customer=${customer.id}`)
    await page.waitForSelector(testid('rp-invoice-row'))
    await page.selectOption(testid('rp-target'), 'undeposited')
    await page.fill(testid('rp-amount'), '230')
    await page.dispatchEvent(testid('rp-amount'), 'change')
    await page.fill(testid('rp-reference'), '5521')
    await page.click(testid('rp-record'))
    await page.waitForSelector(testid('app-dialog-message'))
    assert.match(await page.textContent(testid('app-dialog-message')), /^PMT-1000 recorded\. \$30\.00 is kept on the customer's account\./)
    await page.click(testid('app-dialog-ok'))
    const [payment] = await invokeOk(page, 'get_received_payments', { customerId: customer.id })
    assert.deepEqual(
      payment.lines.map((l) => [l.invoice_id, l.amount]),
      [
        [first, 120],
        [second, 80],
      ],
    )
    assert.equal(payment.unapplied_amount, 30)
    assert.equal((await invokeOk(page, 'get_invoice', { id: first })).balance_due, 0)

    // --- deposited with a card fee -----------------------------------------------------------
    await navigate(page, '/banking/deposits')
    await page.waitForSelector(testid('dep-item'))
    await waitForText(page, 'dep-selected', '1 of 1 selected')
    await page.click(testid('dep-add-fee'))
    await page.selectOption(testid('dep-fee-account'), String(bankFees.id))
    await page.fill(testid('dep-fee-amount'), '4.60')
    await page.click(testid('dep-record'))
    await page.waitForSelector(testid('app-dialog-message'))
    assert.match(await page.textContent(testid('app-dialog-message')), /^DEP-1000 recorded: \$225\.40 to Operating Checking\./)
    await page.click(testid('app-dialog-cancel'))
    await page.waitForSelector(testid('dep-row'))
    const [deposit] = await invokeOk(page, 'get_deposits')
    assert.equal(deposit.total, 225.4)
    assert.equal(deposit.fee_total, 4.6)
    assert.deepEqual(await invokeOk(page, 'get_undeposited_items'), [])

    // --- the check comes back: returned from Receive Payment, both invoices owe again ----------
    await navigate(page, '/sales/receive-payment?customer=' + customer.id)
    await page.waitForSelector(testid('rp-returned-check'))
    await page.click(testid('rp-returned-check'))
    await page.waitForSelector(testid('return-check-dialog'))
    await page.fill(testid('return-bank-fee'), '15')
    await page.selectOption(testid('return-fee-account'), String(bankFees.id))
    await page.click(testid('return-record'))
    await page.waitForSelector(testid('return-check-dialog'), { state: 'detached' })
    await navigate(page, `/invoices/${first}`)
    await waitForText(page, 'invoice-balance', usd(120))
    const reopened = await invokeOk(page, 'get_invoice', { id: first })
    assert.equal(reopened.balance_due, 120)
    assert.equal((await invokeOk(page, 'get_invoice', { id: second })).balance_due, 80)

    // --- a check paid on an invoice's own screen comes back from that screen ----------------
    const third = await sentInvoice(page, customer.id, 60, '2024-05-20')
    await navigate(page, `/invoices/${third}`)
    await page.waitForSelector(testid('invoice-record-payment'))
    await page.click(testid('invoice-record-payment'))
    await page.waitForSelector(testid('payment-dialog'))
    await page.fill(testid('pay-amount'), '60')
    await page.selectOption(testid('pay-target'), 'default')
    await page.fill(testid('pay-reference'), '7788')
    await page.click(testid('pay-save'))
    await page.waitForSelector(testid('payment-dialog'), { state: 'detached' })
    await waitForText(page, 'invoice-balance', usd(0))
    await page.click(testid('payment-returned-check'))
    await page.waitForSelector(testid('return-check-dialog'))
    assert.match(await page.textContent(testid('return-check-dialog')), /Check 7788 for \$60\.00 dated/)
    await page.click(testid('return-record'))
    await page.waitForSelector(testid('return-check-dialog'), { state: 'detached' })
    await waitForText(page, 'invoice-balance', usd(60))
    assert.equal((await invokeOk(page, 'get_invoice', { id: third })).balance_due, 60)

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})

test('a sales receipt listing what was sold, with tax on one line', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    const customer = await invokeOk(page, 'create_customer', { customer: { company_name: 'Corner Cafe' } })
    const rate = await invokeOk(page, 'create_tax_rate', { rate: { name: 'County', rate: 8.25, is_active: true } })

    await navigate(page, '/sales/receipts')
    await page.waitForSelector(`${testid('sr-customer')} option[value="${customer.id}"]`, { state: 'attached' })
    await page.selectOption(testid('sr-customer'), String(customer.id))
    await page.check(testid('sr-itemized'))
    await page.click(testid('lie-add'))
    await page.locator(testid('lie-description')).nth(0).fill('Coffee beans')
    await page.locator(testid('lie-quantity')).nth(0).fill('2')
    await page.locator(testid('lie-price')).nth(0).fill('10')
    await page.click(testid('lie-add'))
    await page.locator(testid('lie-description')).nth(1).fill('Mug')
    await page.locator(testid('lie-quantity')).nth(1).fill('1')
    await page.locator(testid('lie-price')).nth(1).fill('5')
    await page.locator(testid('lie-rate')).nth(1).selectOption(String(rate))
    await waitForText(page, 'sr-subtotal', usd(25))
    await waitForText(page, 'sr-tax', usd(0.41))
    await page.click(testid('sr-record'))
    await page.waitForSelector(testid('app-dialog-message'))
    assert.match(await page.textContent(testid('app-dialog-message')), /^SR-\S+ recorded\./)
    await page.click(testid('app-dialog-ok'))

    const [listed] = await invokeOk(page, 'get_sales_receipts', { filter: {} })
    const receipt = await invokeOk(page, 'get_sales_receipt', { id: listed.id })
    assert.equal(receipt.amount, 25.41)
    assert.equal(receipt.tax_amount, 0.41)
    assert.deepEqual(
      receipt.lines.map((l) => [l.description, l.quantity, l.unit_price, l.amount, l.tax_rate_id]),
      [
        ['Coffee beans', 2, 10, 20, null],
        ['Mug', 1, 5, 5, rate],
      ],
    )
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
