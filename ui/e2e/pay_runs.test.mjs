// Pay runs through the page against a real `velquorn --serve`: a run taken from draft to
// processed on its screens (quick edits of a paycheck stored in order), a paycheck voided, a direct-deposit file made and taken back; and the
// time a run of 500 paychecks takes to open and to redraw an edit (printed, not asserted). Each
// company file must keep the books rules afterwards (test_payroll's CompanyFileInvariants).
// Printing checks, stored check copies and reissues are left to the lead's merge.
import assert from 'node:assert/strict'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { booksScenario as scenario } from './booksInvariants.mjs'
import { invokeOk, keepBrowserFiles, navigate, testid } from './harness.mjs'

const textOf = async (page, id) => (await page.textContent(testid(id)))?.trim()

async function answer(page, text) {
  await page.waitForFunction(
    ([sel, want]) => document.querySelector(sel)?.textContent.trim().startsWith(want),
    [testid('app-dialog-message'), text],
  )
  await page.click(testid('app-dialog-ok'))
}

async function setUpCompany(page) {
  const accounts = await invokeOk(page, 'get_accounts')
  const bank = await invokeOk(page, 'create_bank_account', {
    account: { name: 'Payroll Checking', account_type: 'checking', ledger_account_id: accounts.find((a) => a.account_number === '1010').id, current_balance: 0, is_active: true },
  })
  await invokeOk(page, 'save_direct_deposit_settings', {
    settings: {
      bank_account_id: bank.id, odfi_routing: '011000015', odfi_name: 'First Test Bank', company_name: 'Smith Payroll',
      company_identification: '1123456789', immediate_origin: '123456789', immediate_origin_name: 'Smith and Sons',
      entry_description: 'PAYROLL', balanced: false, offset_routing: null, offset_account: null, offset_account_type: 'checking',
    },
  })
  return bank
}

test('a pay run goes from draft to processed on the page; a paycheck is voided and a deposit file made and taken back', async () => {
  const folder = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-payruns-out-'))
  try {
    await scenario(async ({ page, context }) => {
      await setUpCompany(page)
      const hourly = await invokeOk(page, 'create_employee', {
        employee: {
          first_name: 'Ann', last_name: 'Depositor', pay_type: 'hourly', pay_rate: 25, state: 'TX',
          bank_name: 'Receiving Bank', bank_routing_number: '021000021', bank_account_number: '12345678', bank_account_type: 'checking',
        },
    })
    const salaried = await invokeOk(page, 'create_employee', { employee: { first_name: 'Eve', last_name: 'Stone', pay_rate: 52000, state: 'TX' } })

    // The list, then a new draft through its form.
    await navigate(page, '/payroll/pay-runs')
    await page.waitForSelector(testid('pay-run-empty'))
    await page.click(testid('pay-run-add'))
    await page.waitForSelector(testid(`prf-emp-${hourly.id}`))
    await page.fill(testid('prf-start'), '2026-03-01')
    await page.fill(testid('prf-end'), '2026-03-14')
    await page.fill(testid('prf-paydate'), '2026-03-20')
    await page.click(testid('prf-create'))
    await page.waitForURL((url) => /\/payroll\/pay-runs\/\d+\/edit$/.test(url.pathname))
    const runId = Number(/pay-runs\/(\d+)\/edit/.exec(page.url())[1])
    await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 2, testid('prf-row'))

    const rows = page.locator(testid('prf-row'))
    const annRow = rows.filter({ hasText: 'Ann Depositor' })
    const box = (id) => annRow.locator(testid(id))
    const type = async (id, text) => {
      await box(id).fill(text)
      await box(id).dispatchEvent('change')
    }
    const settled = (gross) =>
      page
        .waitForFunction(
          ([sel, want]) =>
            [...document.querySelectorAll(sel)].some(
              (r) => r.textContent.includes('Ann Depositor') && r.getAttribute('aria-busy') !== 'true' &&
                r.querySelector('[data-testid="prf-gross"]')?.textContent.trim() === want,
            ),
          [testid('prf-row'), gross],
        )
        .catch(async (e) => {
          throw new Error(`Ann's paycheck never showed ${gross}: ${await annRow.textContent()}`, { cause: e })
        })

    // Quick edits of one paycheck, each typed before the last was answered: stored in the order
    // typed, and the boxes show what was stored (74 at 25.00 and 3 overtime at 37.50).
    await type('prf-regular', '74')
    await type('prf-overtime', '2')
    await type('prf-overtime', '3')
    await settled('$1,962.50')
    const quick = (await invokeOk(page, 'get_pay_run', { id: runId })).items.find((i) => i.employee_id === hourly.id)
    assert.deepEqual([quick.regular_hours, quick.overtime_hours], [74, 3])
    assert.deepEqual([await box('prf-regular').inputValue(), await box('prf-overtime').inputValue()], ['74', '3'])
    await type('prf-overtime', '0')
    await settled('$1,850.00')

    // Review Employee Hours: the hourly paycheck's hours, recalculated by the core and redrawn.
    await type('prf-regular', '40')
    await page.waitForFunction(
      (sel) => [...document.querySelectorAll(sel)].some((r) => r.textContent.includes('Ann Depositor') && r.querySelector('[data-testid="prf-gross"]')?.textContent.trim() === '$1,000.00'),
      testid('prf-row'),
    )
    const stored = await invokeOk(page, 'get_pay_run', { id: runId })
    assert.equal(stored.items.find((i) => i.employee_id === hourly.id).regular_hours, 40)

    // Tax Summary, approval, processing.
    await page.click(testid('prf-to-taxes'))
    await page.waitForSelector(testid('ts-table'))
    assert.equal(await textOf(page, 'ts-gross'), '$3,000.00')
    await page.click(testid('prf-approve'))
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim() === 'Approved', testid('prf-status'))
    await page.click(testid('prf-process'))
    // Asked first; processed only once the question is answered.
    await page.waitForSelector(testid('prf-process-confirm'))
    assert.equal((await invokeOk(page, 'get_pay_run', { id: runId })).status, 'approved')
    await page.click(`${testid('prf-process-confirm')} .app-modal__actions .btn-primary`)
    await page.waitForURL((url) => url.pathname === `/payroll/pay-runs/${runId}`)
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim() === 'Processed', testid('prd-status'))
    assert.equal((await invokeOk(page, 'get_pay_run', { id: runId })).status, 'processed')

    // Eve's paycheck voided: it leaves the run's paychecks for the voided list.
    const eveRow = page.locator(testid('prd-row')).filter({ hasText: 'Eve Stone' })
    await eveRow.locator(testid('prd-void-check')).click()
    await page.fill(testid('prd-void-reason'), 'Paid in error')
    await page.click(testid('prd-void-confirm'))
    await page.waitForSelector(`${testid('prd-voided-row')}:has-text("Eve Stone")`)
    assert.equal(await page.locator(testid('prd-row')).count(), 1)
    assert.match(await textOf(page, 'prd-voided-row'), /Paid in error/)
    const voided = await invokeOk(page, 'get_voided_paychecks', { payRunId: runId })
    assert.deepEqual(voided.map((v) => [v.employee_id, v.void_reason]), [[salaried.id, 'Paid in error']])

    // Ann's pay as a deposit file, then taken back.
    const kept = keepBrowserFiles(context, folder)
    const { pay_run_number: runNumber } = await invokeOk(page, 'get_pay_run', { id: runId })
    await page.waitForSelector(testid(`prd-deposit-emp-${hourly.id}`))
    await page.click(testid('prd-deposit-go'))
    await answer(page, 'Direct deposit file saved: 1 deposit,')
    const ach = (await readFile(await kept.file(`ACH-${runNumber}.txt`), 'utf8')).split(/\r?\n/).filter(Boolean)
    assert.match(ach[0], /^101/)
    assert.ok(ach.some((l) => l.startsWith('622') && l.includes('12345678')), ach.join('\n'))
    await page.waitForSelector(testid('prd-deposit-file'))
    assert.deepEqual((await page.locator(testid('prd-deposit-status')).allTextContents()).map((s) => s.trim()), ['In a file'])
    const deposited = (await invokeOk(page, 'get_pay_run', { id: runId })).items.find((i) => i.employee_id === hourly.id)
    assert.ok(deposited.direct_deposit_file_id > 0)

    await page.click(testid('prd-deposit-takeback'))
    await answer(page, 'Take this file back?')
    await page.waitForSelector(testid('prd-deposit-file'), { state: 'detached' })
    assert.deepEqual((await page.locator(testid('prd-deposit-status')).allTextContents()).map((s) => s.trim()), ['Ready'])
    const back = (await invokeOk(page, 'get_pay_run', { id: runId })).items.find((i) => i.employee_id === hourly.id)
    assert.equal(back.direct_deposit_file_id, null)

    // The list shows it processed.
    await navigate(page, '/payroll/pay-runs')
    await page.waitForSelector(testid('pay-run-row'))
    assert.equal(await textOf(page, 'pay-run-status'), 'Processed')
    })
  } finally {
    await rm(folder, { recursive: true, force: true })
  }
})

test('a run of 500 paychecks: the editor and the detail open, and an edit is redrawn (times printed)', async (t) => {
  await scenario(async ({ page }) => {
    const ids = await page.evaluate(async () => {
      const out = []
      for (let n = 0; n < 500; n++) {
        const res = await fetch('/ipc/create_employee', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ employee: { first_name: `Worker${String(n).padStart(3, '0')}`, last_name: 'Crew', pay_type: 'hourly', pay_rate: 20 + (n % 7), state: 'TX' } }),
          credentials: 'same-origin',
        })
        out.push((await res.json()).id)
      }
      return out
    })
    assert.equal(ids.length, 500)
    const run = await invokeOk(page, 'create_pay_run', { payPeriodStart: '2026-03-01', payPeriodEnd: '2026-03-14', payDate: '2026-03-20', employeeIds: ids })
    assert.equal(run.items.length, 500)

    // Open: from the route change until the screen shows the run (each a window of its rows with
    // the whole run's totals).
    const timeOpen = async (to, ready) => {
      const start = Date.now()
      await navigate(page, to)
      // Checked on every frame, not by the harness's 50 ms default: the time is the figure printed.
      await page.waitForFunction(ready, null, { timeout: 60_000, polling: 'raf' })
      return Date.now() - start
    }
    await navigate(page, '/payroll/pay-runs')
    const editorMs = await timeOpen(`/payroll/pay-runs/${run.id}/edit`, () =>
      document.querySelector('[data-testid="prf-row"]') !== null &&
      document.querySelector('[data-testid="prf-totals"]')?.textContent.includes('Totals (500 employees)'),
    )

    // One edit: from the change to the recalculated pay on screen.
    const first = page.locator(testid('prf-row')).first()
    const before = (await first.locator(testid('prf-gross')).textContent()).trim()
    const start = Date.now()
    await first.locator(testid('prf-regular')).fill('10')
    await first.locator(testid('prf-regular')).dispatchEvent('change')
    await page.waitForFunction(
      ([sel, was]) => document.querySelector(sel)?.querySelector('[data-testid="prf-gross"]')?.textContent.trim() !== was,
      [testid('prf-row'), before],
      { polling: 'raf' },
    )
    const editMs = Date.now() - start

    await invokeOk(page, 'approve_pay_run', { id: run.id })
    await invokeOk(page, 'process_pay_run', { id: run.id })
    await navigate(page, '/payroll/pay-runs')
    const detailMs = await timeOpen(`/payroll/pay-runs/${run.id}`, () =>
      document.querySelector('[data-testid="prd-row"]') !== null &&
      document.querySelector('[data-testid="prd-totals"]')?.textContent.includes('Totals (500)'),
    )
    const drawn = await page.locator(testid('prd-row')).count()
    assert.ok(drawn > 5 && drawn < 100, `${drawn} paychecks in the page`)
    const line = `500 paychecks: editor open ${editorMs} ms, an edit redrawn ${editMs} ms (round trip included), detail open ${detailMs} ms`
    t.diagnostic(line)
    console.log(line)
  })
})
