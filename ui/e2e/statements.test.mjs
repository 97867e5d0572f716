// Customer statements against a real `velquorn --serve` and the loopback SMTP peer: a customer's
// "Statement" button opens its statement inline, the run is saved as one PDF and read back, and
// two statements are e-mailed from the list with their PDFs attached.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { answerMessage, invokeOk, navigate, openApp, skipWelcome, startSmtpPeer, testid, until } from './harness.mjs'

// The page opens on last month, so the documents are dated in it; day 0 of this month is its last.
function lastMonthDay(day) {
  const now = new Date()
  const d = day === 0 ? new Date(now.getFullYear(), now.getMonth(), 0) : new Date(now.getFullYear(), now.getMonth() - 1, day)
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}

test('a statement opened from its customer, the run saved as a PDF, and two statements e-mailed', async () => {
  const peer = await startSmtpPeer()
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    await invokeOk(page, 'update_email_settings', {
      settings: {
        ...(await invokeOk(page, 'get_email_settings')),
        smtp_host: '127.0.0.1',
        smtp_port: peer.port,
        smtp_username: 'billing',
        smtp_password: 's3cret',
        smtp_encryption: 'none',
        from_email: 'billing@harbor.example',
        from_name: 'Harbor Billing',
      },
    })
    const ids = []
    for (const [name, email, amount] of [['Acme Supply', 'ap@acme.example', 120], ['Birch & Co', 'pay@birch.example', 80]]) {
      const customer = await invokeOk(page, 'create_customer', { customer: { company_name: name, email } })
      await invokeOk(page, 'create_invoice', {
        invoice: {
          invoice_number: '',
          customer_id: customer.id,
          invoice_date: lastMonthDay(10),
          due_date: '2099-12-31',
          status: 'sent',
          line_items: [{ description: 'Work', quantity: 1, unit_price: amount, line_order: 0 }],
        },
      })
      ids.push(customer.id)
    }

    // --- one customer's statement, from its detail page ---------------------------------------
    await navigate(page, `/customers/${ids[0]}`)
    await page.click(testid('customer-statement'))
    await page.waitForSelector(testid('stmt-statement'))
    const statement = await page.textContent(testid('stmt-statement'))
    for (const shown of ['Balance forward', 'Invoice', '$120.00'])
      assert.ok(statement.includes(shown), `${shown} in ${statement}`)
    assert.equal(await page.locator(`${testid('stmt-table')} tbody > tr[data-testid^="stmt-row-"]`).count(), 1)

    // --- the run: saved as one PDF, then two e-mailed ----------------------------------------
    await navigate(page, '/sales/statements')
    await page.waitForSelector(testid(`stmt-row-${ids[1]}`))
    assert.equal((await page.textContent(testid('stmt-email-chosen'))).trim(), 'Email 2')
    const folder = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-statements-'))
    try {
      const file = path.join(folder, 'statements.pdf')
      const period = { startDate: lastMonthDay(1), endDate: lastMonthDay(0) }
      assert.equal(await invokeOk(page, 'save_customer_statements_pdf', { customerIds: ids, ...period, filePath: file }), null)
      const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })
      for (const shown of ['STATEMENT', 'Acme Supply', 'Birch & Co', 'Balance forward', '$120.00', '$80.00'])
        assert.ok(text.includes(shown), `${shown} in\n${text}`)
    } finally {
      await rm(folder, { recursive: true, force: true })
    }

    await page.click(testid('stmt-email-chosen'))
    await answerMessage(page, `Email 2 statements for ${lastMonthDay(1)} to ${lastMonthDay(0)}?`)
    await page.waitForSelector(testid('stmt-results'))
    const results = await page.textContent(testid('stmt-results'))
    assert.match(results, /Acme Supply — Emailed to ap@acme\.example/)
    assert.match(results, /Birch & Co — Emailed to pay@birch\.example/)
    const messages = await until(() => peer.received().length === 2 && peer.received(), 'the two statements')
    assert.deepEqual(messages.map((m) => m.rcpt_tos[0]).sort(), ['ap@acme.example', 'pay@birch.example'])
    for (const m of messages) {
      assert.match(m.attachment.filename, /^statement-\d{4}-\d{2}-\d{2}\.pdf$/)
      assert.equal(m.attachment.content_type, 'application/pdf')
    }
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
    await peer.stop()
  }
  assert.equal(exitCode, 0)
})
