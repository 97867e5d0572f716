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
import { registerSeedSql } from './registerSeed.mjs'

const lineCount = Number(process.argv[2] ?? 20_000)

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
    execFileSync('sqlite3', [db], { input: registerSeedSql(lineCount, ids) })
    console.log(`${lineCount} register lines on one bank account`)
  },
  async measure({ page }, ids) {
    for (const when of ['first call', 'again']) {
      const r = await callInPage(page, 'get_bank_register', { bankAccountId: ids.bank, limit: 0 })
      report(`get_bank_register alone (every line), ${when}`, r.ms, `${r.lines} lines, ${r.kib} KiB; ${r.split}`)
    }
    for (const [when, window] of [['first window', {}], ['sorted by payee', { sort: 'payee', direction: 'asc' }], ['searched', { search: 'payee 399' }]]) {
      const r = await callInPage(page, 'get_bank_register', { bankAccountId: ids.bank, window: { offset: 0, limit: 100, ...window } })
      report(`get_bank_register, a window as the page asks (${when})`, r.ms, `${r.kib} KiB; ${r.split}`)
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
      await page.$eval(testid('rec-window-box'), (el) => { el.scrollTop = el.scrollHeight / 2 })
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
