// The general ledger's screens against a real `velquorn --serve`: a new account, a journal entry
// of three lines, its place in the list and in the trial balance, its reversal, and a closed
// period that refuses a back-dated entry.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { goTo, invoke, openApp, skipWelcome, testid } from './harness.mjs'

const CLOSED_TEXT = (phrase, date) =>
  `Validation error: The books are closed through 2024-01-31, so ${phrase} dated ${date} is not allowed. ` +
  'The closed period must keep the figures that were reported and filed. Post a correcting entry in the ' +
  'current open period instead (or reopen the period first, if that is genuinely what you intend).'

/** The text of the shell's message box, which is then closed with OK. */
async function takeMessage(page) {
  const text = (await page.locator(testid('app-dialog-message')).textContent()).trim()
  await page.click(testid('app-dialog-ok'))
  await page.waitForSelector(testid('app-dialogs'), { state: 'detached' })
  return text
}

// Leaving the field takes the typed date (Enter would also submit the form around it).
async function typeDate(locator, text) {
  await locator.fill(text)
  await locator.press('Tab')
}

const rowTexts = (page) =>
  page.$$eval(testid('je-row'), (rows) => rows.map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent.trim())))

function trialBalance(page, asOfDate) {
  return invoke(page, 'get_trial_balance', { asOfDate }).then((r) => {
    assert.equal(r.status, 200, JSON.stringify(r.body))
    return r.body
  })
}

const line = (tb, number) => tb.entries.find((e) => e.account_number === number)

test('an account, a three-line entry, its reversal, and a closed period that refuses a back-dated entry', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)

    // --- a new account ----------------------------------------------------------------------
    await goTo(page, 'accounting', '/ledger/accounts')
    await page.waitForSelector(testid('coa-table'))
    await page.click(testid('coa-add'))
    await page.fill(testid('account-number'), '6450')
    await page.fill(testid('account-name'), 'Software Subscriptions')
    await page.selectOption(testid('account-type'), { label: 'Operating Expenses (expense)' })
    await page.click(testid('account-save'))
    await page.waitForSelector(testid('account-dialog'), { state: 'detached' })
    const newRow = page.locator(testid('coa-row'), { hasText: 'Software Subscriptions' })
    assert.equal((await newRow.locator(testid('coa-number')).textContent()).trim(), '6450')
    assert.equal((await newRow.locator(testid('coa-balance')).textContent()).trim(), '$0.00')
    assert.match(await newRow.textContent(), /Operating Expenses\s*expense/)

    const accounts = (await invoke(page, 'get_accounts')).body
    const id = (number) => String(accounts.find((a) => a.account_number === number).id)
    assert.ok(accounts.some((a) => a.account_number === '6450' && a.category === 'expense'))

    // --- a journal entry of three lines -----------------------------------------------------
    await goTo(page, 'accounting', '/ledger/journal-entries')
    await page.waitForSelector(testid('je-empty'))
    await page.click(testid('je-list-new'))
    await page.waitForSelector(testid('je-lines'))
    await typeDate(page.locator(testid('je-date')), '01/15/2024')
    await page.fill(testid('je-description'), 'Software and hosting, January')
    await page.click(testid('je-add-line'))
    const lines = page.locator(testid('je-line'))
    await lines.nth(0).locator(testid('je-line-account')).selectOption(id('6450'))
    await lines.nth(0).locator(testid('je-line-debit')).fill('300')
    await lines.nth(1).locator(testid('je-line-account')).selectOption(id('1010'))
    await lines.nth(1).locator(testid('je-line-credit')).fill('200')
    await lines.nth(2).locator(testid('je-line-account')).selectOption(id('2100'))
    assert.equal((await page.textContent(testid('je-out-of-balance'))).trim(), 'Entry is out of balance by $100.00')
    assert.equal(await page.isDisabled(testid('je-submit')), true)
    await lines.nth(2).locator(testid('je-line-credit')).fill('100')
    await lines.nth(2).locator(testid('je-line-description')).fill('Hosting on the card')
    assert.equal((await page.textContent(testid('je-balance-state'))).trim(), 'Balanced')
    assert.equal((await page.textContent(testid('je-total-debits'))).trim(), '$300.00')
    assert.equal((await page.textContent(testid('je-total-credits'))).trim(), '$300.00')
    await page.click(testid('je-submit'))
    await page.waitForURL((url) => url.pathname === '/ledger/journal-entries')
    await page.waitForSelector(testid('je-row'))

    const [posted] = await rowTexts(page)
    assert.match(posted[0], /^JE-[0-9A-Z]+$/)
    assert.deepEqual(posted.slice(1), ['Jan 15, 2024', 'Software and hosting, January', 'Manual', '$300.00', '$300.00', 'Posted'])
    const entryNumber = posted[0]

    // --- the trial balance ------------------------------------------------------------------
    let tb = await trialBalance(page, '2024-01-31')
    assert.deepEqual(line(tb, '6450'), { account_number: '6450', account_name: 'Software Subscriptions', debit_balance: 300, credit_balance: 0 })
    assert.deepEqual([line(tb, '1010').credit_balance, line(tb, '2100').credit_balance], [200, 100])
    assert.deepEqual([tb.total_debits, tb.total_credits, tb.is_balanced], [300, 300, true])
    assert.deepEqual((await trialBalance(page, '2024-01-14')).entries, [])

    // --- its reversal -----------------------------------------------------------------------
    await page.click(testid('je-row'))
    await page.waitForSelector(testid('journal-entry-detail'))
    assert.equal(await page.locator(testid('journal-entry-detail-line')).count(), 3)
    await page.click(testid('journal-entry-reverse'))
    await page.waitForSelector(testid('reverse-dialog'))
    await page.click(`${testid('reverse-dialog')} button:has-text("First of the next month")`)
    assert.equal(await page.inputValue(testid('reverse-date')), '02/01/2024')
    await page.fill(testid('reverse-reason'), 'Posted in error')
    await page.click(testid('reverse-submit'))
    await page.waitForSelector(testid('reverse-dialog'), { state: 'detached' })
    await page.waitForSelector(testid('journal-entry-detail'), { state: 'detached' })
    await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 2, testid('je-row'))

    const [reversal, original] = await rowTexts(page)
    assert.match(reversal[0], /^REV-[0-9A-F]{8}$/)
    assert.deepEqual(reversal.slice(1), [
      'Feb 1, 2024',
      `Reversal of ${entryNumber} from 2024-01-15 — Posted in error`,
      'reversal',
      '$300.00',
      '$300.00',
      'Posted',
    ])
    assert.equal(original[0], entryNumber)

    tb = await trialBalance(page, '2024-02-29')
    // Reversed: the account nets to zero and stays listed with nothing on either side.
    assert.deepEqual([line(tb, '6450').debit_balance, line(tb, '6450').credit_balance], [0, 0])
    assert.deepEqual([tb.total_debits, tb.total_credits, tb.is_balanced], [0, 0, true])
    assert.equal(line(await trialBalance(page, '2024-01-31'), '6450').debit_balance, 300)

    // A reversal is itself read-only, and the original cannot be reversed twice.
    await page.locator(testid('je-row')).nth(0).click()
    assert.match(await page.textContent(testid('journal-entry-detail')), /This is a reversal entry\./)
    await page.click(`${testid('journal-entry-detail')} button:has-text("Close")`)
    await page.locator(testid('je-row')).nth(1).click()
    await page.click(testid('journal-entry-reverse'))
    await page.click(testid('reverse-submit'))
    assert.equal((await page.locator(testid('reverse-error')).textContent()).trim(), 'Validation error: This entry has already been reversed.')
    await page.click(`${testid('reverse-dialog')} button:has-text("Cancel")`)
    await page.click(`${testid('journal-entry-detail')} button:has-text("Close")`)

    // --- closing the books ------------------------------------------------------------------
    await page.click(testid('je-close-period'))
    await page.waitForSelector(testid('close-period-dialog'))
    await typeDate(page.locator(testid('close-period-date')), '01/31/2024')
    await page.click(testid('close-period-submit'))
    await page.waitForSelector(testid('close-period-dialog'), { state: 'detached' })
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim().startsWith('Closed through Jan 31, 2024.'), testid('je-closed-through'))
    assert.equal((await invoke(page, 'get_period_closed_through')).body, '2024-01-31')

    // A back-dated entry: the form says it failed, the core says why.
    await page.click(testid('je-list-new'))
    await page.waitForSelector(testid('je-lines'))
    await typeDate(page.locator(testid('je-date')), '01/20/2024')
    await lines.nth(0).locator(testid('je-line-account')).selectOption(id('6450'))
    await lines.nth(0).locator(testid('je-line-debit')).fill('45')
    await lines.nth(1).locator(testid('je-line-account')).selectOption(id('1010'))
    await lines.nth(1).locator(testid('je-line-credit')).fill('45')
    await page.click(testid('je-submit'))
    assert.equal(await takeMessage(page), 'Failed to create journal entry. Please try again.')
    assert.equal(new URL(page.url()).pathname, '/ledger/journal-entries/new')

    const refused = await invoke(page, 'create_journal_entry', {
      entry: {
        entry_number: 'JE-BACKDATED',
        entry_date: '2024-01-20',
        is_posted: true,
        lines: [
          { account_id: Number(id('6450')), debit_amount: 45, credit_amount: 0, line_order: 0 },
          { account_id: Number(id('1010')), debit_amount: 0, credit_amount: 45, line_order: 1 },
        ],
      },
    })
    assert.deepEqual(refused, { status: 400, body: CLOSED_TEXT('a new journal entry', '2024-01-20') })

    // The same entry dated after the close posts.
    await typeDate(page.locator(testid('je-date')), '02/05/2024')
    await page.click(testid('je-submit'))
    await page.waitForURL((url) => url.pathname === '/ledger/journal-entries')
    await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 3, testid('je-row'))
    assert.deepEqual((await rowTexts(page))[0].slice(1, 5), ['Feb 5, 2024', '-', 'Manual', '$45.00'])

    // Changing the amounts of an entry in the closed period shows the core's own text.
    const originalRow = page.locator(testid('je-row')).nth(2)
    assert.equal((await originalRow.locator('td').first().textContent()).trim(), entryNumber)
    await originalRow.click()
    await page.click(testid('journal-entry-edit'))
    await page.waitForURL((url) => /^\/ledger\/journal-entries\/\d+\/edit$/.test(url.pathname))
    await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 3, testid('je-line'))
    assert.equal(await page.inputValue(testid('je-date')), '01/15/2024')
    await lines.nth(0).locator(testid('je-line-debit')).fill('350')
    await lines.nth(1).locator(testid('je-line-credit')).fill('250')
    await page.click(testid('je-submit'))
    assert.equal(await takeMessage(page), CLOSED_TEXT('editing the amounts of an entry', '2024-01-15'))

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})

test('a journal entry made recurring posts from the recurring entries screen', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    const accounts = (await invoke(page, 'get_accounts')).body
    const id = (number) => String(accounts.find((a) => a.account_number === number).id)

    await goTo(page, 'accounting', '/ledger/journal-entries')
    await page.click(testid('je-list-new'))
    await page.waitForSelector(testid('je-lines'))
    await typeDate(page.locator(testid('je-date')), '01/31/2024')
    await page.fill(testid('je-description'), 'Monthly depreciation')
    const lines = page.locator(testid('je-line'))
    await lines.nth(0).locator(testid('je-line-account')).selectOption(id('6600'))
    await lines.nth(0).locator(testid('je-line-debit')).fill('88.89')
    await lines.nth(1).locator(testid('je-line-account')).selectOption(id('1510'))
    await lines.nth(1).locator(testid('je-line-credit')).fill('88.89')
    await page.click(testid('je-make-recurring'))
    await page.waitForSelector(testid('recurring-dialog'))
    // One month after the last day of January is the last day of February.
    assert.equal(await page.inputValue(testid('recurring-next-date')), '02/29/2024')
    await page.click(testid('recurring-submit'))
    assert.equal(
      await takeMessage(page),
      '“Monthly depreciation” will post monthly, next on Feb 29, 2024. Manage it under Accounting → Recurring Entries.',
    )
    // The entry itself was not saved by scheduling it.
    assert.deepEqual((await invoke(page, 'get_journal_entries', { filter: {} })).body, [])

    await goTo(page, 'accounting', '/ledger/recurring-entries')
    await page.waitForSelector(testid('rje-row'))
    assert.equal((await page.textContent(testid('rje-post-due'))).trim(), 'Post 1 due')
    await page.click(testid('rje-post-next'))
    await page.waitForSelector(testid('rje-message'))
    assert.match((await page.textContent(testid('rje-message'))).trim(), /^Posted Monthly depreciation dated Feb 29, 2024 \(JE-[0-9A-F]{8}\)\.$/)
    // The list is read again: the schedule moved on to the end of March.
    await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.trim() === 'Mar 31, 2024', testid('rje-next'))
    // Still in the past, so still due.
    assert.equal((await page.textContent(testid('rje-post-due'))).trim(), 'Post 1 due')

    const [entry] = (await invoke(page, 'get_journal_entries', { filter: {} })).body
    assert.equal(entry.entry_date, '2024-02-29')
    assert.deepEqual(
      entry.lines.map((l) => [l.account_number, l.debit_amount, l.credit_amount]),
      [
        ['6600', 88.89, 0],
        ['1510', 0, 88.89],
      ],
    )
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
