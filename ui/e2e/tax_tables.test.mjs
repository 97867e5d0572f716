// The payroll tax-table screens against a real `velquorn --serve`: the program's own bracketed
// template imported as a CSV file, committed XLSX, ODS and XLS workbooks and a PDF notice
// imported through the dialog's three steps, a flat and a graduated local tax made on their screen, and an employer SUTA rate
// saved on the settings card. What the screens show is compared with the commands' own replies.
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import path from 'node:path'
import { test } from 'node:test'
import { fileURLToPath } from 'node:url'
import { PDFDocument, StandardFonts } from 'pdf-lib'
import { invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const workbook = (name) => readFile(path.resolve(here, '../../tests/data/tax_tables', name))

async function importFile(page, state, file) {
  await page.click(testid('import-file'))
  await page.waitForSelector(testid('tax-import-dialog'))
  await page.selectOption(testid('ti-state'), state)
  await page.setInputFiles(testid('ti-file'), file)
  await page.waitForSelector(testid('ti-preview'))
  const rows = await page.locator(testid('ti-row')).count()
  await page.click(testid('ti-import'))
  await page.waitForSelector(testid('ti-complete'))
  const complete = (await page.innerText(testid('ti-complete'))).replace(/\s+/g, ' ').trim()
  await page.click(testid('ti-close'))
  await page.waitForSelector(testid('tax-import-dialog'), { state: 'detached' })
  return { rows, complete }
}

test('state tables imported from CSV, XLSX, ODS, XLS and PDF, local taxes made, a SUTA rate saved', async () => {
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)

    // The built-in tables are listed.
    await navigate(page, '/settings/state-tax-tables')
    await page.waitForSelector(testid('tax-table-row'))
    const listed = await invokeOk(page, 'get_state_tax_tables')
    assert.equal(await page.locator(testid('tax-table-row')).count(), listed.length)

    // The bracketed template as downloaded, comment lines and all.
    const template = await invokeOk(page, 'get_tax_table_template', { taxType: 'bracketed' })
    const csv = await importFile(page, 'CO', { name: 'co.csv', mimeType: 'text/csv', buffer: Buffer.from(template) })
    assert.equal(csv.rows, 6)
    assert.equal(csv.complete, 'Import Complete! Successfully imported tax table for Colorado 2026. 6 brackets imported.')
    const co = await invokeOk(page, 'get_state_tax_table', { stateCode: 'CO', taxYear: 2026 })
    assert.equal(co.tax_type, 'bracketed')
    const coBrackets = await invokeOk(page, 'get_state_tax_brackets', { tableId: co.id })
    assert.deepEqual(
      coBrackets.map((b) => `${b.filing_status}:${b.bracket_order}:${b.threshold}:${b.rate}`),
      ['married_filing_jointly:1:0:0.02', 'married_filing_jointly:2:20000:0.04', 'married_filing_jointly:3:80000:0.05',
        'single:1:0:0.02', 'single:2:10000:0.04', 'single:3:40000:0.05'],
    )

    // A workbook made by a spreadsheet program.
    const xlsx = await importFile(page, 'MT', {
      name: 'montana.xlsx',
      mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
      buffer: await workbook('bracketed.xlsx'),
    })
    assert.equal(xlsx.rows, 3)
    assert.match(xlsx.complete, /Montana 2026\. 3 brackets imported\.$/)
    const mt = await invokeOk(page, 'get_state_tax_table', { stateCode: 'MT', taxYear: 2026 })
    const mtBrackets = await invokeOk(page, 'get_state_tax_brackets', { tableId: mt.id })
    assert.deepEqual(mtBrackets.map((b) => [b.filing_status, b.threshold, b.rate]), [
      ['married_filing_jointly', 0, 0.02], ['single', 0, 0.02], ['single', 10000.5, 0.045],
    ])

    // The other formats the dialog takes, told apart by their content: an ODS and an XLS
    // workbook, and a state's notice as PDF text.
    const notice = await PDFDocument.create()
    notice.addPage().drawText('Flat tax rate: 4.25%. Standard deduction: $2,500', {
      x: 50, y: 700, size: 11, font: await notice.embedFont(StandardFonts.Helvetica),
    })
    const files = [
      ['UT', { name: 'utah.ods', mimeType: 'application/vnd.oasis.opendocument.spreadsheet', buffer: await workbook('flat.ods') }],
      ['NM', { name: 'nm.xls', mimeType: 'application/vnd.ms-excel', buffer: await workbook('bracketed.xls') }],
      ['AZ', { name: 'az-notice.pdf', mimeType: 'application/pdf', buffer: Buffer.from(await notice.save()) }],
    ]
    const imported = {}
    for (const [state, file] of files) {
      const { complete } = await importFile(page, state, file)
      const table = await invokeOk(page, 'get_state_tax_table', { stateCode: state, taxYear: 2026 })
      const brackets = await invokeOk(page, 'get_state_tax_brackets', { tableId: table.id })
      imported[state] = { complete, table, brackets }
    }
    assert.equal(imported.UT.complete, 'Import Complete! Successfully imported tax table for Utah 2026.')
    assert.deepEqual([imported.UT.table.tax_type, imported.UT.table.flat_rate, imported.UT.table.standard_deduction_single], ['flat_rate', 0.0425, 3360])
    // The older format gives the same three brackets as the newer ones: a cell holding a comma
    // ("Total, incl. credits") stays one cell.
    assert.match(imported.NM.complete, /New Mexico 2026\. 3 brackets imported\.$/)
    assert.equal(imported.NM.brackets.length, 3)
    assert.deepEqual(imported.NM.brackets.slice(0, 3).map((b) => [b.filing_status, b.threshold, b.rate]), [
      ['married_filing_jointly', 0, 0.02], ['single', 0, 0.02], ['single', 10000.5, 0.045],
    ])
    assert.deepEqual([imported.AZ.table.tax_type, imported.AZ.table.flat_rate, imported.AZ.table.standard_deduction_single], ['flat_rate', 0.0425, 2500])

    // A file the readers cannot use stays in the upload step with its message; nothing is stored.
    const wyBefore = await invokeOk(page, 'get_state_tax_table', { stateCode: 'WY', taxYear: 2026 })
    await page.click(testid('import-file'))
    await page.selectOption(testid('ti-state'), 'WY')
    await page.setInputFiles(testid('ti-file'), { name: 'wy.csv', mimeType: 'text/csv', buffer: Buffer.from('Rate,Deduction\n150,2000') })
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent?.trim(), testid('ti-message'))
    assert.equal((await page.textContent(testid('ti-message'))).trim(), 'Could not detect flat rate from CSV')
    await page.click(testid('ti-close'))
    assert.deepEqual(await invokeOk(page, 'get_state_tax_table', { stateCode: 'WY', taxYear: 2026 }), wyBefore)

    // Local taxes: a flat one and a graduated one with two brackets.
    await navigate(page, '/settings/local-taxes')
    await page.click(testid('local-tax-add'))
    await page.fill(testid('lt-name'), 'Columbus City')
    await page.fill(testid('lt-jurisdiction'), 'Columbus, OH')
    await page.fill(testid('lt-rate'), '2.5')
    await page.click(testid('lt-save'))
    await page.waitForSelector(testid('local-tax-dialog'), { state: 'detached' })
    await page.click(testid('local-tax-add'))
    await page.fill(testid('lt-name'), 'School District')
    await page.selectOption(testid('lt-type'), 'graduated')
    await page.click(testid('lt-add-bracket'))
    const first = page.locator(testid('lt-bracket-row')).nth(0)
    await first.locator('input[aria-label="Max Income"]').fill('10000')
    await first.locator('input[aria-label="Rate (%)"]').fill('1')
    await page.click(testid('lt-add-bracket'))
    await page.locator(testid('lt-bracket-row')).nth(1).locator('input[aria-label="Rate (%)"]').fill('1.5')
    await page.click(testid('lt-save'))
    await page.waitForSelector(testid('local-tax-dialog'), { state: 'detached' })
    await page.locator(testid('local-tax-row'), { hasText: 'School District' }).waitFor()
    const defs = await invokeOk(page, 'get_local_tax_definitions', { filter: {} })
    const columbus = defs.find((d) => d.name === 'Columbus City')
    assert.equal(columbus.default_rate, 0.025)
    const school = defs.find((d) => d.name === 'School District')
    assert.equal(school.tax_type, 'graduated')
    const schoolBrackets = await invokeOk(page, 'get_local_tax_brackets', { localTaxId: school.id })
    assert.deepEqual(schoolBrackets.map((b) => [b.min_income, b.max_income, b.rate]), [[0, 10000, 0.01], [10000, null, 0.015]])
    assert.match(await page.locator(testid('local-tax-row'), { hasText: 'Columbus City' }).textContent(), /Rate: 2\.500%/)

    // The SUTA card on the settings page's Company tab.
    await navigate(page, '/settings')
    await page.waitForSelector(testid('suta-card'))
    await page.selectOption(testid('suta-state'), 'TX')
    await page.fill(testid('suta-rate'), '2.7')
    await page.fill(testid('suta-wage-base'), '9000')
    await page.click(testid('suta-save'))
    await page.waitForSelector(testid('suta-row'))
    const row = (await page.textContent(testid('suta-row'))).replace(/\s+/g, ' ')
    assert.match(row, /Texas\s*\d{4}\s*2\.7%\s*\$9,000/)
    const rates = await invokeOk(page, 'get_employer_suta_rates')
    // The card sends the percentage divided by 100, as typed: 2.7 / 100.
    assert.deepEqual(rates.map((r) => [r.state_code, r.rate, r.wage_base]), [['TX', 2.7 / 100, 9000]])
  } finally {
    await app.close()
  }
})
