// Files in a browser against a real `velquorn --serve`: a report's CSV export and an invoice's PDF
// arrive as downloads, the invoice's preview and printed checks open in a new tab (which the
// headless browser saves as a download), each with the right bytes. The run keeps its files in a
// folder of this user's own below XDG_RUNTIME_DIR, removed when it stops, and nothing lands in
// the system's temporary folder. Checks whose file the browser gave up on stay unprinted.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { chmod, mkdir, mkdtemp, readFile, readdir, rm, stat } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { answerMessage, CHECKS_TAB_NOTICE, invokeOk, keepBrowserFiles, navigate, openApp, skipWelcome, testid, until } from './harness.mjs'

const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })

/**
 * The app with a runtime folder and a system temporary folder of the test's own, and what it
 * hands to the browser kept. `runs()` lists the run folders in the runtime folder.
 */
async function openInBrowser() {
  const work = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-browserfiles-'))
  const [runtime, sharedTmp, out] = ['runtime', 'tmp', 'out'].map((f) => path.join(work, f))
  for (const f of [runtime, sharedTmp, out]) await mkdir(f)
  await chmod(runtime, 0o700)
  const app = await openApp({ env: { XDG_RUNTIME_DIR: runtime, TMPDIR: sharedTmp } })
  const kept = keepBrowserFiles(app.context, out)
  const privateFolder = path.join(runtime, `velquorn-${process.getuid()}`)
  const runs = async () => (await readdir(privateFolder).catch(() => [])).filter((f) => f.startsWith('run-'))
  return { app, kept, sharedTmp, privateFolder, runs, remove: () => rm(work, { recursive: true, force: true }) }
}

test('a CSV export and an invoice PDF download, and the invoice preview in a tab, in a folder of the run’s own', async () => {
  const { app, kept, sharedTmp, privateFolder, runs, remove } = await openInBrowser()
  let closed = false
  try {
    const { page } = app
    await skipWelcome(page)

    // The run's folder: this user's only, and the only one.
    const [run] = await runs()
    assert.ok(run, 'the run has a folder of its own')
    assert.equal((await stat(path.join(privateFolder, run))).mode & 0o777, 0o700)

    // A report exported as CSV.
    const accounts = (await invokeOk(page, 'get_accounts')).filter((a) => a.is_active)
    const cash = accounts.find((a) => a.category === 'asset')
    const income = accounts.find((a) => a.category === 'revenue')
    const today = await page.evaluate(() => new Date().toLocaleDateString('en-CA'))
    const line = (account, debit, credit, order) => ({
      id: null, account_id: account.id, description: null, line_order: order, class_id: null, location_id: null,
      debit_amount: debit, credit_amount: credit,
    })
    await invokeOk(page, 'create_journal_entry', {
      entry: {
        id: null, entry_number: 'JE-DL-1', entry_date: today, description: 'Counter sale', source_type: null, source_id: null,
        is_posted: true, is_adjusting: false, is_closing: false, lines: [line(cash, 1234.5, 0, 0), line(income, 0, 1234.5, 1)],
      },
    })
    await navigate(page, '/reports/profit-loss?basis=accrual')
    await page.waitForSelector(testid('pl-net-income'))
    await page.locator('.export-buttons button', { hasText: 'Export CSV' }).click()
    const csv = await readFile(await kept.file(`profit-loss-${today}.csv`), 'utf8')
    assert.ok(csv.split('\n').includes('Net Income,"$1,234.50"'), csv)

    // An invoice's PDF downloaded, then previewed in a new tab.
    const customer = await invokeOk(page, 'create_customer', { customer: { company_name: 'Acme Supply' } })
    const invoice = await invokeOk(page, 'create_invoice', {
      invoice: {
        invoice_number: 'INV-7001', customer_id: customer.id, invoice_date: today, due_date: today, status: 'draft',
        subtotal: 150, total: 150, balance_due: 150,
        line_items: [
          { description: 'Pallet racking', quantity: 2, unit_price: 50 },
          { description: 'Anchor bolts', quantity: 4, unit_price: 12.5 },
        ],
      },
    })
    await navigate(page, `/invoices/${invoice.id}`)
    await page.click(testid('invoice-download-pdf'))
    const text = pdfText(await kept.file('INV-7001.pdf'))
    for (const shown of ['INV-7001', 'Pallet racking', 'Anchor bolts', '$150.00']) assert.ok(text.includes(shown), `${shown} in\n${text}`)
    assert.equal(kept.tabs.length, 0, 'a download opens no tab')

    await page.click(testid('invoice-preview-pdf'))
    await until(() => kept.tabs.length === 1, 'the preview tab')
    assert.ok(pdfText(await kept.file('INV-7001.pdf', 1)).includes('Pallet racking'))
    assert.deepEqual(app.errors, [])

    // Each file went once: the run's folder holds no slot any more.
    assert.deepEqual(await readdir(path.join(privateFolder, run)), [])
    assert.deepEqual(await readdir(sharedTmp), [], 'nothing in the system temporary folder')
    closed = true
    assert.equal(await app.close(), 0)
    assert.deepEqual(await runs(), [], 'the run’s folder is removed at exit')
    assert.deepEqual(await readdir(sharedTmp), [])
  } finally {
    if (!closed) await app.close()
    await remove()
  }
})

test('printed checks open in a new tab and count as printed only once the browser has them', async () => {
  const { app, kept, sharedTmp, remove } = await openInBrowser()
  try {
    const { page } = app
    await skipWelcome(page)
    const accounts = await invokeOk(page, 'get_accounts')
    const bank = await invokeOk(page, 'create_bank_account', {
      account: { name: 'Operating', account_type: 'checking', ledger_account_id: accounts.find((a) => a.account_number === '1010').id, current_balance: 0 },
    })
    const check = await invokeOk(page, 'create_bank_register_entry', {
      entry: {
        bank_account_id: bank.id, entry_type: 'check', date: '2025-01-15', amount: 40,
        category_account_id: accounts.find((a) => a.account_number === '6200').id, payee: 'Dock Rentals', to_print: true,
      },
    })

    // The browser gives the file up (its fetch called off) before the checks are drawn: nothing
    // is numbered or marked.
    const refused = await page.evaluate(
      async ([bankId, checkId]) => {
        const call = async (name, args) => {
          const res = await fetch('/ipc/' + name, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) })
          return { status: res.status, body: await res.json() }
        }
        const offer = (await call('offer_download', { name: 'Checks.pdf' })).body
        const stop = new AbortController()
        fetch(offer.url, { signal: stop.signal }).catch(() => {})
        await new Promise((r) => setTimeout(r, 300))
        stop.abort()
        await new Promise((r) => setTimeout(r, 300))
        return call('print_register_checks', {
          request: { bank_account_id: bankId, journal_entry_ids: [checkId], first_number: '1001' },
          filePath: offer.path,
        })
      },
      [bank.id, check],
    )
    assert.equal(refused.status, 400)
    assert.equal(refused.body, 'That download is no longer open. Try again.')
    assert.deepEqual(await invokeOk(page, 'get_register_checks_to_print', { bankAccountId: bank.id }), [check])

    // Printed from the register's queue: a new tab with the check, then numbered.
    await navigate(page, `/banking/accounts/${bank.id}/register`)
    await page.click(testid('reg-print-queue'))
    await page.waitForSelector(testid('print-register-checks'))
    await page.fill(testid('prc-first'), '1001')
    await page.click(testid('prc-print'))
    await answerMessage(page, CHECKS_TAB_NOTICE)
    assert.equal(kept.tabs.length, 1)
    const text = pdfText(await kept.file('Checks.pdf'))
    assert.match(text, /Dock Rentals/)
    assert.match(text, /Forty and 00\/100/)
    assert.deepEqual(await invokeOk(page, 'get_register_checks_to_print', { bankAccountId: bank.id }), [])
    assert.equal((await invokeOk(page, 'get_bank_register_entry', { journalEntryId: check })).entry.reference, '1001')
    assert.deepEqual(app.errors, [])
    assert.deepEqual(await readdir(sharedTmp), [])
  } finally {
    assert.equal(await app.close(), 0)
    await remove()
  }
})
