// Measures the general-ledger screen for one month of the ledger benchmark's books (250,000
// entries, about 1,000,000 lines over 200 accounts, 2022 to 2024: bench/bench_support.cpp's
// generator, redone here draw for draw with the same seeded mt19937_64) in headless Chromium
// against `velquorn --serve`: the report command alone, whole and as the screen's first window,
// then the screen opened on the month until its first rows show and scrolled to its last. A measurement, not a test; run it by hand against the release build:
//   cd ui && VELQUORN_BINARY=../build/velquorn node e2e/measure-general-ledger.mjs [YYYY-MM]
// Every figure is printed with the machine's load average at the time.
import { execFileSync } from 'node:child_process'
import { rm, writeFile } from 'node:fs/promises'
import path from 'node:path'
import { invokeOk, navigate, testid } from './harness.mjs'
import { callInPage, measureCompany, painted, replyAfter, report, timed } from './measuring.mjs'

const month = process.argv[2] ?? '2024-12'
const ENTRIES = 250_000
const ACCOUNTS = 200
const SEED = 20240615n
// The account types the benchmark's chart is topped up with, in turn.
const TYPES = [1, 5, 4, 8, 9, 10, 12, 13, 14, 15, 15, 16]

const MASK = (1n << 64n) - 1n

/** std::mt19937_64, so that the books are the benchmark's own rows. */
function mt19937_64(seed) {
  const n = 312
  const mt = new Array(n)
  mt[0] = seed & MASK
  for (let i = 1; i < n; i++) mt[i] = (6364136223846793005n * (mt[i - 1] ^ (mt[i - 1] >> 62n)) + BigInt(i)) & MASK
  let at = n
  return () => {
    if (at >= n) {
      for (let i = 0; i < n; i++) {
        const x = (mt[i] & 0xffffffff80000000n) | (mt[(i + 1) % n] & 0x7fffffffn)
        mt[i] = mt[(i + 156) % n] ^ (x >> 1n) ^ (x & 1n ? 0xb5026f5aa96619e9n : 0n)
      }
      at = 0
    }
    let y = mt[at++]
    y ^= (y >> 29n) & 0x5555555555555555n
    y ^= (y << 17n) & 0x71d67fffeda60000n
    y ^= (y << 37n) & 0xfff7eee000000000n
    y ^= y >> 43n
    return y & MASK
  }
}

// The standard's own check of the engine: the 10,000th draw from the default seed.
{
  const draw = mt19937_64(5489n)
  for (let i = 1; i < 10_000; i++) draw()
  if (draw() !== 9981545732273789042n) throw new Error('the mt19937_64 here is not the standard one')
}

const dayOf = (i) => {
  const d = new Date(Date.UTC(2022, 0, 1) + Math.floor((i * 1096) / ENTRIES) * 86_400_000)
  return d.toISOString().slice(0, 10)
}
const amount = (cents) => (Number(cents) / 100).toString()

/** The books as SQL: entry i and its lines exactly as LedgerGenerator::next(i) makes them. */
function booksSql(accountIds, firstId) {
  const draw = mt19937_64(SEED)
  const pick = () => accountIds[Number(draw() % BigInt(accountIds.length))]
  const out = ['BEGIN;']
  let entries = []
  let lines = []
  const flush = () => {
    if (entries.length)
      out.push(`INSERT INTO journal_entries (id, entry_number, entry_date, description, is_posted, is_adjusting, is_closing) VALUES ${entries.join(',')};`)
    if (lines.length)
      out.push(`INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) VALUES ${lines.join(',')};`)
    entries = []
    lines = []
  }
  let lineCount = 0
  for (let i = 0; i < ENTRIES; i++) {
    const id = firstId + i
    entries.push(`(${id},'GEN-${String(i).padStart(6, '0')}','${dayOf(i)}','Generated entry',1,0,0)`)
    const count = 2 + Number(draw() % 5n)
    const debits = Math.floor(count / 2)
    let total = 0n
    let order = 0
    for (let k = 0; k < debits; k++) {
      const cents = 100n + (draw() % 500_000n)
      total += cents
      lines.push(`(${id},${pick()},${amount(cents)},0,${++order})`)
    }
    let left = total
    for (let k = debits; k < count; k++) {
      const cents = k === count - 1 ? left : left / BigInt(count - k)
      left -= cents
      lines.push(`(${id},${pick()},0,${amount(cents)},${++order})`)
    }
    lineCount += count
    if (lines.length >= 2000) flush()
  }
  flush()
  out.push(`UPDATE accounts SET current_balance = current_balance + COALESCE((SELECT SUM(debit_amount - credit_amount)
    FROM journal_entry_lines WHERE account_id = accounts.id AND journal_entry_id >= ${firstId}), 0);`)
  out.push('COMMIT;')
  return { sql: out.join('\n'), lineCount }
}

await measureCompany('gl', {
  async prepare(page) {
    const chart = await invokeOk(page, 'get_accounts_including_inactive')
    for (let i = chart.length; i < ACCOUNTS; i++) {
      await invokeOk(page, 'create_account', {
        account: { account_number: `8${String(i).padStart(4, '0')}`, name: `Generated account ${i}`, account_type_id: TYPES[i % TYPES.length] },
      })
    }
    // In account-number order, as the benchmark's chart lists them.
    return (await invokeOk(page, 'get_accounts_including_inactive')).map((a) => a.id)
  },
  async seed(db, accountIds, folder) {
    const firstId = Number(execFileSync('sqlite3', [db, 'SELECT COALESCE(MAX(id), 0) + 1 FROM journal_entries'], { encoding: 'utf8' }))
    const { sql, lineCount } = booksSql(accountIds, firstId)
    const file = path.join(folder, 'books.sql')
    await writeFile(file, sql)
    execFileSync('sqlite3', [db, `.read ${file}`])
    await rm(file)
    console.log(`${ENTRIES} entries, ${lineCount} lines over ${accountIds.length} accounts`)
  },
  async measure({ page }) {
    const start = `${month}-01`
    const [y, m] = month.split('-').map(Number)
    const end = new Date(Date.UTC(y, m, 0)).toISOString().slice(0, 10)

    const args = { startDate: start, endDate: end, accountId: null, collapseReversals: false }
    let rows = 0
    for (const when of ['first call', 'again']) {
      const r = await callInPage(page, 'get_general_ledger', args)
      rows = r.lines
      report(`get_general_ledger whole (${when}), ${start} to ${end}`, r.ms, `${rows} lines, ${r.kib} KiB; ${r.split}`)
    }
    // The screen's first window: the report built and laid out for the request (the other
    // request in between, so that none is kept), then again from what is kept.
    for (const when of ['built', 'kept']) {
      if (when === 'built') await callInPage(page, 'get_general_ledger', { ...args, collapseReversals: true, window: { offset: 0, limit: 1 } })
      const r = await callInPage(page, 'get_general_ledger', { ...args, window: { offset: 0, limit: 200 } })
      report(`get_general_ledger first window of 200 rows (${when})`, r.ms, `${r.kib} KiB; ${r.split}`)
    }
    await callInPage(page, 'get_general_ledger', { ...args, collapseReversals: true, window: { offset: 0, limit: 1 } })
    await timed('general-ledger screen: open on the month until its first rows show', async () => {
      const reply = replyAfter(page, 'get_general_ledger')
      await navigate(page, `/reports/general-ledger?start=${start}&end=${end}`)
      await page.waitForSelector(testid('gl-entry'), { timeout: 600_000 })
      await painted(page)
      const drawn = await page.locator(testid('gl-entry')).count()
      const nodes = await page.evaluate(() => document.getElementsByTagName('*').length)
      return `reply in the page at ${(await reply).toFixed(0)} ms; ${drawn} of ${rows} lines drawn, ${nodes} elements in the page`
    })
    await timed('general-ledger screen: scrolled to the last row until it shows', async () => {
      await page.$eval(testid('gl-table-box'), (el) => { el.scrollTop = el.scrollHeight })
      await page.waitForFunction(
        (sel) => {
          const box = document.querySelector(sel)
          return box && !box.querySelector('[data-testid="windowed-pending"]') && box.querySelectorAll('[data-testid="gl-closing"]').length > 0
        },
        testid('gl-table-box'),
        // Checked on every frame, not by the harness's 50 ms default: the wait is what is timed.
        { timeout: 600_000, polling: 'raf' },
      )
      await painted(page)
    })
    await timed('general-ledger screen: "Generate Report" again until its first rows show', async () => {
      const reply = replyAfter(page, 'get_general_ledger')
      await page.click(testid('report-run'))
      const at = await reply
      await page.waitForSelector(`${testid('report-run')}:enabled`, { timeout: 600_000 })
      await page.waitForSelector(testid('gl-entry'), { timeout: 600_000 })
      await painted(page)
      return `reply in the page at ${at.toFixed(0)} ms`
    })
  },
})
