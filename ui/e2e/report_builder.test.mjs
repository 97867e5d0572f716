// The custom report builder against a real `velquorn --serve`: a report designed on the screen
// runs over the books, is saved under a name and pinned to the dashboard, and the saved report
// holds the definition the screen built.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { checkAccessibility, invokeOk, navigate, openApp, skipWelcome, testid, until } from './harness.mjs'

/** Posts one journal entry of `amount`: the first active asset account against the first revenue account. */
async function seedEntry(page, number, amount) {
  const accounts = (await invokeOk(page, 'get_accounts')).filter((a) => a.is_active)
  const cash = accounts.find((a) => a.category === 'asset') ?? accounts[0]
  const income = accounts.find((a) => a.category === 'revenue') ?? accounts[1]
  const line = (account, value, order) => ({
    id: null, account_id: account.id, description: null, line_order: order, class_id: null, location_id: null,
    debit_amount: value > 0 ? value : 0, credit_amount: value < 0 ? -value : 0,
  })
  await invokeOk(page, 'create_journal_entry', {
    entry: {
      id: null, entry_number: number, entry_date: '2024-05-01', description: 'Counter sale',
      source_type: null, source_id: null, is_posted: true, is_adjusting: false, is_closing: false,
      lines: [line(cash, amount, 0), line(income, -amount, 1)],
    },
  })
  return { cash, income }
}

test('a report designed on the builder runs, is saved and is pinned to the dashboard', async () => {
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)
    const { income } = await seedEntry(page, 'JE-RB-1', 300)
    await seedEntry(page, 'JE-RB-2', 200)
    await navigate(page, '/reports/builder')
    await page.waitForSelector(testid('rb-definition'))
    assert.equal(await page.inputValue(testid('rb-source')), 'transactions')

    // Credits by account for May 2024, largest first.
    await page.check(testid('rb-group-account_name'))
    await page.click(testid('rb-add-total'))
    await page.selectOption('[aria-label="Total 1 field"]', 'credit')
    await page.click(testid('rb-add-sort'))
    await page.selectOption('[aria-label="Sort 1 column"]', 'credit__sum')
    await page.selectOption('[aria-label="Sort 1 direction"]', 'desc')
    // The date boxes take what is typed once they are left.
    await page.fill('#rb-start', '05/01/2024')
    await page.press('#rb-start', 'Tab')
    await page.fill('#rb-end', '05/31/2024')
    await page.press('#rb-end', 'Tab')
    await page.click(testid('rb-run'))
    await page.waitForSelector(testid('rb-table'))
    const first = await page.locator(`${testid('rb-row')} >> nth=0`).locator('td').allTextContents()
    assert.deepEqual(first.map((t) => t.trim()), [income.name, '$500.00'])

    await page.fill(testid('rb-name'), 'Credits by account')
    await page.click(testid('rb-save'))
    await page.waitForSelector(`${testid('rb-save')}:has-text("Update")`)
    assert.equal(await page.isChecked(testid('rb-pin')), false)
    await page.check(testid('rb-pin'))
    // The pin is saved in the background: wait for it as long as a loaded machine needs.
    const saved = await until(async () => {
      const reports = await invokeOk(page, 'list_custom_reports')
      return reports[0]?.on_dashboard ? reports : null
    }, 'the report to be pinned')
    assert.equal(saved.length, 1)
    assert.equal(saved[0].name, 'Credits by account')
    assert.equal(saved[0].on_dashboard, true)
    const definition = JSON.parse(saved[0].definition)
    assert.deepEqual(definition.group_by, ['account_name'])
    assert.deepEqual(definition.aggregates, [{ field: 'credit', func: 'sum' }])
    assert.equal(definition.start_date, '2024-05-01')

    // What the dashboard runs for the pinned report is what the builder showed.
    const rerun = await invokeOk(page, 'run_custom_report', { query: definition })
    assert.deepEqual(rerun.rows[0], [income.name, 500])

    // The home screen shows the pinned report with the same figures.
    await navigate(page, '/')
    await page.waitForSelector(testid('pinned-report'))
    const card = page.locator(testid('pinned-report'))
    assert.match(await card.textContent(), /Credits by account/)
    const pinnedRow = await card.locator(`${testid('pinned-row')} >> nth=0`).locator('td').allTextContents()
    assert.deepEqual(pinnedRow.map((t) => t.trim()), [income.name, '$500.00'])
    await navigate(page, '/reports/builder')
    await page.waitForSelector(testid('rb-definition'))

    const findings = (await checkAccessibility(page, testid('report-builder'))).filter((f) => ['critical', 'serious'].includes(f.impact))
    assert.deepEqual(findings, [])
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})
