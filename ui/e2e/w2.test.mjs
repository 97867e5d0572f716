// The W-2 page against a real `velquorn --serve`: a processed pay run's employee on the page, the
// official W-2 packet and W-3 filled from stand-in templates (the real IRS forms cannot ship with
// the tests), an EFW2 wage file made through its dialog and marked uploaded. The company file must
// keep the books rules afterwards.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { booksFolder, expectBooksKept } from './booksInvariants.mjs'
import { answerMessage, invokeOk, keepBrowserFiles, navigate, openApp, skipWelcome, testid, waitForFile } from './harness.mjs'
import { makeStandInForm } from '../src/testing/standInForms.mjs'
import { loadPageMaps } from './standInForms.mjs'

const YEAR = 2026
const W2_SAVED =
  'W-2 packet saved. Copies B, C, and 2 are ready to give to employees, and Copy D is for your records. Do NOT mail the printed Copy A page to the SSA — submit it electronically (the E-File/EFW2 button, or W-2 Online in your BSO account) or on official red-ink scannable forms.'
const W3_SAVED =
  'W-3 saved. This printout is for your records — the SSA only accepts the W-3/Copy A electronically (EFW2 upload or W-2 Online via your BSO account) or on official red-ink scannable forms, never a plain-paper printout.'

const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })
/** The form fields pypdf (Debian's python3-pypdf) finds in a PDF file. */
const formFieldCount = (file) =>
  Number(execFileSync('/usr/bin/python3', ['-c', 'import sys, pypdf; print(len(pypdf.PdfReader(sys.argv[1]).get_fields() or {}))', file], { encoding: 'utf8' }).trim())
const money = (n) => new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(n)

async function payrollCompany(page) {
  const settings = await invokeOk(page, 'get_company_settings')
  await invokeOk(page, 'update_company_settings', {
    settings: { ...settings, company_name: 'Smith Tools LLC', tax_id: '12-3456789', address_line1: '1 Main St', city: 'Austin', state: 'TX', postal_code: '78701', phone: '512-555-0100', email: 'payroll@smith.test' },
  })
  const eve = await invokeOk(page, 'create_employee', {
    employee: { first_name: 'Eve', last_name: 'Stone', pay_rate: 52000, state: 'TX', ssn: '123-45-6789', address_line1: '9 Elm St', city: 'Austin', postal_code: '78702' },
  })
  const run = await invokeOk(page, 'create_pay_run', { payPeriodStart: `${YEAR}-03-01`, payPeriodEnd: `${YEAR}-03-14`, payDate: `${YEAR}-03-20`, employeeIds: [eve.id] })
  await invokeOk(page, 'approve_pay_run', { id: run.id })
  await invokeOk(page, 'process_pay_run', { id: run.id })
  return eve
}

test('the W-2 page shows the year, fills the official W-2 and W-3, and makes an EFW2 file it can mark uploaded', async () => {
  // The server looks for form templates in a "forms" folder of its working directory.
  const work = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-w2-'))
  const out = path.join(work, 'out')
  await mkdir(path.join(work, 'forms'), { recursive: true })
  await mkdir(out)
  const { W2_MAP, W3_MAP } = await loadPageMaps('w2Maps.ts', work)
  await writeFile(path.join(work, 'forms', 'fw2.pdf'), await makeStandInForm(W2_MAP, { title: 'Stand-in W-2' }))
  await writeFile(path.join(work, 'forms', 'fw3.pdf'), await makeStandInForm(W3_MAP, { title: 'Stand-in W-3' }))
  const cwd = process.cwd()
  process.chdir(work)
  const appdata = await booksFolder()
  try {
    const app = await openApp({ appdata })
    try {
      const { page } = app
      await skipWelcome(page)
      const eve = await payrollCompany(page)
      const report = await invokeOk(page, 'get_w2_report', { taxYear: YEAR })
      const wages = report.employees.find((e) => e.employee_id === eve.id).box1_wages
      assert.ok(wages > 0)

      // Each file arrives as a download, kept in `out` under its own name.
      keepBrowserFiles(app.context, out)

      await navigate(page, '/payroll/w2')
      await page.waitForSelector(testid('w2-view'))
      await page.selectOption(testid('w2-year'), String(YEAR))
      await page.waitForSelector(testid('w2-row'))
      assert.equal((await page.textContent(testid('w2-name'))).trim(), 'Stone, Eve')
      assert.equal((await page.textContent(testid('w2-ssn'))).trim(), 'SSN: XXX-XX-6789')
      assert.equal((await page.textContent(testid('w2-box1'))).trim(), `$${money(wages)}`)

      // The official W-2: one employee's six copies, flattened.
      await page.click(testid('w2-official'))
      await answerMessage(page, W2_SAVED)
      const w2File = path.join(out, `FormW2_${YEAR}.pdf`)
      await waitForFile(w2File)
      assert.equal(formFieldCount(w2File), 0)
      const w2Text = pdfText(w2File)
      assert.ok(w2Text.includes(money(wages)), w2Text)
      assert.ok(w2Text.includes('123456789'), 'the official W-2 carries the full SSN')

      await page.click(testid('w3-official'))
      await answerMessage(page, W3_SAVED)
      const w3File = path.join(out, `FormW3_${YEAR}.pdf`)
      await waitForFile(w3File)
      assert.equal(formFieldCount(w3File), 0)
      const w3Text = pdfText(w3File)
      assert.ok(w3Text.includes(money(wages)) && w3Text.includes('Smith Tools LLC'), w3Text)

      // The EFW2 file through its dialog.
      await page.click(testid('w2-efile'))
      await page.fill(testid('efw2-user'), 'abcd1234')
      await page.fill(testid('efw2-name'), 'Eve Stone')
      await page.fill(testid('efw2-phone'), '512-555-0100')
      await page.fill(testid('efw2-email'), 'payroll@smith.test')
      await page.click(testid('efw2-generate'))
      await answerMessage(page, 'EFW2 file generated for 1 employee(s). Upload it through BSO, then mark the filing as submitted in your records.')
      await page.waitForSelector(testid('efw2-dialog'), { state: 'detached' })
      const efw2File = path.join(out, `EFW2_${YEAR}.txt`)
      await waitForFile(efw2File)
      const efw2 = await readFile(efw2File, 'latin1')
      assert.equal(efw2.length % 514, 0)
      const records = efw2.split('\r\n')
      assert.equal(records.pop(), '')
      assert.ok(records.every((r) => r.length === 512))
      assert.deepEqual(records.map((r) => r.slice(0, 2)), ['RA', 'RE', 'RW', 'RT', 'RF'])
      assert.equal(records[0].slice(11, 19), 'ABCD1234')
      assert.equal(records[2].slice(2, 11), '123456789')

      await page.waitForSelector(testid('w2-filing'))
      assert.match(await page.textContent(testid('w2-filing')), /EFW2 wage file \(W-2s\)/)
      // The filing names the file as the program wrote it, for the browser to fetch.
      assert.ok((await page.textContent(testid('w2-filing-file'))).trim().endsWith(`/EFW2_${YEAR}.txt`))
      await page.click(testid('w2-mark-uploaded'))
      await answerMessage(page, `Mark the ${YEAR} EFW2 wage file (W-2s) as uploaded? This is your record that you sent it; the app can't check what was accepted.`)
      await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim().startsWith('Uploaded '), testid('w2-filing-status'))
      const [filing] = await invokeOk(page, 'get_filings', { formType: 'efw2' })
      assert.equal(filing.status, 'marked_submitted')
      assert.deepEqual(app.errors, [])
    } finally {
      assert.equal(await app.close(), 0)
    }
    await expectBooksKept(appdata)
  } finally {
    process.chdir(cwd)
    await rm(appdata, { recursive: true, force: true })
    await rm(work, { recursive: true, force: true })
  }
})
