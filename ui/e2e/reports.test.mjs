// The report screens against a real `velquorn --serve`: each opens on the basis remembered for it,
// every screen of the index opens without an error, and a report exported as CSV and as a
// spreadsheet arrives as a download and reads back as it was shown; a long general-ledger month
// opens on its first rows, scrolls to its last, and exports whole.
import assert from 'node:assert/strict'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { invokeOk, keepBrowserFiles, navigate, newDataFolder, openApp, skipWelcome, testid, unzip, until } from './harness.mjs'
import { seedStoppedCompany } from './measuring.mjs'

/** Posts one journal entry: the first active asset account against the first revenue account. */
async function seedSale(page, amount) {
  const accounts = (await invokeOk(page, 'get_accounts')).filter((a) => a.is_active)
  const cash = accounts.find((a) => a.category === 'asset') ?? accounts[0]
  const income = accounts.find((a) => a.category === 'revenue') ?? accounts[1]
  const line = (account, value, order) => ({
    id: null, account_id: account.id, description: null, line_order: order, class_id: null, location_id: null,
    debit_amount: value > 0 ? value : 0, credit_amount: value < 0 ? -value : 0,
  })
  const today = new Date()
  const day = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-01`
  await invokeOk(page, 'create_journal_entry', {
    entry: {
      id: null, entry_number: 'JE-RPT-1', entry_date: day, description: 'Counter sale, cash',
      source_type: null, source_id: null, is_posted: true, is_adjusting: false, is_closing: false,
      lines: [line(cash, amount, 0), line(income, -amount, 1)],
    },
  })
  return { cash, income }
}

const basisScreens = [
  ['/reports/profit-loss', 'profit-loss'],
  ['/reports/balance-sheet', 'balance-sheet'],
  ['/reports/income-by-customer', 'income-by-customer'],
  ['/reports/expense-by-vendor', 'expense-by-vendor'],
  ['/reports/profit-loss-by-location', 'profit-loss-by-location'],
]

test('each report screen opens on the basis remembered for it, and the address wins over it', async () => {
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)
    await seedSale(page, 1250)
    for (const [route, key] of basisScreens) {
      await page.evaluate((k) => localStorage.setItem(`report-basis:${k}`, 'cash'), key)
      await navigate(page, route)
      await page.waitForSelector(testid('report-basis'))
      assert.equal((await page.textContent(testid('report-basis'))).trim().split(' · ')[0], 'Cash basis', route)
      assert.equal(await page.getAttribute(testid('basis-cash'), 'aria-pressed'), 'true', route)
    }
    await navigate(page, '/reports/profit-loss?basis=accrual')
    await page.waitForSelector(`${testid('report-basis')}:has-text("Accrual basis")`)
    // Choosing a basis is remembered for that screen alone.
    await page.click(testid('basis-accrual'))
    assert.equal(await page.evaluate(() => localStorage.getItem('report-basis:profit-loss')), 'accrual')
    assert.equal(await page.evaluate(() => localStorage.getItem('report-basis:balance-sheet')), 'cash')
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

test('every screen of the reports index opens and shows its report', async () => {
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)
    await seedSale(page, 400)
    const statements = [
      '/reports/profit-loss', '/reports/balance-sheet', '/reports/cash-flow', '/reports/trial-balance',
      '/reports/general-ledger', '/reports/ap-aging', '/reports/ar-aging', '/reports/income-by-customer',
      '/reports/expense-by-vendor', '/reports/profit-loss-by-location', '/reports/custom-transactions',
      '/reports/audit-trail',
    ]
    for (const route of statements) {
      await navigate(page, route)
      await page.waitForSelector(`${testid('report-content')} h2`)
      assert.equal(await page.locator(testid('report-error')).count(), 0, route)
    }
    // The two screens that wait for their parameters run on the button.
    for (const route of ['/reports/comparison', '/reports/profit-margin']) {
      await navigate(page, route)
      await page.click(testid('report-run'))
      await page.waitForSelector(`${testid('report-content')} h2`)
    }
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

test('a report exported as CSV and as a spreadsheet reads back as shown', async () => {
  const folder = await mkdtemp(path.join(tmpdir(), 'velquorn-export-'))
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)
    const { income } = await seedSale(page, 1234.5)
    const downloads = keepBrowserFiles(app.context, folder)
    await navigate(page, '/reports/profit-loss?basis=accrual')
    await page.waitForSelector(testid('pl-net-income'))
    const exportButton = (name) => page.locator('.export-buttons button', { hasText: name })

    const today = await page.evaluate(() => new Date().toLocaleDateString('en-CA'))
    await exportButton('Export CSV').click()
    const csv = await readFile(await downloads.file(`profit-loss-${today}.csv`), 'utf8')
    assert.ok(csv.endsWith('\n') && !csv.includes('\r'))
    const lines = csv.split('\n')
    assert.equal(lines[1], 'Profit & Loss')
    assert.ok(lines.includes(`${income.account_number} ${income.name},"$1,234.50"`), csv)
    assert.ok(lines.includes('Net Income,"$1,234.50"'), csv)

    for (const n of [2, 3]) {
      await exportButton('Export ODS').click()
      await until(() => downloads.files.length === n, `export ${n}`)
    }
    const odsPaths = downloads.files.slice(1).map((f) => f.path)
    assert.deepEqual(downloads.files.slice(1).map((f) => f.name), [`profit-loss-${today}.ods`, `profit-loss-${today}.ods`])
    const [first, second] = await Promise.all(odsPaths.map((p) => readFile(p)))
    assert.ok(first.equals(second), 'two exports of one report differ')
    const entries = unzip(first)
    assert.deepEqual(entries.map((e) => [e.name, e.method]), [
      ['mimetype', 0], ['META-INF/manifest.xml', 8], ['content.xml', 8], ['styles.xml', 8], ['meta.xml', 8],
    ])
    assert.equal(entries[0].data.toString(), 'application/vnd.oasis.opendocument.spreadsheet')
    const content = entries[2].data.toString('utf8')
    assert.match(content, /office:value-type="float" office:value="1234.5"( table:style-name="bold")?><text:p>\$1,234.50<\/text:p>/)
    assert.match(content, /<table:table table:name="Report">/)
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
    await rm(folder, { recursive: true, force: true })
  }
})

/**
 * `count` entries in March 2024, each a sale of 1.00 to 99.99 between the two accounts, written
 * straight into the company file while the server is stopped; the balances by month are dropped
 * with them, so the next start fills them again.
 */
function ledgerMonthSql(count, cash, income) {
  return `
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${count - 1})
INSERT INTO journal_entries (entry_number, entry_date, description, source_type, is_posted)
SELECT printf('GL-%05d', i), printf('2024-03-%02d', 1 + i * 31 / ${count}), 'Sale ' || i, 'journal', 1 FROM n;
INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order)
SELECT id, ${cash}, 1 + (id * 37 % 9899) / 100.0, 0, 1 FROM journal_entries WHERE entry_number LIKE 'GL-%';
INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order)
SELECT id, ${income}, 0, 1 + (id * 37 % 9899) / 100.0, 2 FROM journal_entries WHERE entry_number LIKE 'GL-%';
DROP TABLE IF EXISTS perf_account_months;
COMMIT;
`
}

test('a long general-ledger month draws the rows in view, fetches the windows it scrolls to, and exports whole', async () => {
  const count = 3000
  const appdata = await newDataFolder()
  const folder = await mkdtemp(path.join(tmpdir(), 'velquorn-gl-'))
  try {
    await seedStoppedCompany(appdata, (page) => seedSale(page, 250), ({ cash, income }) => ledgerMonthSql(count, cash.id, income.id))
    const app = await openApp({ appdata })
    try {
      const { page } = app
      await skipWelcome(page)
      const windows = []
      page.on('request', (r) => {
        const window = r.url().endsWith('/ipc/get_general_ledger') ? JSON.parse(r.postData() ?? '{}').window : undefined
        if (window) windows.push(window)
      })
      const whole = await invokeOk(page, 'get_general_ledger', { startDate: '2024-03-01', endDate: '2024-03-31' })
      assert.deepEqual(whole.accounts.map((a) => a.entries.length), [count, count])
      const [first, second] = whole.accounts

      await navigate(page, '/reports/general-ledger?start=2024-03-01&end=2024-03-31')
      await page.waitForSelector(testid('gl-entry'))
      assert.deepEqual(windows, [{ offset: 0, limit: 200 }])
      assert.equal((await page.textContent(testid('gl-account-row'))).trim(), `${first.account_number} ${first.account_name}`)
      const drawn = await page.locator(testid('gl-entry')).count()
      assert.ok(drawn > 10 && drawn < 80, `${drawn} rows in the page`)
      assert.equal((await page.locator(testid('gl-entry-number')).first().textContent()).trim(), first.entries[0].entry_number)

      // To the last row: its window is fetched, and the closing balances are the whole report's.
      await page.$eval(testid('gl-table-box'), (el) => { el.scrollTop = el.scrollHeight })
      const money = (n) => `${n < 0 ? '-' : ''}$${Math.abs(n).toLocaleString('en-US', { minimumFractionDigits: 2 })}`
      const closing = page.locator(testid('gl-closing')).last()
      await until(async () => (await closing.count()) > 0 && (await closing.textContent()).includes(second.account_name), 'the last closing row drawn')
      assert.equal((await closing.locator(testid('gl-balance')).textContent()).trim(), money(second.closing_balance))
      const lastEntry = page.locator(testid('gl-entry')).last()
      assert.equal((await lastEntry.locator(testid('gl-balance')).textContent()).trim(), money(second.entries.at(-1).running_balance))
      const total = 2 * (count + 3)
      assert.ok(windows.some((w) => w.offset === Math.floor((total - 1) / 200) * 200), JSON.stringify(windows))
      assert.ok((await page.locator(testid('gl-entry')).count()) < 80)

      // The export holds every line of the month, not only those drawn.
      const downloads = keepBrowserFiles(app.context, folder)
      const today = await page.evaluate(() => new Date().toLocaleDateString('en-CA'))
      const askedBefore = windows.length
      await page.click(testid('gl-export-csv'))
      const csv = await readFile(await downloads.file(`general-ledger-${today}.csv`), 'utf8')
      // Read through windows of a thousand rows from the first, never the month asked whole.
      const exported = windows.slice(askedBefore)
      assert.deepEqual(exported, exported.map((_, i) => ({ offset: i * 1000, limit: 1000 })))
      assert.ok(exported.length * 1000 >= total, JSON.stringify(exported))
      const lines = csv.split('\n')
      const field = (text) => (text.includes(',') ? `"${text}"` : text)
      assert.equal(lines.filter((l) => l.startsWith('"Mar ') && l.includes(',GL-')).length, 2 * count)
      for (const a of whole.accounts)
        assert.ok(lines.includes(`${field(`${a.account_number} ${a.account_name} Closing Balance`)},${field(money(a.closing_balance))}`), csv.slice(-400))
      assert.deepEqual(app.errors, [])
    } finally {
      assert.equal(await app.close(), 0, app.server.output().stderr)
    }
  } finally {
    await rm(appdata, { recursive: true, force: true })
    await rm(folder, { recursive: true, force: true })
  }
})
