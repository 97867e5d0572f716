// Sales tax against a real `velquorn --serve`: an invoice taxed for a jurisdiction shows on the
// sales tax report; a filing made from last month's figures is marked filed and paid from the
// checking account, which posts one entry (Dr 2200, Cr the bank), and a second payment is refused.
// The company file must keep the books rules afterwards (test_payroll's CompanyFileInvariants).
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { booksScenario } from './booksInvariants.mjs'
import { invoke, invokeOk, navigate, testid } from './harness.mjs'

const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
const money = (n) => `$${n.toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`
const cents = (n) => Math.round(n * 100)

test('a filing made from the figures is filed and paid from the bank once', async () => {
  await booksScenario(async ({ page }) => {
    const now = new Date()
    const lastMonth = { start: iso(new Date(now.getFullYear(), now.getMonth() - 1, 1)), end: iso(new Date(now.getFullYear(), now.getMonth(), 0)) }
    const saleDate = iso(new Date(now.getFullYear(), now.getMonth() - 1, 10))

    const ohio = await invokeOk(page, 'create_tax_jurisdiction', {
      jurisdiction: { name: 'Ohio', jurisdiction_type: 'state', state_code: 'OH', tax_rate: 5.75, is_active: true, filing_frequency: 'monthly' },
    })
    const rate = await invokeOk(page, 'create_tax_rate', { rate: { name: 'Ohio', rate: 5.75, is_active: true, jurisdiction_id: ohio } })
    const customer = await invokeOk(page, 'create_customer', { customer: { company_name: 'Buckeye Supply' } })
    await invokeOk(page, 'create_invoice', {
      invoice: {
        invoice_number: '', customer_id: customer.id, invoice_date: saleDate, due_date: '2099-12-31', status: 'sent',
        tax_rate_id: rate, subtotal: 300, tax_amount: 17.25, total: 317.25,
        line_items: [{ description: 'Shelving', quantity: 2, unit_price: 150, line_order: 0, tax_rate_id: rate, tax_amount: 17.25, line_total: 300 }],
      },
    })
    const accounts = await invokeOk(page, 'get_accounts')
    const bank = await invokeOk(page, 'create_bank_account', {
      account: { name: 'Operating', account_type: 'checking', ledger_account_id: accounts.find((a) => a.account_number === '1010').id, current_balance: 0, is_active: true },
    })
    const tax = 17.25 // 5.75% of 300.00

    // The report of last month shows the tax collected for Ohio.
    const report = await invokeOk(page, 'get_sales_tax_report', { periodStart: lastMonth.start, periodEnd: lastMonth.end })
    const line = report.jurisdictions.find((l) => l.jurisdiction_id === ohio)
    assert.equal(cents(line.total_tax_collected), cents(tax))
    assert.equal(cents(line.gross_sales), 30000)

    // --- a filing made from those figures -----------------------------------------------------
    await navigate(page, '/reports/sales-tax-filings')
    await page.waitForSelector(testid('stf-empty'))
    await page.click(testid('filing-create'))
    await page.waitForSelector(testid('filing-create-dialog'))
    await page.selectOption('#stf-new-jurisdiction', String(ohio))
    await page.getByRole('button', { name: 'Last Month' }).click()
    await page.waitForSelector(testid('filing-preview'))
    assert.equal((await page.textContent(testid('preview-tax'))).trim(), money(tax))
    assert.equal((await page.textContent(testid('preview-gross'))).trim(), money(300))
    await page.click(testid('filing-create-save'))
    await page.waitForSelector(testid('filing-create-dialog'), { state: 'detached' })
    await page.waitForSelector(testid('stf-row'))
    assert.equal((await page.textContent(testid('stf-status'))).trim(), 'DRAFT')
    const [filing] = await invokeOk(page, 'get_sales_tax_filings', { filter: {} })
    assert.equal(cents(filing.tax_due), cents(tax))
    assert.deepEqual([filing.period_start, filing.period_end], [lastMonth.start, lastMonth.end])

    // --- marked filed, then paid from the checking account -----------------------------------
    await page.getByRole('button', { name: 'Mark Filed' }).click()
    await page.fill('#stf-confirmation', 'OH-2231')
    await page.click(testid('filing-filed-save'))
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim() === 'FILED', testid('stf-status'))

    const payable = async () => (await invokeOk(page, 'get_accounts')).find((a) => a.account_number === '2200').current_balance
    const bankBalance = async () => (await invokeOk(page, 'get_bank_accounts')).find((a) => a.id === bank.id).current_balance
    const [payableBefore, bankBefore] = [await payable(), await bankBalance()]
    await page.getByRole('button', { name: 'Mark Paid' }).click()
    await page.waitForSelector(testid('filing-pay-dialog'))
    assert.equal(await page.inputValue(testid('pay-from')), String(bank.id))
    await page.click(testid('pay-save'))
    await page.waitForSelector(testid('filing-pay-dialog'), { state: 'detached' })
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim() === 'PAID', testid('stf-status'))
    assert.equal(cents(await payable()) - cents(payableBefore), cents(tax))
    assert.equal(cents(bankBefore) - cents(await bankBalance()), cents(tax))

    const entries = (await invokeOk(page, 'get_journal_entries', { filter: {} })).filter((e) => e.source_type === 'sales_tax_payment')
    assert.equal(entries.length, 1)
    assert.equal(entries[0].source_id, filing.id)

    // A second payment is refused and posts nothing.
    const again = await invoke(page, 'mark_sales_tax_filing_paid', { id: filing.id, bankAccountId: bank.id })
    assert.equal(again.status, 400)
    assert.equal(again.body, 'Business rule violation: This filing is already marked paid.')
    assert.equal(cents(await bankBalance()), cents(bankBefore) - cents(tax))
  })
})
