// The report screens against a real `velquorn --serve`: each opens on the basis remembered for it,
// every screen of the index opens without an error, and a report exported as CSV and as a
// spreadsheet arrives as a download and reads back as it was shown.
import assert from 'node:assert/strict'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { invokeOk, keepBrowserFiles, navigate, openApp, skipWelcome, testid, unzip, until } from './harness.mjs'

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
