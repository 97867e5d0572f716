// The tax liability screen against a real `velquorn --serve`: after a processed pay run with a
// 401(k) deduction the screen shows the quarter and the retirement withholding owed; "Pay" records
// that payment posted from the checking account, a Form 941 deposit is recorded through "Record
// Payment" and then deleted with its posting. The company file must keep the books rules afterwards
// (test_payroll's CompanyFileInvariants).
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { booksScenario } from './booksInvariants.mjs'
import { answerMessage, goTo, invoke, invokeOk, testid } from './harness.mjs'

const money = (n) => `$${n.toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`
const cents = (n) => Math.round(n * 100)

async function balanceOf(page, bankId) {
  return (await invokeOk(page, 'get_bank_accounts')).find((a) => a.id === bankId).current_balance
}

async function fillDate(page, id, iso) {
  const box = page.locator(testid(id))
  await box.fill(iso)
  await box.blur()
}

test('withholdings owed are paid from the checking account; a 941 deposit is recorded and deleted with its posting', async () => {
  await booksScenario(async ({ page }) => {
    // This year, so that the screen shows it without choosing a year.
    const year = new Date().getFullYear()
    const accounts = await invokeOk(page, 'get_accounts')
    const bank = await invokeOk(page, 'create_bank_account', {
      account: { name: 'Payroll Checking', account_type: 'checking', ledger_account_id: accounts.find((a) => a.account_number === '1010').id, current_balance: 0, is_active: true },
    })
    const saver = await invokeOk(page, 'create_employee', {
      employee: {
        first_name: 'Sam', last_name: 'Saver', pay_rate: 52000, state: 'TX',
        retirement_plan_type: '401k', retirement_contribution_type: 'percent', retirement_contribution_value: 5, employer_match_percent: 50,
      },
    })
    const run = await invokeOk(page, 'create_pay_run', {
      payPeriodStart: `${year}-02-01`, payPeriodEnd: `${year}-02-14`, payDate: `${year}-02-20`, employeeIds: [saver.id],
    })
    await invokeOk(page, 'approve_pay_run', { id: run.id })
    await invokeOk(page, 'process_pay_run', { id: run.id })
    const [paycheck] = (await invokeOk(page, 'get_pay_run', { id: run.id })).items
    assert.ok(paycheck.retirement_employee > 0 && paycheck.retirement_employer > 0, JSON.stringify(paycheck))
    const due = (cents(paycheck.retirement_employee) + cents(paycheck.retirement_employer)) / 100

    // Reached from the payroll menu; the first quarter holds the run.
    await goTo(page, 'payroll', '/payroll/tax-liability')
    await page.waitForSelector(testid('tl-quarter'))
    const q1 = (await page.locator(testid('tl-quarter')).first().locator('td').allTextContents()).map((s) => s.trim())
    assert.equal(q1[0], `${year}-Q1`)
    assert.equal(q1[1], money(paycheck.gross_pay))
    assert.equal(q1[8], '1')
    assert.equal((await page.textContent(testid('tl-ytd-gross'))).trim(), money(paycheck.gross_pay))

    // The withholding owed for the whole year, paid through its row.
    const row = page.locator(testid('tl-owed-row')).filter({ hasText: '401(k) / retirement plan' })
    await row.waitFor()
    assert.equal((await row.locator(testid('tl-owed-amount')).textContent()).trim(), money(due))
    const before = await balanceOf(page, bank.id)
    await row.locator(testid('tl-owed-pay')).click()
    await page.waitForSelector(testid('tl-payment-dialog'))
    assert.equal(await page.inputValue(testid('tl-pay-type')), 'retirement_plan')
    assert.equal(await page.inputValue(testid('tl-pay-bank')), String(bank.id))
    assert.equal(await page.inputValue(testid('tl-pay-start')), `01/01/${year}`)
    assert.equal(await page.inputValue(testid('tl-pay-end')), `12/31/${year}`)
    await page.click(testid('tl-pay-save'))
    await page.waitForSelector(testid('tl-payment-dialog'), { state: 'detached' })
    await page.waitForSelector(testid('tl-payment'))
    assert.equal((await page.textContent(testid('tl-payment-type'))).trim(), 'Retirement plan')
    assert.equal((await page.textContent(testid('tl-payment-from'))).trim(), 'Payroll Checking')
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim() === '$0.00', testid('tl-owed-amount'))
    assert.equal(await row.locator(testid('tl-owed-pay')).count(), 0)
    assert.equal(cents(await balanceOf(page, bank.id)), cents(before) - cents(due))
    const [retirement] = await invokeOk(page, 'get_tax_payments', { filter: { year } })
    assert.equal(retirement.amount, due)
    assert.equal(retirement.bank_account_id, bank.id)
    assert.ok(retirement.journal_entry_id > 0)

    // A 941 deposit for the first quarter through "Record Payment", posted from the same account.
    const summary = await invokeOk(page, 'get_tax_liability_summary', { year })
    const deposit = summary.quarters[0].total_federal_liability
    assert.ok(deposit > 0)
    await page.click(testid('tl-record'))
    await page.waitForSelector(testid('tl-payment-dialog'))
    assert.equal(await page.inputValue(testid('tl-pay-type')), 'federal_941')
    await page.fill(testid('tl-pay-amount'), String(deposit))
    await fillDate(page, 'tl-pay-date', `${year}-04-10`)
    await fillDate(page, 'tl-pay-start', `${year}-01-01`)
    await fillDate(page, 'tl-pay-end', `${year}-03-31`)
    await page.fill(testid('tl-pay-reference'), 'EFTPS 4411')
    await page.click(testid('tl-pay-save'))
    await page.waitForSelector(testid('tl-payment-dialog'), { state: 'detached' })
    await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 2, testid('tl-payment'))
    const federalRow = page.locator(testid('tl-payment')).filter({ hasText: 'Federal 941' })
    assert.match(await federalRow.textContent(), /EFTPS 4411/)
    assert.equal((await page.textContent(testid('tl-payments-total'))).trim(), money((cents(due) + cents(deposit)) / 100))
    const federal = (await invokeOk(page, 'get_tax_payments', { filter: { year } })).find((p) => p.tax_type === 'federal_941')
    assert.ok(federal.journal_entry_id > 0)
    assert.equal(cents(await balanceOf(page, bank.id)), cents(before) - cents(due) - cents(deposit))

    // Deleted: the row, its journal entry and its effect on the bank go.
    await federalRow.locator(testid('tl-payment-delete')).click()
    await answerMessage(page, 'Delete this payment? Its posting to the bank is removed too.')
    await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 1, testid('tl-payment'))
    assert.equal((await page.textContent(testid('tl-payment-type'))).trim(), 'Retirement plan')
    assert.notEqual((await invoke(page, 'get_journal_entry', { id: federal.journal_entry_id })).status, 200)
    assert.equal(cents(await balanceOf(page, bank.id)), cents(before) - cents(due))
    assert.deepEqual((await invokeOk(page, 'get_tax_payments', { filter: { year } })).map((p) => p.id), [retirement.id])
  })
})
