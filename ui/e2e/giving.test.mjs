// Giving statements against a real `velquorn --serve` and the loopback SMTP peer: the year's
// donors listed, one donor's statement previewed in a tab and saved, all statements saved in one
// PDF, every donor with an address mailed, and a sales receipt's receipt of giving mailed from
// the sales receipts page.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { answerMessage, BLOCKING_IMPACTS, checkAccessibility, invokeOk, keepBrowserFiles, navigate, openApp, skipWelcome, startSmtpPeer, testid, until } from './harness.mjs'

const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })
const pdfPages = (file) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1])

test('donors previewed, saved and mailed, and a gift receipt mailed from its sales receipt', async () => {
  const peer = await startSmtpPeer()
  const out = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-giving-'))
  const app = await openApp()
  const kept = keepBrowserFiles(app.context, out)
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
        from_email: 'office@harbor.example',
        from_name: 'Harbor Office',
      },
    })
    const year = await page.evaluate(() => new Date().getFullYear())
    const income = (await invokeOk(page, 'get_accounts')).find((a) => a.category === 'revenue')
    const receipts = {}
    for (const [name, email, amount] of [['Ada Trust', 'ada@trust.example', 500], ['Birch & Co', 'gifts@birch.example', 120], ['Cash Donor', null, 20]]) {
      const customer = await invokeOk(page, 'create_customer', { customer: { company_name: name, email } })
      const receipt = await invokeOk(page, 'create_sales_receipt', {
        receipt: { customer_id: customer.id, receipt_date: `${year}-01-15`, amount, income_account_id: income.id },
      })
      receipts[name] = receipt
    }
    const period = `${year}-01-01-${year}-12-31`

    // --- the year's donors -------------------------------------------------------------------
    await navigate(page, '/sales/giving-statements')
    await page.waitForSelector(testid('giving-table'))
    assert.match(await page.textContent(`${testid('giving-table')} tbody`), /Choose a period and click Show donors\./)
    await page.click(testid('giving-this-year'))
    await page.waitForSelector(`${testid('giving-table')} tbody tr[data-testid^="giving-row-"]`)
    const names = await page.locator(`${testid('giving-table')} tbody tr[data-testid^="giving-row-"] td:first-child`).allTextContents()
    assert.deepEqual(names.map((n) => n.trim()), ['Ada Trust', 'Birch & Co', 'Cash Donor'])
    assert.equal((await page.textContent(testid('giving-email-all'))).trim(), 'Email all (2)')
    const faults = (await checkAccessibility(page, testid('giving-statements'))).filter((v) => BLOCKING_IMPACTS.has(v.impact))
    assert.deepEqual(faults, [])

    // --- one donor previewed in a tab, then saved ---------------------------------------------
    const ada = page.locator(`${testid('giving-table')} tbody tr`, { hasText: 'Ada Trust' })
    await ada.locator('button', { hasText: 'Preview' }).click()
    await until(() => kept.tabs.length === 1, 'the preview tab')
    const preview = pdfText(await kept.file(`Giving-Ada-Trust-${period}.pdf`))
    for (const shown of ['STATEMENT OF GIVING', 'Donor:', 'Ada Trust', '1 gift', '$500.00'])
      assert.ok(preview.includes(shown), `${shown} in\n${preview}`)
    await ada.locator('button', { hasText: 'Save PDF' }).click()
    assert.ok(pdfText(await kept.file(`Giving-Ada-Trust-${period}.pdf`, 1)).includes('Ada Trust'))

    // --- every statement in one file ----------------------------------------------------------
    await page.click(testid('giving-save-all'))
    const batch = await kept.file(`Giving-Statements-${period}.pdf`)
    await answerMessage(page, '3 statements saved, one page run per donor.')
    assert.equal(pdfPages(batch), 3)
    const batchText = pdfText(batch)
    for (const shown of ['Ada Trust', 'Birch & Co', 'Cash Donor']) assert.ok(batchText.includes(shown), shown)

    // --- every donor with an address mailed ---------------------------------------------------
    await page.click(testid('giving-email-all'))
    await answerMessage(
      page,
      `Email 2 statements for ${year}-01-01 to ${year}-12-31? 1 donor has no email address and will be listed to print.`,
    )
    await page.waitForSelector(testid('giving-results'))
    const results = await page.textContent(testid('giving-results'))
    assert.match(results, /Ada Trust · ada@trust\.example — Emailed to ada@trust\.example/)
    assert.match(results, /Birch & Co · gifts@birch\.example — Emailed to gifts@birch\.example/)
    assert.match(results, /Cash Donor — Cash Donor has no email address on file\./)
    assert.match(results, /Print the statements that could not be emailed from the list below\./)
    const mails = await until(() => peer.received().length === 2 && peer.received(), 'the two statements')
    assert.deepEqual(mails.map((m) => m.rcpt_tos[0]), ['ada@trust.example', 'gifts@birch.example'])
    for (const m of mails) {
      assert.equal(m.attachment.filename, `statement-of-giving-${year}-01-01-to-${year}-12-31.pdf`)
      assert.match(m.headers.Subject, /^Your giving statement from /)
    }

    // --- a gift's receipt from the sales receipts page ----------------------------------------
    await navigate(page, '/sales/receipts')
    const birchRow = page.locator(`${testid('sr-list')} tbody tr`, { hasText: receipts['Birch & Co'].receipt_number })
    await birchRow.locator(testid('sr-gift-email')).click()
    await answerMessage(page, `Email a receipt of giving for ${receipts['Birch & Co'].receipt_number} ($120.00) to Birch & Co?`)
    await answerMessage(page, 'Emailed to gifts@birch.example')
    const receiptMail = await until(() => peer.received()[2], 'the receipt of giving')
    assert.equal(receiptMail.attachment.filename, `receipt-of-giving-${year}-01-15.pdf`)
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
    await peer.stop()
    await rm(out, { recursive: true, force: true })
  }
  assert.equal(exitCode, 0)
})
