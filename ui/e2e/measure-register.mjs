// Measures the register and statement-reconciliation screens in headless Chromium against
// `velquorn --serve`, on a bank account of 20,000 register lines: the time until each screen
// shows its first rows, until a tick on the worksheet shows the worksheet it answers, and what a
// sort, a search and a scroll cost, with how many rows each leaves in the page.
// A measurement, not a test; run it by hand against the release build (`make build`), naming
// the program in VELQUORN_BINARY (without it, the sanitizer build the tests use):
//   cd ui && VELQUORN_BINARY=../build/velquorn node e2e/measure-register.mjs [lines]
// Every figure is printed with the machine's load average at the time.
import { execFileSync } from 'node:child_process'
import { invokeOk, navigate, testid } from './harness.mjs'
import { callInPage, measureCompany, painted, replyAfter, report, timed } from './measuring.mjs'

const lineCount = Number(process.argv[2] ?? 20_000)

/** The lines, written straight into the file while the server is stopped: register checks and deposits, 2022 to 2024. */
function seedSql(bank, ledger, expense, income) {
  const number = `CAST(substr(entry_number, 5) AS INTEGER)`
  const amount = `(10.0 + ((${number} * 37) % 5000) / 100.0)`
  const deposit = `(${number} % 3 = 0)`
  return `
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${lineCount - 1})
INSERT INTO journal_entries (entry_number, entry_date, description, source_type, source_id, is_posted)
SELECT printf('BR-M%07d', i), date('2022-01-01', '+' || (i * 1080 / ${lineCount}) || ' days'),
       CASE WHEN i % 3 = 0 THEN 'Deposit — Payee ' || (i % 400) ELSE 'Check #' || (1000 + i) || ' — Payee ' || (i % 400) END,
       'bank_register', ${bank}, 1
FROM n;
INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, line_order)
SELECT id, ${ledger}, description, CASE WHEN ${deposit} THEN ${amount} ELSE 0 END, CASE WHEN ${deposit} THEN 0 ELSE ${amount} END, 1
FROM journal_entries WHERE entry_number LIKE 'BR-M%';
INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, line_order)
SELECT id, CASE WHEN ${deposit} THEN ${income} ELSE ${expense} END, description,
       CASE WHEN ${deposit} THEN 0 ELSE ${amount} END, CASE WHEN ${deposit} THEN ${amount} ELSE 0 END, 2
FROM journal_entries WHERE entry_number LIKE 'BR-M%';
INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, payee, check_number)
SELECT id, ${bank}, CASE WHEN ${deposit} THEN 'deposit' ELSE 'check' END, 'Payee ' || (${number} % 400),
       CASE WHEN ${deposit} THEN NULL ELSE CAST(1000 + ${number} AS TEXT) END
FROM journal_entries WHERE entry_number LIKE 'BR-M%';
COMMIT;
`
}

const rowsIn = (page, id) => page.locator(testid(id)).count()

await measureCompany('register', {
  async prepare(page) {
    const accounts = (await invokeOk(page, 'get_accounts')).filter((a) => a.is_active)
    const ledger = accounts.find((a) => a.category === 'asset')
    const expense = accounts.find((a) => a.category === 'expense')
    const income = accounts.find((a) => a.category === 'revenue')
    const bank = await invokeOk(page, 'create_bank_account', {
      account: { name: 'Measured Checking', institution_name: null, account_type: 'checking', account_number_last4: null,
        ledger_account_id: ledger.id, current_balance: 0, is_active: true },
    })
    return { bank: bank.id, ledger: ledger.id, expense: expense.id, income: income.id }
  },
  async seed(db, ids) {
    execFileSync('sqlite3', [db], { input: seedSql(ids.bank, ids.ledger, ids.expense, ids.income) })
    console.log(`${lineCount} register lines on one bank account`)
  },
  async measure({ page }, ids) {
    for (const when of ['first call', 'again']) {
      const r = await callInPage(page, 'get_bank_register', { bankAccountId: ids.bank, limit: 0 })
      report(`get_bank_register alone (every line, as the page asks), ${when}`, r.ms, `${r.lines} lines, ${r.kib} KiB; ${r.split}`)
    }

    await timed('register: open and show the first rows', async () => {
      const reply = replyAfter(page, 'get_bank_register')
      await navigate(page, `/banking/accounts/${ids.bank}/register`)
      await page.waitForSelector(testid('reg-row'))
      await painted(page)
      return `register reply in the page at ${(await reply).toFixed(0)} ms; ${await rowsIn(page, 'reg-row')} rows in the page`
    })
    await timed('register: sort by payee', async () => {
      const first = await page.locator(testid('reg-row')).first().textContent()
      await page.click('button[title="Sort by payee"]')
      await page.waitForFunction(
        ([sel, before]) => document.querySelector(sel)?.textContent !== before,
        [testid('reg-row'), first],
      )
      return `${await rowsIn(page, 'reg-row')} rows in the page`
    })
    await timed('register: search for one payee', async () => {
      await page.fill(testid('reg-search'), 'payee 399')
      await page.waitForSelector(`${testid('reg-count')}:has-text("of ${lineCount} entries")`)
      return (await page.textContent(testid('reg-count'))).trim().split(' · ')[0]
    })

    const reconciliation = await invokeOk(page, 'start_bank_reconciliation', {
      bankAccountId: ids.bank, statementDate: '2024-12-31', statementEndingBalance: 0,
    })
    const sheet = await callInPage(page, 'get_reconciliation_worksheet', { reconciliationId: reconciliation.id })
    report('get_reconciliation_worksheet alone', sheet.ms, `${sheet.lines} lines, ${sheet.kib} KiB; ${sheet.split}`)
    await timed('reconciliation: open and show the first rows', async () => {
      const reply = replyAfter(page, 'get_reconciliation_worksheet')
      await navigate(page, `/banking/accounts/${ids.bank}/statement-reconciliation`)
      await page.waitForSelector(testid('rec-row'))
      await painted(page)
      return `worksheet reply in the page at ${(await reply).toFixed(0)} ms; ${await rowsIn(page, 'rec-row')} rows in the page`
    })
    await timed('reconciliation: tick one line until the answered worksheet shows', async () => {
      const reply = replyAfter(page, 'set_reconciliation_line_cleared')
      await page.locator(testid('rec-tick')).first().check()
      await page.waitForSelector(`${testid('rec-summary')}:has-text("1 of ${lineCount} cleared")`)
      await painted(page)
      return `answer in the page at ${(await reply).toFixed(0)} ms`
    })
    await timed('reconciliation: scroll to the middle and show those rows', async () => {
      await page.$eval(testid('rec-window'), (el) => { el.scrollTop = el.scrollHeight / 2 })
      await painted(page)
      return `${await rowsIn(page, 'rec-row')} rows in the page`
    })
    await timed('reconciliation: tick a line in the middle', async () => {
      const reply = replyAfter(page, 'set_reconciliation_line_cleared')
      await page.locator(testid('rec-tick')).nth(15).check()
      await page.waitForSelector(`${testid('rec-summary')}:has-text("2 of ${lineCount} cleared")`)
      await painted(page)
      return `answer in the page at ${(await reply).toFixed(0)} ms`
    })
    await invokeOk(page, 'delete_bank_reconciliation', { reconciliationId: reconciliation.id })
  },
})
