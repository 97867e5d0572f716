// The banking screens against a real `velquorn --serve`: a bank account made on its form, an OFX
// statement imported through the three stages, one line categorized with a split, a rule made from
// another line, and that rule then categorizing the line like it. What the screens show is
// compared with the commands' own replies.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

const ofx = `OFXHEADER:100
DATA:OFXSGML
VERSION:102

<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD
<BANKACCTFROM><BANKID>111000025<ACCTID>987654321<ACCTTYPE>CHECKING</BANKACCTFROM>
<BANKTRANLIST><DTSTART>20250201<DTEND>20250228
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20250203<TRNAMT>-120.00<FITID>T-1<NAME>OFFICE DEPOT 4471</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20250205<TRNAMT>-4.50<FITID>T-2<NAME>COFFEE BEAN 881</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20250212<TRNAMT>-5.25<FITID>T-3<NAME>COFFEE BEAN 992</STMTTRN>
</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>
`

const lineNamed = (lines, text) => lines.find((l) => l.description.includes(text))

test('an OFX statement imported, one line split, a rule made from another and applied to its like', async () => {
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)
    const accounts = (await invokeOk(page, 'get_accounts')).filter((a) => a.is_active)
    const ledger = accounts.find((a) => a.category === 'asset')
    const [supplies, postage] = accounts.filter((a) => a.category === 'expense')

    // The account, on its form.
    await navigate(page, '/banking/accounts/new')
    await page.fill('#ba-name', 'Operating Checking')
    await page.selectOption(testid('ba-ledger'), String(ledger.id))
    await page.click(testid('ba-save'))
    await page.waitForSelector(testid('bank-account-row'))
    const [bank] = await invokeOk(page, 'get_bank_accounts')
    assert.equal(bank.name, 'Operating Checking')

    // The statement, in three stages.
    await navigate(page, `/banking/accounts/${bank.id}/import`)
    await page.setInputFiles(testid('import-file'), { name: 'february.ofx', mimeType: 'application/x-ofx', buffer: Buffer.from(ofx) })
    await page.waitForSelector(testid('import-review'))
    assert.equal((await page.textContent(testid('import-found'))).trim(), '3 transactions found')
    await page.click(testid('import-go'))
    await page.waitForSelector(testid('import-complete'))
    assert.equal((await page.textContent(testid('import-imported'))).trim(), 'Successfully imported: 3')
    await page.click(testid('import-review-feed'))
    await page.waitForSelector(testid('review-row'))
    let lines = await invokeOk(page, 'get_bank_transactions', { filter: { bank_account_id: bank.id } })
    assert.equal(lines.length, 3)
    assert.equal(await page.locator(testid('review-row')).count(), 3)

    // A split: 100 to supplies and 20 to postage.
    const row = (text) => page.locator(testid('review-row'), { hasText: text })
    await row('OFFICE DEPOT').locator(testid('review-categorize')).click()
    await page.waitForSelector(testid('categorize-dialog'))
    await page.selectOption(testid('cat-category'), String(supplies.id))
    await page.click(testid('cat-split'))
    const splitLines = page.locator(testid('split-line'))
    await splitLines.nth(0).locator('input[inputmode="decimal"]').fill('100')
    await splitLines.nth(1).locator('select').selectOption(String(postage.id))
    await splitLines.nth(1).locator('input[inputmode="decimal"]').fill('20')
    assert.equal((await page.textContent(testid('split-state'))).trim(), 'Adds up')
    await page.click(testid('cat-save'))
    await page.waitForSelector(testid('categorize-dialog'), { state: 'detached' })

    // A rule from the first coffee line; the run that follows categorizes the second.
    await row('COFFEE BEAN 881').locator(testid('review-categorize')).click()
    await page.waitForSelector(testid('categorize-dialog'))
    await page.selectOption(testid('cat-category'), String(supplies.id))
    await page.check(testid('cat-make-rule'))
    assert.equal(await page.inputValue(testid('cat-rule-text')), 'COFFEE BEAN')
    await page.click(testid('cat-save'))
    await page.waitForSelector(testid('review-rules-notice'))
    assert.equal((await page.textContent(testid('review-rules-notice'))).trim(), 'Bank rules: 1 categorized')

    lines = await invokeOk(page, 'get_bank_transactions', { filter: { bank_account_id: bank.id } })
    // Categorizing leaves a line reconciled against its new entry.
    assert.deepEqual(lines.map((l) => l.reconciliation_status), ['reconciled', 'reconciled', 'reconciled'])
    // The notice shows as soon as the run answers; the list reloads after it.
    await page.locator(testid('review-row')).first().waitFor({ state: 'detached' })
    assert.equal(await page.locator(testid('review-row')).count(), 0, 'lines still open after categorizing')
    const [rule] = await invokeOk(page, 'get_bank_rules')
    assert.equal(rule.match_text, 'COFFEE BEAN')
    assert.equal(rule.times_applied, 1)
    const split = await invokeOk(page, 'get_journal_entry', { id: lineNamed(lines, 'OFFICE').matched_journal_entry_id })
    assert.deepEqual(
      split.lines.filter((l) => l.debit_amount > 0).map((l) => [l.account_id, l.debit_amount]).sort(),
      [[supplies.id, 100], [postage.id, 20]].sort(),
    )
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})
