// Documents and e-mail against a real `velquorn --serve` and a real SMTP server on loopback (the
// aiosmtpd peer of the core's own tests): the Email tab filled in and its test message sent, an
// invoice e-mailed from its detail screen with its PDF attached, previewed, and saved as a PDF.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, skipWelcome, startSmtpPeer, testid, until } from './harness.mjs'

test('the Email tab, its test message, and an invoice e-mailed, previewed and saved', async () => {
  const peer = await startSmtpPeer()
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)

    // --- the Email tab ------------------------------------------------------------------------
    await navigate(page, '/settings')
    await page.click('[data-tab="email"]')
    await page.waitForSelector(testid('email-settings-form'))
    await page.fill('#smtp-host', '127.0.0.1')
    await page.fill(testid('smtp-port'), String(peer.port))
    await page.selectOption(testid('smtp-encryption'), 'none')
    await page.fill('#smtp-username', 'billing')
    await page.fill('#smtp-password', 's3cret')
    await page.fill('#from-email', 'billing@harbor.example')
    await page.fill('#from-name', 'Harbor Billing')
    await page.click(testid('email-settings-save'))
    await page.waitForSelector(testid('email-settings-saved'))
    assert.equal((await invokeOk(page, 'get_email_settings')).is_configured, true)

    await page.fill('#test-recipient', 'owner@harbor.example')
    await page.click(testid('email-test-send'))
    await page.waitForSelector(testid('email-test-result'))
    assert.match(await page.textContent(testid('email-test-result')), /Test email sent successfully to owner@harbor\.example/)
    const [testMessage] = await until(() => peer.received().length === 1 && peer.received(), 'the test message')
    assert.deepEqual(testMessage.rcpt_tos, ['owner@harbor.example'])
    assert.match(testMessage.headers.Subject, /^Test Email from /)

    // --- an invoice to send -------------------------------------------------------------------
    const customer = await invokeOk(page, 'create_customer', {
      customer: { company_name: 'Acme Supply', email: 'ap@acme.example' },
    })
    const invoice = await invokeOk(page, 'create_invoice', {
      invoice: {
        invoice_number: 'INV-7001',
        customer_id: customer.id,
        invoice_date: '2026-03-01',
        due_date: '2099-03-31',
        status: 'draft',
        subtotal: 150,
        total: 150,
        balance_due: 150,
        line_items: [
          { description: 'Pallet racking', quantity: 2, unit_price: 50 },
          { description: 'Anchor bolts', quantity: 4, unit_price: 12.5 },
        ],
      },
    })
    await navigate(page, `/invoices/${invoice.id}`)
    // The button shows before the page has read the e-mail settings, and a click then only says
    // that e-mail is not set up: it is pressed once it no longer looks faded.
    await page.waitForSelector(`${testid('invoice-send-email')}:not(.btn-faded)`)
    assert.equal((await page.textContent(testid('invoice-status'))).trim(), 'Draft')
    await page.click(testid('invoice-send-email'))
    await page.waitForSelector(testid('invoice-email-dialog'))
    // The customer's address fills the recipient in when it has loaded, which can be after the
    // dialog opened.
    const recipient = await until(() => page.inputValue(testid('invoice-email-to')), 'the recipient to be filled in')
    assert.equal(recipient, 'ap@acme.example')
    await page.click(testid('invoice-email-send'))
    await page.waitForSelector(testid('invoice-email-done'))
    assert.equal((await page.textContent(testid('invoice-email-result'))).trim(), 'Email sent successfully to ap@acme.example')
    await page.click(testid('invoice-email-done'))
    await until(async () => (await page.textContent(testid('invoice-status'))).trim() === 'Sent', 'the status to show Sent')

    const messages = await until(() => peer.received().length === 2 && peer.received(), 'the invoice message')
    const sent = messages[1]
    assert.deepEqual(sent.rcpt_tos, ['ap@acme.example'])
    assert.equal(sent.headers.Subject.startsWith('Invoice INV-7001 from '), true)
    assert.equal(sent.tree[0], 'multipart/mixed')
    assert.equal(sent.attachment.filename, 'invoice_INV-7001.pdf')
    assert.equal(sent.attachment.starts, '%PDF-')
    const log = await invokeOk(page, 'get_email_logs', { entityType: 'invoice', entityId: invoice.id })
    assert.deepEqual(log.map((l) => [l.status, l.recipient_email]), [['sent', 'ap@acme.example']])

    // --- preview and save ---------------------------------------------------------------------
    await page.click(testid('invoice-preview-pdf'))
    await until(async () => !(await page.isDisabled(testid('invoice-preview-pdf'))), 'the preview to finish')
    assert.deepEqual(app.errors, [])
    const folder = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-pdf-'))
    try {
      const file = path.join(folder, 'INV-7001.pdf')
      assert.equal(await invokeOk(page, 'save_invoice_pdf', { invoiceId: invoice.id, filePath: file }), null)
      const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })
      for (const shown of ['INV-7001', 'Pallet racking', 'Anchor bolts', 'Total:', '$150.00'])
        assert.ok(text.includes(shown), `${shown} in\n${text}`)
    } finally {
      await rm(folder, { recursive: true, force: true })
    }
  } finally {
    exitCode = await app.close()
    await peer.stop()
  }
  assert.equal(exitCode, 0)
})
