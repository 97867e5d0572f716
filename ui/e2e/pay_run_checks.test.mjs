// Paying a processed pay run by check through the page, against a real `velquorn --serve`: checks
// printed from the run's detail screen (the next number offered, the PDF read back), a check's
// stored copy saved and viewed, a check reissued; and the notice about extra withholding moved by
// an upgrade, worked on the pay-run list. Each company file must keep the books rules afterwards.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { promisify } from 'node:util'
import { booksFolder, companyFile, expectBooksKept } from './booksInvariants.mjs'
import { answerMessage, invokeOk, navigate, openWithRuntimeFolder, openApp, skipWelcome, testid, waitForFile } from './harness.mjs'

const run = promisify(execFile)
const pdfText = async (file) => (await run('pdftotext', ['-layout', file, '-'])).stdout
const textOf = async (page, id) => (await page.textContent(testid(id)))?.trim()
const valueOf = (page, id) => page.inputValue(testid(id))

// The amount line of a check, written out as a bank expects it ("One Thousand Two Hundred
// Thirty-Four and 56/100"); up to 999,999.99, which is all a paycheck here comes to.
const ONES = ['', 'One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten', 'Eleven', 'Twelve',
  'Thirteen', 'Fourteen', 'Fifteen', 'Sixteen', 'Seventeen', 'Eighteen', 'Nineteen']
const TENS = ['', '', 'Twenty', 'Thirty', 'Forty', 'Fifty', 'Sixty', 'Seventy', 'Eighty', 'Ninety']
function underThousand(n) {
  const words = []
  if (n >= 100) words.push(`${ONES[Math.floor(n / 100)]} Hundred`)
  const rest = n % 100
  if (rest >= 20) words.push(TENS[Math.floor(rest / 10)] + (rest % 10 ? `-${ONES[rest % 10]}` : ''))
  else if (rest > 0) words.push(ONES[rest])
  return words.join(' ')
}
function amountInWords(amount) {
  const cents = Math.round(amount * 100)
  const dollars = Math.floor(cents / 100)
  const thousands = Math.floor(dollars / 1000)
  const words = [thousands ? `${underThousand(thousands)} Thousand` : '', underThousand(dollars % 1000)].filter(Boolean).join(' ')
  return `${words || 'Zero'} and ${String(cents % 100).padStart(2, '0')}/100`
}

/** A processed pay run for `people` (first name, last name, yearly salary), paid 2026-03-20. */
async function processedRun(page, people) {
  const ids = []
  for (const [first_name, last_name, pay_rate] of people)
    ids.push((await invokeOk(page, 'create_employee', { employee: { first_name, last_name, pay_rate, state: 'TX' } })).id)
  const made = await invokeOk(page, 'create_pay_run', { payPeriodStart: '2026-03-01', payPeriodEnd: '2026-03-14', payDate: '2026-03-20', employeeIds: ids })
  await invokeOk(page, 'approve_pay_run', { id: made.id })
  await invokeOk(page, 'process_pay_run', { id: made.id })
  const processed = await invokeOk(page, 'get_pay_run', { id: made.id })
  assert.equal(processed.status, 'processed')
  return { run: processed, ids, item: (id) => processed.items.find((i) => i.employee_id === id) }
}

/** Runs `body(appdata)` on a data folder of its own; then its company file must keep the books rules. */
async function withBooksKept(body) {
  const appdata = await booksFolder()
  try {
    await body(appdata)
    await expectBooksKept(appdata)
  } finally {
    await rm(appdata, { recursive: true, force: true })
  }
}

/**
 * One server on `appdata` (with the PDF viewer's folder when `viewer`) and the page past the
 * first-run set-up: `body(page, viewed)` runs, the page throws nothing, the server exits cleanly.
 */
async function session(appdata, { viewer = false }, body) {
  const { app, viewed } = viewer ? await openWithRuntimeFolder({ appdata }) : { app: await openApp({ appdata }) }
  try {
    await skipWelcome(app.page)
    await body(app.page, viewed)
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
}

test('checks of a processed run are printed, a copy saved and viewed, and a check reissued, all from its detail screen', () =>
  withBooksKept(async (appdata) => {
    const out = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-paychecks-out-'))
    try {
      await session(appdata, { viewer: true }, async (page, viewed) => {
        const accounts = await invokeOk(page, 'get_accounts')
        const bank = await invokeOk(page, 'create_bank_account', {
          account: { name: 'Payroll Checking', account_type: 'checking', ledger_account_id: accounts.find((a) => a.account_number === '1010').id, current_balance: 0, is_active: true },
        })
        const { run: payRun, ids: [eve, tom], item } = await processedRun(page, [['Eve', 'Stone', 52000], ['Tom', 'Reed', 41600]])

        // The save dialog answers whatever file the step names.
        let saveAs = ''
        await page.route('**/ipc/save_file_parented', (route) =>
          route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(saveAs) }),
        )

        // A bank account with no check written yet offers no number: the first is typed.
        await navigate(page, `/payroll/pay-runs/${payRun.id}`)
        // The unprinted paychecks are ticked once the bank account and its number are looked up.
        await page.waitForFunction((sel) => document.querySelector(sel)?.checked === true, testid(`prd-print-emp-${eve}`))
        assert.ok(await page.isChecked(testid(`prd-print-emp-${tom}`)))
        assert.equal(await invokeOk(page, 'get_next_check_number', { bankAccountId: bank.id }), null)
        assert.equal(await valueOf(page, 'prd-print-first'), '')
        await page.uncheck(testid(`prd-print-emp-${tom}`))
        await page.fill(testid('prd-print-first'), '5001')
        saveAs = path.join(out, 'eve-checks.pdf')
        await page.click(testid('prd-print-go'))
        await answerMessage(page, 'Printed 1 check: #5001 Eve Stone.')
        await waitForFile(saveAs)
        const eveNet = item(eve).net_pay
        let text = await pdfText(saveAs)
        for (const expected of ['Eve Stone', amountInWords(eveNet)]) assert.ok(text.includes(expected), `${expected} is printed:\n${text}`)
        assert.ok(!text.includes('Tom Reed'), 'only the chosen paycheck is printed')
        const eveRow = page.locator(testid('prd-row')).filter({ hasText: 'Eve Stone' })
        await page.waitForFunction((sel) => [...document.querySelectorAll(sel)].some((td) => td.textContent.trim() === 'Check #5001'), testid('prd-payment'))

        // The screen now offers the number after the one used; Tom's check is printed on it.
        await page.waitForFunction((sel) => document.querySelector(sel)?.value === '5002', testid('prd-print-first'))
        assert.equal(await page.isChecked(testid(`prd-print-emp-${eve}`)), false)
        await page.check(testid(`prd-print-emp-${tom}`))
        saveAs = path.join(out, 'tom-checks.pdf')
        await page.click(testid('prd-print-go'))
        await answerMessage(page, 'Printed 1 check: #5002 Tom Reed.')
        await waitForFile(saveAs)
        text = await pdfText(saveAs)
        assert.ok(text.includes('Tom Reed') && text.includes(amountInWords(item(tom).net_pay)), text)
        const numbers = (await invokeOk(page, 'get_pay_run', { id: payRun.id })).items.map((i) => [i.employee_id, i.check_number])
        assert.deepEqual(numbers.sort(), [[eve, '5001'], [tom, '5002']].sort())

        // Eve's stored copy: saved to a file, then shown in the PDF viewer.
        saveAs = path.join(out, 'eve-copy.pdf')
        await eveRow.locator(testid('prd-check-save')).click()
        await waitForFile(saveAs)
        text = await pdfText(saveAs)
        assert.ok(text.includes('Eve Stone') && text.includes(amountInWords(eveNet)), text)
        await eveRow.locator(testid('prd-check-preview')).click()
        let shown = []
        for (let tries = 0; tries < 100 && shown.length === 0; tries++) {
          shown = await viewed('velquorn-Paycheck-5001').catch(() => [])
          if (shown.length === 0) await new Promise((r) => setTimeout(r, 100))
        }
        assert.equal(shown.length, 1, 'the check reached the viewer')
        assert.ok((await pdfText(shown[0])).includes('Eve Stone'))

        // Eve's check reissued: the dialog offers the next free number, the old one is voided.
        await eveRow.locator(testid('prd-reissue')).click()
        await page.waitForFunction((sel) => document.querySelector(sel)?.value === '5003', testid('prd-reissue-number'))
        await page.fill(testid('prd-reissue-reason'), 'Lost in the mail')
        await page.click(testid('prd-reissue-confirm'))
        await answerMessage(page, "Eve Stone's check #5001 was voided and replaced by check #5003. Print it with Print Checks.")
        await page.waitForSelector(testid('prd-reissue-row'))
        assert.match(await textOf(page, 'prd-reissue-row'), /^Check #5001 reissued as #5003 on .+ \(Lost in the mail\)$/)
        assert.equal((await eveRow.locator(testid('prd-payment')).textContent()).trim(), 'Check #5003')
        const reissues = await invokeOk(page, 'get_paycheck_reissues', { payRunId: payRun.id })
        assert.deepEqual(reissues.map((r) => [r.employee_id, r.old_check_number, r.new_check_number, r.reason]), [[eve, '5001', '5003', 'Lost in the mail']])
        // The old number stays used: the next one offered comes after the new check.
        assert.equal(await invokeOk(page, 'get_next_check_number', { bankAccountId: bank.id }), '5004')
      })
    } finally {
      await rm(out, { recursive: true, force: true })
    }
  }))

test('the withholding notice of an upgraded company file is shown on the pay-run list, noted and its paycheck sorted out', () =>
  withBooksKept(async (appdata) => {
    let ann, bob, annItem, bobItem, runId
    await session(appdata, {}, async (page) => {
      const made = await processedRun(page, [['Ann', 'Legacy', 52000], ['Bob', 'Upgrade', 41600]])
      ;[ann, bob] = made.ids
      annItem = made.item(ann)
      bobItem = made.item(bob)
      runId = made.run.id
      assert.ok(annItem.federal_tax > 20, `Ann's federal tax ${annItem.federal_tax} can give 20.00 to an other deduction`)
    })

    // What an older program and the upgrade leave in the file, written with the sqlite3 shell
    // while no server has it open: Bob's paycheck had 7.50 state and 2.50 federal extra moved
    // into tax withheld by the upgrade ('upgrade' row); Ann's still carries 20.00 of her federal
    // tax as an other deduction (net and total deductions unchanged), and she now asks for 5.00
    // extra state withholding, so the upgrade could not split it.
    const file = await companyFile(appdata)
    await run('sqlite3', [file, `
      INSERT INTO withholding_reclassifications (payroll_item_id, pay_run_id, employee_id, state, federal_amount, state_amount, source)
        VALUES (${bobItem.id}, ${runId}, ${bob}, 'TX', 2.50, 7.50, 'upgrade');
      UPDATE payroll_items SET federal_tax = ROUND(federal_tax - 20, 2), other_deductions = 20 WHERE id = ${annItem.id};
      UPDATE employees SET state_extra_withholding = 5 WHERE id = ${ann};`])
    await session(appdata, {}, async (page) => {
      await navigate(page, '/payroll/pay-runs')
      await page.waitForSelector(testid('reclass-periods'))
      const notice = page.locator(testid('reclass-notice'))
      assert.match(await notice.locator('h2').first().textContent(), /Extra withholding is now counted as tax withheld/)
      assert.match(await textOf(page, 'reclass-text'), /left out of box 2 and Form 941 the same way/)
      const cells = async (sel) => (await page.locator(sel).allTextContents()).map((c) => c.trim())
      assert.deepEqual(await cells(`${testid('reclass-period')} td`), ['TX', 'Q1 2026', '$7.50', '$2.50', '1', '1'])
      assert.deepEqual(await cells(`${testid('reclass-periods')} tfoot th`), ['Total', '$7.50', '$2.50', ''])

      // The paycheck to sort out by hand starts as 5.00 state (what Ann asks now) and 15.00 federal.
      const row = page.locator(testid('reclass-row'))
      assert.equal(await row.count(), 1)
      assert.match(await row.textContent(), /Mar 20, 2026\s*Ann Legacy\s*TX\s*\$20\.00/)
      assert.equal(await valueOf(page, 'reclass-state'), '5.00')
      assert.equal(await valueOf(page, 'reclass-federal'), '15.00')

      // Noted: the summary goes for good, the paycheck stays to be sorted out.
      await page.click(testid('reclass-ack'))
      await page.waitForSelector(testid('reclass-periods'), { state: 'detached' })
      assert.equal(await row.count(), 1)
      assert.equal((await invokeOk(page, 'get_withholding_reclass_notice')).acknowledged, true)

      // Amounts that do not add up are refused and change nothing; the whole 20.00 as federal tax
      // (what it was) is saved and the paycheck leaves the list, and with it the panel.
      await page.fill(testid('reclass-state'), '0')
      await page.fill(testid('reclass-federal'), '15')
      await page.click(testid('reclass-save'))
      await page.waitForSelector(testid('reclass-error'))
      assert.equal(await textOf(page, 'reclass-error'), 'Validation error: The federal and state amounts add up to 15.00, but the paycheck has 20.00 to split.')
      await page.fill(testid('reclass-federal'), '20')
      await page.click(testid('reclass-save'))
      await page.waitForSelector(testid('reclass-notice'), { state: 'detached' })

      const after = await invokeOk(page, 'get_withholding_reclass_notice')
      assert.deepEqual(after.unresolved, [])
      assert.deepEqual(after.periods.map((p) => [p.state, p.year, p.quarter, p.state_amount, p.federal_amount, p.paychecks, p.employees]), [['TX', 2026, 1, 7.5, 22.5, 2, 2]])
      const paycheck = (await invokeOk(page, 'get_pay_run', { id: runId })).items.find((i) => i.employee_id === ann)
      assert.equal(paycheck.other_deductions, 0)
      assert.equal(paycheck.federal_tax, annItem.federal_tax)
      assert.equal(paycheck.net_pay, annItem.net_pay)

      // Opened again, the list shows no notice: acknowledged and nothing left to sort out.
      await navigate(page, '/payroll/pay-runs/new')
      const answered = page.waitForResponse((r) => r.url().endsWith('/ipc/get_withholding_reclass_notice'))
      await navigate(page, '/payroll/pay-runs')
      await answered
      await page.waitForSelector(testid('pay-run-row'))
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))))
      assert.equal(await page.locator(testid('reclass-notice')).count(), 0)
    })
  }))
