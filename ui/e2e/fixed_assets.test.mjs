// Fixed assets against a real `velquorn --serve`: an asset added through its form with a live
// preview, a month-end run posted from the screen, the asset scrapped and the disposal undone, and
// the last month taken back, each step checked in the books as well as on screen.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { answerMessage, goTo, invokeOk, openApp, skipWelcome, testid } from './harness.mjs'

const pad = (n) => String(n).padStart(2, '0')
const local = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`

test('an asset added, depreciated through a month, disposed of and put back', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    const now = new Date()
    const inService = local(new Date(now.getFullYear(), now.getMonth() - 2, 10))
    const firstEnd = local(new Date(now.getFullYear(), now.getMonth() - 1, 0))
    const lastEnd = local(new Date(now.getFullYear(), now.getMonth(), 0))
    const today = local(now)

    await goTo(page, 'accounting', '/ledger/fixed-assets')
    await page.waitForSelector(testid('fa-empty'))
    await page.click(testid('fa-add'))
    await page.fill(testid('fa-name'), 'Delivery van')
    for (const id of ['fa-acquired', 'fa-in-service']) {
      await page.fill(testid(id), inService)
      await page.press(testid(id), 'Tab')
    }
    await page.fill(testid('fa-cost'), '1200')
    await page.press(testid('fa-cost'), 'Tab')
    await page.fill(testid('fa-life'), '1')
    await page.waitForFunction(
      ([sel, want]) => document.querySelector(sel)?.textContent.trim() === want,
      [testid('fa-preview'), `$100.00 a month from ${firstEnd}, ending ${local(new Date(now.getFullYear(), now.getMonth() + 10, 0))} at $0.00.`],
    )
    await page.click(testid('fa-save'))
    await page.waitForSelector(testid('fa-form'), { state: 'detached' })
    await page.waitForSelector(testid('fa-row'))
    const [saved] = await invokeOk(page, 'list_fixed_assets')
    assert.equal(saved.useful_life_months, 12)
    assert.equal(saved.in_service_date, inService)

    // The run: two months, through the end of last month (the field's starting date).
    await page.click(testid('fa-post'))
    await page.waitForSelector(testid('fa-message'))
    assert.equal(
      (await page.textContent(testid('fa-message'))).trim(),
      `Posted $200.00 of depreciation for 2 months, through ${lastEnd}.`,
    )
    await page.waitForFunction(
      ([sel, want]) => document.querySelector(sel)?.textContent.trim() === want,
      [testid('fa-accumulated'), '$200.00'],
    )
    assert.equal((await page.textContent(testid('fa-through-cell'))).trim(), lastEnd)
    const entries = await invokeOk(page, 'get_journal_entries', { filter: {} })
    const depreciation = entries.filter((e) => e.source_type === 'depreciation')
    assert.equal(depreciation.length, 2)
    assert.deepEqual(depreciation.map((e) => e.entry_date).sort(), [firstEnd, lastEnd])

    // Scrapped today for nothing: a loss of its book value; then put back in service.
    await page.click(testid('fa-dispose'))
    await page.waitForSelector(testid('fa-dispose-dialog'))
    await page.click(testid('fa-dispose-confirm'))
    await page.waitForFunction(
      (sel) => document.querySelector(sel)?.textContent.trim() === 'Delivery van was taken off the books.',
      testid('fa-message'),
    )
    await page.waitForFunction(
      ([sel, want]) => document.querySelector(sel)?.textContent.trim() === want,
      [testid('fa-through-cell'), `Disposed ${today}`],
    )
    const disposal = (await invokeOk(page, 'get_journal_entries', { filter: {} })).find((e) => e.source_type === 'asset_disposal')
    assert.match(disposal.entry_number, /^FA-[0-9A-F]{8}$/)
    const detail = await invokeOk(page, 'get_journal_entry', { id: disposal.id })
    assert.deepEqual(
      detail.lines.map((l) => [l.debit_amount, l.credit_amount]),
      [[200, 0], [0, 1200], [1000, 0]],
    )

    await page.click(testid('fa-undo-disposal'))
    await answerMessage(page, 'Put Delivery van back in service? The disposal entry comes off.')
    await page.waitForFunction(
      ([sel, want]) => document.querySelector(sel)?.textContent.trim() === want,
      [testid('fa-through-cell'), lastEnd],
    )
    const [back] = await invokeOk(page, 'list_fixed_assets')
    assert.equal(back.status, 'active')
    assert.equal(back.disposed_date, null)
    assert.equal((await invokeOk(page, 'get_journal_entries', { filter: {} })).some((e) => e.source_type === 'asset_disposal'), false)

    await page.click(testid('fa-undo-month'))
    await answerMessage(page, 'Take back the most recent month of depreciation, for every asset?')
    await page.waitForFunction(
      ([sel, want]) => document.querySelector(sel)?.textContent.trim() === want,
      [testid('fa-message'), `Depreciation for the month ending ${lastEnd} was taken back.`],
    )
    await page.waitForFunction(
      ([sel, want]) => document.querySelector(sel)?.textContent.trim() === want,
      [testid('fa-through-cell'), firstEnd],
    )

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
