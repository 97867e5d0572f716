// The tax summary and the 1099 report against a real `velquorn --serve`: the summary's basis is
// switched and run, accounts are filed under lines one by one and by taking the suggestions, and
// the 1099 accounts panel is saved and the report changes with it, and the official 1099-NEC and 1096
// are filled from stand-in templates (the real IRS forms cannot ship with the tests).
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdir, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { invokeOk, keepBrowserFiles, navigate, openApp, skipWelcome, testid, until } from './harness.mjs'
import { loadPageMaps, writeStandInForms } from './standInForms.mjs'

const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })

const pad = (n) => String(n).padStart(2, '0')

/** A 1099 vendor paid $2,500 today for crew work (account 6400); gives today's date. */
async function paidCrew(page) {
  const accounts = await invokeOk(page, 'get_accounts')
  const id = (n) => accounts.find((a) => a.account_number === n).id
  const now = new Date()
  const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`
  const vendorId = await invokeOk(page, 'create_vendor', {
    vendor: { company_name: 'Harbor Crew', is_active: true, is_1099_eligible: true, tax_id: '123456789' },
  })
  const billId = await invokeOk(page, 'create_bill', {
    bill: {
      bill_number: 'BILL-1099', vendor_id: vendorId, bill_date: today, due_date: today, status: 'unpaid',
      subtotal: 2500, tax_amount: 0, total: 2500, amount_paid: 0, balance_due: 2500,
      line_items: [{ account_id: id('6400'), description: 'crew work', quantity: 1, unit_price: 2500, line_total: 2500, line_order: 0 }],
    },
  })
  await invokeOk(page, 'record_bill_payment', {
    payment: { bill_id: billId, payment_date: today, amount: 2500, payment_method: 'cash', bank_account_id: null },
  })
  return now
}

test('the tax summary: switch the basis, file an account and take the suggestions', async () => {
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)
    const accounts = await invokeOk(page, 'get_accounts')
    const byNumber = (n) => accounts.find((a) => a.account_number === n)
    const line = (account, debit, credit, order) => ({
      id: null, account_id: byNumber(account).id, description: null, line_order: order, class_id: null, location_id: null,
      debit_amount: debit, credit_amount: credit,
    })
    // Last calendar year is the period the screen opens on (the fiscal year starts in January).
    const year = new Date().getFullYear() - 1
    await invokeOk(page, 'create_journal_entry', {
      entry: {
        id: null, entry_number: 'JE-TAX-1', entry_date: `${year}-05-01`, description: 'Sale and rent',
        source_type: null, source_id: null, is_posted: true, is_adjusting: false, is_closing: false,
        lines: [line('1000', 700, 0, 0), line('4000', 0, 1000, 1), line('6200', 300, 0, 2)],
      },
    })

    await navigate(page, '/reports/tax-summary')
    await page.waitForSelector(testid('tax-period'))
    assert.equal((await page.textContent(testid('tax-period'))).trim(), `${year}-01-01 to ${year}-12-31 · Accrual basis`)
    // Nothing is filed yet: both accounts are left out, and the lines are empty.
    await page.waitForSelector(testid('tax-unmapped'))
    assert.match(await page.textContent(testid('tax-unmapped')), /2 accounts have activity but no line/)
    assert.equal(await page.locator(testid('tax-line')).count(), 0)

    await page.selectOption(testid('tax-basis'), 'cash')
    await page.click(testid('tax-run'))
    await page.waitForSelector(`${testid('tax-period')}:has-text("Cash basis")`)
    const cash = await invokeOk(page, 'get_tax_summary', { form: 'schedule_c', startDate: `${year}-01-01`, endDate: `${year}-12-31`, basis: 'cash' })
    assert.equal(cash.basis, 'cash')
    await page.selectOption(testid('tax-basis'), 'accrual')
    await page.click(testid('tax-run'))
    await page.waitForSelector(`${testid('tax-period')}:has-text("Accrual basis")`)

    // File the rent by hand, then take every other suggestion.
    await page.click(testid('tax-tab-map'))
    await page.waitForSelector(`${testid('tax-mapping')}[data-account="6200"]`)
    await page.selectOption(`${testid('tax-mapping')}[data-account="6200"] ${testid('tax-mapping-line')}`, '21')
    await until(
      async () => (await invokeOk(page, 'get_tax_line_mappings', { form: 'schedule_c' })).find((m) => m.account_number === '6200')?.line === '21',
      'the rent filed under line 21',
    )
    const accept = page.locator(testid('tax-accept'))
    assert.match(await accept.textContent(), /^Use the \d+ suggestions?$/)
    await accept.click()
    await page.waitForSelector(`${testid('tax-accept')}:has-text("Use the 0 suggestions")`)
    assert.equal(await page.inputValue(`${testid('tax-mapping')}[data-account="4000"] ${testid('tax-mapping-line')}`), '1')

    await page.click(testid('tax-tab-summary'))
    await page.waitForSelector(`${testid('tax-line')}[data-code="21"]`)
    assert.equal(await page.locator(testid('tax-unmapped')).count(), 0)
    assert.equal((await page.textContent(testid('tax-total-income'))).trim(), '$1,000.00')
    assert.equal((await page.textContent(testid('tax-total-deductions'))).trim(), '$300.00')
    assert.equal((await page.textContent(testid('tax-net'))).trim(), '$700.00')
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

test('the 1099 report changes when the accounts panel is saved', async () => {
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)
    const now = await paidCrew(page)

    await navigate(page, '/reports/1099')
    await page.waitForSelector(testid('r1099-vendor'))
    assert.equal((await page.textContent(testid('r1099-amount'))).trim(), '$2,500.00')
    assert.equal((await page.textContent(testid('r1099-tax-id'))).trim(), '***-**-6789')

    // Count only what went to rent: nothing paid to the crew does, so no form is due.
    await page.click(testid('r1099-change'))
    await page.waitForSelector(`${testid('form1099-panel')}[data-loaded="true"]`)
    await page.check(testid('form1099-selected'))
    await page.waitForSelector(testid('form1099-show-every'))
    await page.click(testid('form1099-show-every'))
    await page.check(`${testid('form1099-account')}[data-account="6200"] ${testid('form1099-tick')}`)
    await page.click(testid('form1099-save'))
    await page.waitForSelector(testid('r1099-none'))
    assert.match(await page.textContent(testid('r1099-counting')), /only what's paid to 6200 Rent Expense/)
    assert.deepEqual((await invokeOk(page, 'get_1099_accounts', { taxYear: now.getFullYear() })).counts, 'selected')

    // Back to everything: the crew is listed again.
    await page.click(testid('r1099-change'))
    await page.waitForSelector(`${testid('form1099-panel')}[data-loaded="true"]`)
    await page.check(testid('form1099-all'))
    await page.click(testid('form1099-save'))
    await page.waitForSelector(testid('r1099-vendor'))
    assert.equal((await page.textContent(testid('r1099-amount'))).trim(), '$2,500.00')
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

test('the 1099 report fills the official 1099-NEC and 1096 from stand-in templates', async () => {
  // The server looks for form templates in a "forms" folder of its working directory.
  const work = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-1099-'))
  const out = path.join(work, 'out')
  await mkdir(out)
  const { F1099NEC_MAP, F1096_MAP } = await loadPageMaps('form1099Maps.ts', work)
  await writeStandInForms(path.join(work, 'forms'), [], { f1099nec: F1099NEC_MAP, f1096: F1096_MAP })
  try {
    const app = await openApp({ cwd: work })
    try {
      const { page } = app
      await skipWelcome(page)
      const settings = await invokeOk(page, 'get_company_settings')
      await invokeOk(page, 'update_company_settings', {
        settings: { ...settings, company_name: 'Dockside Builders', tax_id: '12-3456789', address_line1: '4 Pier Rd', city: 'Astoria', state: 'OR', postal_code: '97103', phone: '503-555-0199' },
      })
      const year = (await paidCrew(page)).getFullYear()
      const files = keepBrowserFiles(app.context, out)

      await navigate(page, '/reports/1099')
      await page.waitForSelector(testid('r1099-vendor'))
      await page.click(testid('r1099-official-nec'))
      const nec = pdfText(await files.file(`Form1099NEC_${year}.pdf`))
      for (const text of ['Harbor Crew', '123456789', '2,500.00', 'Dockside Builders', '12-3456789', '4 Pier Rd'])
        assert.ok(nec.includes(text), `${text} in\n${nec}`)

      await page.click(testid('r1099-official-1096'))
      const f1096 = pdfText(await files.file(`Form1096_${year}.pdf`))
      for (const text of ['Dockside Builders', '12-3456789', 'Astoria, OR 97103', '2,500.00'])
        assert.ok(f1096.includes(text), `${text} in\n${f1096}`)
      assert.deepEqual(app.errors, [])
    } finally {
      assert.equal(await app.close(), 0)
    }
  } finally {
    await rm(work, { recursive: true, force: true })
  }
})
