// The register and reconciliation screens against a real `velquorn --serve`: a check written on
// the check writer and printed from its register line, a check recorded to print later and
// printed from "Print Checks (1)" with the first number the dialog offers (each PDF opened in a new
// tab, which the headless browser saves as a download, and read back), the first check voided from
// the register; the register exported as CSV and as a spreadsheet (downloads); an account
// reconciled to a zero difference, finalized, and its report opened.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import {
  answerMessage,
  CHECKS_TAB_NOTICE,
  invokeOk,
  keepBrowserFiles,
  navigate,
  openApp,
  seededFolder,
  skipWelcome,
  testid,
  unzip,
  until,
} from './harness.mjs'
import { seedStoppedCompany } from './measuring.mjs'
import { registerSeedSql } from './registerSeed.mjs'

/** A bank account made on its form, and the chart's accounts the entries go to. */
async function bankAccount(page, name) {
  const accounts = (await invokeOk(page, 'get_accounts')).filter((a) => a.is_active)
  const ledger = accounts.find((a) => a.category === 'asset')
  const income = accounts.find((a) => a.category === 'revenue')
  const expense = accounts.find((a) => a.category === 'expense')
  await navigate(page, '/banking/accounts/new')
  await page.fill('#ba-name', name)
  await page.selectOption(testid('ba-ledger'), String(ledger.id))
  await page.click(testid('ba-save'))
  await page.waitForSelector(testid('bank-account-row'))
  const bank = (await invokeOk(page, 'get_bank_accounts')).find((b) => b.name === name)
  return { bank, income, expense }
}

const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })

function entry(bank, over) {
  return {
    bank_account_id: bank.id, entry_type: 'deposit', date: '2025-01-15', amount: 0, category_account_id: null,
    transfer_to_bank_account_id: null, payee: null, vendor_id: null, customer_id: null, memo: null, reference: null,
    class_id: null, location_id: null, splits: [], payee_address: null, to_print: false, ...over,
  }
}

test('checks written, printed through the print dialog and voided, and the register exported as CSV and ODS', async () => {
  const folder = await mkdtemp(path.join(tmpdir(), 'velquorn-register-'))
  const app = await openApp()
  const kept = keepBrowserFiles(app.context, folder)
  try {
    const { page } = app
    await skipWelcome(page)
    const { bank, income, expense } = await bankAccount(page, 'Operating Checking')

    // A deposit on the register's own form.
    await navigate(page, `/banking/accounts/${bank.id}/register`)
    await page.waitForSelector(testid('reg-form'))
    await page.click(testid('reg-type-deposit'))
    await page.fill(testid('reg-amount'), '1000')
    await page.selectOption(testid('reg-category'), String(income.id))
    await page.click(testid('reg-record'))
    await page.waitForSelector(testid('reg-row'))

    // A check on the check writer.
    await navigate(page, `/banking/accounts/${bank.id}/checks`)
    await page.waitForSelector(testid('chk-face'))
    await page.fill(testid('chk-number'), '1001')
    await page.fill(testid('chk-payee'), 'Harbor Supply')
    await page.press(testid('chk-payee'), 'Tab')
    await page.fill(testid('chk-amount'), '250.75')
    await page.selectOption(testid('chk-account-0'), String(expense.id))
    const words = (await page.textContent(testid('chk-words'))).trim()
    assert.equal(words, 'Two Hundred Fifty and 75/100 Dollars')
    await page.click(testid('chk-save'))
    await page.waitForURL(/\/checks\/\d+$/)
    await page.waitForSelector(`${testid('chk-title')}:has-text("Check #1001")`)
    const checkId = Number(page.url().split('/').pop())
    const written = await invokeOk(page, 'get_bank_register_entry', { journalEntryId: checkId })
    assert.equal(written.entry.amount, 250.75)
    assert.equal(written.entry.category_account_id, expense.id)

    // Printed from its line in the register, the file named after the check; it carries the payee
    // and the same amount in words.
    await navigate(page, `/banking/accounts/${bank.id}/register`)
    const checkRow = page.locator(testid('reg-row'), { hasText: 'Harbor Supply' })
    await checkRow.locator(testid('reg-print')).click()
    await page.waitForSelector(testid('print-register-checks'))
    assert.equal(await page.locator(testid('prc-row')).count(), 1)
    assert.equal(await page.locator(testid('prc-first')).count(), 0, 'a numbered check asks for no first number')
    assert.equal((await page.textContent(testid('prc-summary'))).trim(), '1 check — $250.75')
    await page.click(testid('prc-print'))
    await answerMessage(page, CHECKS_TAB_NOTICE)
    await page.waitForSelector(testid('print-register-checks'), { state: 'detached' })
    const pdf = await kept.file('Check-1001.pdf')
    const text = pdfText(pdf)
    assert.match(text, /Harbor Supply/)
    assert.ok(text.includes(words.replace(/ Dollars$/, '')), text)
    assert.equal((await invokeOk(page, 'get_bank_register_entry', { journalEntryId: checkId })).entry.reference, '1001')

    // A check to print later, printed from the queue with the next number the dialog offers.
    await page.click(testid('reg-type-check'))
    await page.fill(testid('reg-payee'), 'Dock Rentals')
    await page.fill(testid('reg-amount'), '40')
    await page.selectOption(testid('reg-category'), String(expense.id))
    await page.check(testid('reg-print-later'))
    await page.click(testid('reg-record'))
    await page.waitForSelector(`${testid('reg-print-queue')}:has-text("Print Checks (1)")`)
    const later = page.locator(testid('reg-row'), { hasText: 'Dock Rentals' })
    assert.equal((await later.locator(testid('reg-num')).textContent()).trim(), 'To print')
    await page.click(testid('reg-print-queue'))
    await page.waitForSelector(testid('print-register-checks'))
    await page.waitForFunction((sel) => document.querySelector(sel)?.value === '1002', testid('prc-first'))
    await page.click(testid('prc-print'))
    await answerMessage(page, CHECKS_TAB_NOTICE)
    await page.waitForSelector(testid('reg-print-queue'), { state: 'detached' })
    assert.equal((await later.locator(testid('reg-num')).textContent()).trim(), '1002')
    const laterPdf = await kept.file('Checks.pdf')
    assert.equal(kept.tabs.length, 2)
    const laterText = pdfText(laterPdf)
    assert.match(laterText, /Dock Rentals/)
    assert.match(laterText, /Forty and 00\/100/)

    // Voided from the register.
    await checkRow.locator(testid('reg-void')).click()
    await page.waitForSelector(testid('void-check-dialog'))
    assert.match(await page.textContent(testid('void-text')), /Check #1001 for \$250\.75 to Harbor Supply is cancelled/)
    await page.fill(testid('void-reason'), 'Lost in the mail')
    await page.click(testid('void-go'))
    await page.waitForSelector(testid('reg-void-badge'))
    const lines = await invokeOk(page, 'get_bank_register', { bankAccountId: bank.id, limit: 0 })
    assert.equal(lines.length, 4)
    assert.equal(lines.find((l) => l.journal_entry_id === checkId).voided, true)
    assert.equal(lines[0].balance, 960)
    assert.equal(await page.locator(testid('reg-row')).count(), 4)

    // Exported as shown.
    await page.click(testid('reg-export-csv'))
    const csv = (await readFile(await kept.file('Operating-Checking-register.csv'), 'utf8')).split('\n')
    assert.deepEqual(csv.slice(0, 3), ['Operating Checking — Register', '', 'Date,Num,Payee,Memo,Category,Payment,Deposit,Cleared,Balance'])
    assert.equal(csv.length, 3 + lines.length + 1)
    const check = lines.find((l) => l.journal_entry_id === checkId)
    assert.ok(csv.includes(`${check.date},1001,VOID Harbor Supply,,${check.category},250.75,,,${check.balance.toFixed(2)}`), csv.join('\n'))

    for (const n of [1, 2]) {
      await page.click(testid('reg-export-ods'))
      await until(() => kept.files.filter((f) => f.name === 'Operating-Checking-register.ods').length === n, `export ${n}`)
    }
    const odsPaths = kept.files.filter((f) => f.name === 'Operating-Checking-register.ods').map((f) => f.path)
    const [first, second] = await Promise.all(odsPaths.map((p) => readFile(p)))
    assert.ok(first.equals(second), 'two exports of one register differ')
    const entries = unzip(first)
    assert.deepEqual(entries[0].name, 'mimetype')
    assert.equal(entries[0].method, 0)
    const content = entries.find((e) => e.name === 'content.xml').data.toString('utf8')
    assert.match(content, /<table:table table:name="Register">/)
    assert.match(content, /office:value-type="float" office:value="250.75"/)
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
    await rm(folder, { recursive: true, force: true })
  }
})

test('an account reconciled to a zero difference, finalized, and its report opened', async () => {
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)
    const { bank, income, expense } = await bankAccount(page, 'Reconciled Checking')
    await invokeOk(page, 'create_bank_register_entry', { entry: entry(bank, { amount: 1000, category_account_id: income.id }) })
    await invokeOk(page, 'create_bank_register_entry', {
      entry: entry(bank, { entry_type: 'check', date: '2025-01-20', amount: 250.75, category_account_id: expense.id, reference: '501', payee: 'Harbor Supply' }),
    })

    await navigate(page, `/banking/accounts/${bank.id}/statement-reconciliation`)
    await page.click(testid('rec-start'))
    await page.fill(testid('rec-date'), '2025-01-31')
    await page.press(testid('rec-date'), 'Tab')
    await page.fill(testid('rec-balance'), '749.25')
    await page.click(testid('rec-start-go'))
    await page.waitForSelector(testid('rec-row'))
    assert.equal(await page.locator(testid('rec-row')).count(), 2)
    assert.equal(await page.isDisabled(testid('rec-finalize')), true)

    for (const [i, cleared] of [[0, '1 of 2 cleared'], [1, '2 of 2 cleared']]) {
      await page.locator(testid('rec-tick')).nth(i).check()
      await page.waitForSelector(`${testid('rec-summary')}:has-text("${cleared}")`)
    }
    assert.equal((await page.textContent(testid('rec-difference'))).trim(), '$0.00')
    await page.click(testid('rec-finalize'))
    // Asked first: nothing is finalized until the question is answered.
    await page.waitForSelector(testid('rec-finalize-confirm'))
    assert.match(await page.textContent(testid('rec-finalize-confirm')), /This marks 2 cleared lines as reconciled/)
    await page.click(`${testid('rec-finalize-confirm')} .app-modal__actions .btn-primary`)
    await page.waitForURL(/\/banking\/reconciliations\/\d+\/report$/)
    await page.waitForSelector(testid('rr-ties'))

    const id = Number(page.url().split('/').at(-2))
    const report = await invokeOk(page, 'get_reconciliation_report', { reconciliationId: id })
    assert.equal(report.reconciliation.status, 'finalized')
    assert.equal(report.cleared_balance, 749.25)
    assert.equal((await page.textContent(testid('rr-cleared-balance'))).trim(), '$749.25')
    assert.equal((await page.textContent(testid('rr-book'))).trim(), '$749.25')
    assert.equal((await page.textContent(testid('rr-ties'))).trim(), 'Adjusted bank balance ties to the book balance.')
    assert.match(await page.textContent(testid('rr-title')), /statement date Jan 31, 2025/)
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

// The long register's books, made once for both tests that scroll it: 3,000 lines on one account.
const lineCount = 3000
const longRegister = seededFolder('velquorn-e2e-long-register-', (appdata) =>
  seedStoppedCompany(
    appdata,
    async (page) => {
      const { bank, income, expense } = await bankAccount(page, 'Long Checking')
      return { bank: bank.id, ledger: bank.ledger_account_id, expense: expense.id, income: income.id }
    },
    (ids) => registerSeedSql(lineCount, ids),
  ),
)

test('a long register draws the rows in view and fetches the windows it scrolls, sorts and searches to', async () => {
  const { appdata, made: ids } = await longRegister()
  try {
    const app = await openApp({ appdata })
    try {
      const { page } = app
      await skipWelcome(page)
      const windows = []
      page.on('request', (r) => {
        const window = r.url().endsWith('/ipc/get_bank_register') ? JSON.parse(r.postData() ?? '{}').window : undefined
        if (window) windows.push(window)
      })
      const whole = await invokeOk(page, 'get_bank_register', { bankAccountId: ids.bank, limit: 0 })
      assert.equal(whole.length, lineCount)

      await navigate(page, `/banking/accounts/${ids.bank}/register`)
      await page.waitForSelector(testid('reg-row'))
      assert.equal((await page.textContent(testid('reg-count'))).split(' · ')[0], `${lineCount} entries`)
      const drawn = await page.locator(testid('reg-row')).count()
      assert.ok(drawn > 10 && drawn < 80, `${drawn} rows in the page`)
      assert.deepEqual(windows, [{ offset: 0, limit: 100, sort: 'date', direction: 'desc', show: 'all' }])

      // To the oldest line: its window is fetched, and its balance is the whole register's.
      await page.$eval(testid('reg-table-box'), (el) => { el.scrollTop = el.scrollHeight })
      const oldest = whole[lineCount - 1]
      const last = page.locator(testid('reg-row')).last()
      await until(async () => (await last.locator(testid('reg-num')).textContent()).trim() === (oldest.reference ?? ''), 'the oldest line drawn')
      assert.equal((await last.locator(testid('reg-balance')).textContent()).trim(), `$${oldest.balance.toFixed(2)}`)
      assert.ok(windows.some((w) => w.offset === 2900), JSON.stringify(windows))
      assert.ok((await page.locator(testid('reg-row')).count()) < 80)

      // Sorted by payee in the core: back to the top, and the first row is a payee in order.
      await page.click('button[title="Sort by payee"]')
      await until(() => windows.at(-1)?.sort === 'payee', 'the sorted window asked for')
      await until(async () => (await page.locator(testid('reg-payee-cell')).first().textContent()).trim() === 'Payee 0', 'the first payee')
      await page.fill(testid('reg-search'), 'payee 399')
      await page.waitForSelector(`${testid('reg-count')}:has-text("of ${lineCount} entries")`)
      const matched = whole.filter((l) => l.payee === 'Payee 399').length
      assert.equal((await page.textContent(testid('reg-count'))).split(' · ')[0], `${matched} of ${lineCount} entries`)
      assert.equal(await page.locator(testid('reg-row')).count(), matched)
      assert.deepEqual(app.errors, [])
    } finally {
      assert.equal(await app.close(), 0, app.server.output().stderr)
    }
  } finally {
    await rm(appdata, { recursive: true, force: true })
  }
})

test('a long worksheet draws the rows in view, scrolls to a later window and ticks a line there in place', async () => {
  const { appdata, made: ids } = await longRegister()
  try {
    const app = await openApp({ appdata })
    try {
      const { page } = app
      await skipWelcome(page)
      const rec = await invokeOk(page, 'start_bank_reconciliation', { bankAccountId: ids.bank, statementDate: '2024-12-31', statementEndingBalance: 0 })
      const whole = await invokeOk(page, 'get_reconciliation_worksheet', { reconciliationId: rec.id })
      assert.equal(whole.lines.length, lineCount)
      const windows = []
      page.on('request', (r) => {
        if (r.url().endsWith('/ipc/get_reconciliation_worksheet')) windows.push(JSON.parse(r.postData() ?? '{}').window)
      })

      await navigate(page, `/banking/accounts/${ids.bank}/statement-reconciliation`)
      await page.waitForSelector(testid('rec-row'))
      await page.waitForSelector(`${testid('rec-summary')}:has-text("0 of ${lineCount} cleared")`)
      const drawn = await page.locator(testid('rec-row')).count()
      assert.ok(drawn > 10 && drawn < 80, `${drawn} rows in the page`)
      assert.deepEqual(windows, [{ offset: 0, limit: 100, sort: 'date', direction: 'asc' }])

      // To the last line: its window is fetched, and only the rows in view are in the page.
      await page.$eval(testid('rec-window-box'), (el) => { el.scrollTop = el.scrollHeight })
      const latest = whole.lines.at(-1)
      const row = page.locator(testid('rec-row')).filter({ hasText: latest.entry_number })
      await until(async () => (await row.count()) === 1, 'the last line drawn')
      assert.ok(windows.some((w) => w.offset === 2900), JSON.stringify(windows))
      assert.ok((await page.locator(testid('rec-row')).count()) < 80)

      // Ticked there: the line and the foot are redrawn from the tick's answer, no window fetched again.
      const asked = windows.length
      await row.locator(testid('rec-tick')).check()
      await page.waitForSelector(`${testid('rec-summary')}:has-text("1 of ${lineCount} cleared")`)
      assert.equal(windows.length, asked)
      assert.equal(await row.locator(testid('rec-tick')).isChecked(), true)
      const after = await invokeOk(page, 'get_reconciliation_worksheet', { reconciliationId: rec.id })
      assert.equal(after.lines.at(-1).cleared, true)
      const shown = (await page.textContent(testid('rec-difference'))).trim()
      const difference = after.difference.toLocaleString('en-US', { style: 'currency', currency: 'USD' })
      assert.equal(shown, difference)

      // A search in the core: back to the top with the lines it keeps.
      await page.fill(testid('rec-search'), latest.entry_number)
      await until(() => windows.at(-1)?.search === latest.entry_number, 'the searched window asked for')
      await until(async () => (await page.locator(testid('rec-row')).count()) === 1, 'the one line found')
      assert.deepEqual(app.errors, [])
    } finally {
      assert.equal(await app.close(), 0, app.server.output().stderr)
    }
  } finally {
    await rm(appdata, { recursive: true, force: true })
  }
})
