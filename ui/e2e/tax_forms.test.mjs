// The tax forms screen against a real `velquorn --serve`: a quarter with a processed pay run, its
// lines 8 and 9 saved and shown again after a reload, the official Form 941 filled on a stand-in
// template from the server's forms folder (flattened: no fields left, the figures in its text),
// and the drawn 941 draft. The company file must keep the books rules afterwards.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { booksFolder, expectBooksKept } from './booksInvariants.mjs'
import { invokeOk, keepBrowserFiles, navigate, openApp, skipWelcome, testid } from './harness.mjs'
import { writeStandInForms } from './standInForms.mjs'

/** The form fields pypdf finds in a PDF file (Debian's python3-pypdf). */
function pdfFieldCount(file) {
  const run = spawnSync(
    '/usr/bin/python3',
    ['-c', 'import sys; from pypdf import PdfReader; print(len(PdfReader(sys.argv[1]).get_fields() or {}))', file],
    { encoding: 'utf8' },
  )
  assert.equal(run.status, 0, run.stderr)
  return Number(run.stdout.trim())
}

function pdfText(file) {
  const run = spawnSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })
  assert.equal(run.status, 0, run.stderr)
  return run.stdout
}

const value = (page, id) => page.inputValue(testid(id))

/** The 941 tab of 2026 at quarter 1, its 941 figures loaded (one employee, one run). */
async function openFirstQuarter(page) {
  await navigate(page, '/payroll/tax-forms')
  await page.waitForSelector(testid('tf-941'))
  await page.selectOption(testid('tf-year'), '2026')
  await page.selectOption(testid('tf-quarter'), '1')
  await page.waitForFunction(
    (sel) => document.querySelector(sel)?.textContent.includes('1 (1 pay runs processed)'),
    testid('tf-941-line1'),
  )
}

test('a 941 quarter: lines 8 and 9 kept, the official form filled and flattened, the draft saved', async () => {
  const work = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-taxforms-'))
  const appdata = await booksFolder()
  try {
    await writeStandInForms(path.join(work, 'forms'), ['f941', 'f940'])
    const app = await openApp({ appdata, cwd: work })
    try {
      const { page } = app
      await skipWelcome(page)
      const settings = await invokeOk(page, 'get_company_settings')
      await invokeOk(page, 'update_company_settings', {
        settings: { ...settings, company_name: 'Forms Test Farm', tax_id: '12-3456789', federal_depositor_status: 'monthly' },
      })
      const employee = await invokeOk(page, 'create_employee', {
        employee: { first_name: 'Ruth', last_name: 'Filer', pay_rate: 62400, state: 'TX' },
      })
      const run = await invokeOk(page, 'create_pay_run', {
        payPeriodStart: '2026-03-01', payPeriodEnd: '2026-03-14', payDate: '2026-03-20', employeeIds: [employee.id],
      })
      await invokeOk(page, 'approve_pay_run', { id: run.id })
      await invokeOk(page, 'process_pay_run', { id: run.id })
      const figures = await invokeOk(page, 'get_form_941', { year: 2026, quarter: 1 })
      assert.ok(figures.wages > 0, JSON.stringify(figures))

      // Lines 8 and 9 saved, then shown again after the page is loaded anew.
      await openFirstQuarter(page)
      await page.fill(testid('tf-sick-pay'), '-120.46')
      await page.fill(testid('tf-tips-gtl'), '-3.5')
      await page.fill(testid('tf-adjustment-note'), 'Insurer statement')
      await page.click(testid('tf-save-adjustments'))
      await page.waitForFunction(
        ([sel, want]) => document.querySelector(sel)?.textContent.includes(want),
        [testid('tf-941-line10'), (figures.total_taxes_after - 123.96).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })],
      )
      assert.deepEqual(await invokeOk(page, 'get_941_adjustments', { year: 2026, quarter: 1 }), {
        sick_pay: -120.46, tips_gtl: -3.5, note: 'Insurer statement',
      })
      await page.reload()
      await page.waitForSelector('.app-sidebar')
      await openFirstQuarter(page)
      assert.equal(await value(page, 'tf-sick-pay'), '-120.46')
      assert.equal(await value(page, 'tf-tips-gtl'), '-3.5')
      assert.equal(await value(page, 'tf-adjustment-note'), 'Insurer statement')

      // Each save arrives as a download, both under the form's name.
      const kept = keepBrowserFiles(app.context, work)
      await page.click(testid('tf-941-official'))
      let savePath = await kept.file('Form941_2026_Q1.pdf')
      await page.waitForFunction((sel) => !document.querySelector(sel)?.disabled, testid('tf-941-official'))
      assert.equal(await page.locator(testid('tf-error')).count(), 0)
      assert.equal(await page.locator(testid('missing-form-fields')).count(), 0)
      assert.equal(pdfFieldCount(savePath), 0)
      const text = pdfText(savePath)
      const wages = Math.floor(figures.wages).toLocaleString('en-US')
      for (const shown of ['12', '3456789', 'Forms Test Farm', wages, '-120', '46']) assert.ok(text.includes(shown), `${shown} not in:\n${text}`)

      await page.click(testid('tf-941-draft'))
      savePath = await kept.file('Form941_2026_Q1.pdf', 1)
      const draft = await readFile(savePath)
      assert.equal(draft.subarray(0, 5).toString(), '%PDF-')
      const draftText = pdfText(savePath)
      assert.match(draftText, /Form 941/)
      assert.match(draftText, /Quarter 1, 2026/)
      assert.match(draftText, /-\$120\.46/)

      assert.deepEqual(app.errors, [])
    } finally {
      assert.equal(await app.close(), 0)
    }
    await expectBooksKept(appdata)
  } finally {
    await rm(appdata, { recursive: true, force: true })
    await rm(work, { recursive: true, force: true })
  }
})
