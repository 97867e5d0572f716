// Online invoice payments against a real `velquorn --serve` pointed at the payment server's
// stand-in on loopback (tests/fakes/stripe_server.py): the Payments tab keeps the secret key
// write-only, and a link made on an invoice and paid there is recorded once.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import path from 'node:path'
import { test } from 'node:test'
import { fileURLToPath } from 'node:url'
import { answerMessage, invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const fakeScript = path.resolve(here, '../../tests/fakes/stripe_server.py')
const SECRET = 'sk_test_51BrowserSecretKey7Qw2'
const MASK = '\u2022'.repeat(8)

async function startFake() {
  const child = spawn('/usr/bin/python3', [fakeScript], { stdio: ['ignore', 'pipe', 'inherit'] })
  const port = await new Promise((resolve, reject) => {
    let out = ''
    child.stdout.setEncoding('utf8').on('data', (d) => {
      out += d
      if (out.includes('\n')) resolve(Number(out.trim()))
    })
    child.on('exit', (code) => reject(new Error(`the payment fake ended with ${code}`)))
  })
  const base = `http://127.0.0.1:${port}`
  return {
    base,
    control: (order) => fetch(`${base}/__control`, { method: 'POST', body: JSON.stringify(order) }),
    requests: async () => (await fetch(`${base}/__requests`)).json(),
    stop() {
      child.kill('SIGTERM')
      return new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on('exit', resolve)))
    },
  }
}

test('the Payments tab keeps the key masked, and a link made on an invoice is paid once', async () => {
  const fake = await startFake()
  const app = await openApp({ env: { VELQUORN_TEST_STRIPE_BASE_URL: `${fake.base}/v1` } })
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)

    // --- the Payments tab -----------------------------------------------------------------------
    await navigate(page, '/settings')
    await page.click('#settings-tab-payments')
    await page.waitForSelector(testid('payment-settings-form'))
    assert.equal(await page.locator('#stripe-secret-key').count(), 0)
    await page.check(testid('stripe-enabled'))
    await page.fill('#stripe-secret-key', SECRET)
    await page.fill('#stripe-publishable-key', 'pk_test_51Browser')
    await page.click(testid('payment-settings-save'))
    await answerMessage(page, 'Payment settings saved successfully!')

    const shown = await invokeOk(page, 'get_payment_settings')
    assert.equal(shown.stripe_secret_key, `${MASK}7Qw2`)
    assert.equal(shown.stripe_enabled, true)
    // Opened again, the tab holds only the mask.
    await navigate(page, '/')
    await navigate(page, '/settings')
    await page.click('#settings-tab-payments')
    await page.waitForFunction(
      (want) => document.querySelector('#stripe-secret-key')?.value === want,
      `${MASK}7Qw2`,
    )

    // --- a link made and paid on an invoice -------------------------------------------------------
    const customer = await invokeOk(page, 'create_customer', { customer: { company_name: 'Juniper Cafe' } })
    const made = await invokeOk(page, 'create_invoice', {
      invoice: {
        invoice_number: 'INV-0042',
        customer_id: customer.id,
        invoice_date: '2024-05-01',
        due_date: '2099-05-31',
        status: 'sent',
        line_items: [{ description: 'Catering', quantity: 1, unit_price: 80, line_order: 0 }],
      },
    })
    await navigate(page, `/invoices/${made.id}`)
    await page.waitForSelector(testid('online-payment'))
    await page.click(testid('online-payment-create'))
    await page.waitForSelector(testid('online-payment-link'))
    const url = await page.inputValue(testid('online-payment-link'))
    assert.equal(url, `${fake.base}/pay/plink_1`)
    assert.equal((await page.textContent(testid('ip-pay-online'))).includes(url), true)

    const sent = await fake.requests()
    assert.deepEqual(
      sent.map((r) => [r.method, r.path, r.body]),
      [
        ['POST', '/v1/prices', 'unit_amount=8000&currency=usd&product_data%5Bname%5D=Invoice+INV-0042'],
        ['POST', '/v1/payment_links', 'line_items%5B0%5D%5Bprice%5D=price_1&line_items%5B0%5D%5Bquantity%5D=1'],
      ],
    )
    assert.ok(sent.every((r) => r.authorization === `Bearer ${SECRET}`))

    await page.click(testid('online-payment-check'))
    await page.waitForFunction(
      ([sel, want]) => document.querySelector(sel)?.textContent.trim() === want,
      [testid('online-payment-message'), 'No payment found yet — the link is still awaiting payment.'],
    )

    await fake.control({ pay: { link: 'plink_1', amount_total: 5000, payment_intent: 'pi_browser' } })
    await page.click(testid('online-payment-check'))
    await page.waitForFunction(
      ([sel, want]) => document.querySelector(sel)?.textContent.trim() === want,
      [testid('online-payment-message'), 'Payment of $50.00 received and recorded.'],
    )
    await page.waitForFunction(
      ([sel, want]) => document.querySelector(sel)?.textContent.trim() === want,
      [testid('invoice-balance'), '$30.00'],
    )
    // Money is still due, so the panel offers a new link; the paid one is done.
    await page.waitForSelector(testid('online-payment-create'))
    const check = await invokeOk(page, 'reconcile_invoice_payment', { invoiceId: made.id })
    assert.deepEqual(check, { paid: false, amount: 0 })
    const payments = await invokeOk(page, 'get_invoice_payments', { invoiceId: made.id })
    assert.deepEqual(
      payments.map((p) => [p.amount, p.payment_method, p.reference_number]),
      [[50, 'Stripe', 'pi_browser']],
    )

    // The key never reached the page.
    assert.equal((await page.content()).includes(SECRET), false)
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
    await fake.stop()
  }
  assert.equal(exitCode, 0)
})
