// The IIF import page against a real `velquorn --serve`: a file chosen, its missing customer
// turned from a problem into a name to create, an unknown account matched to the chart, the file
// imported once, a result link followed, and the same file read again as all already imported.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { answerMessage, checkAccessibility, invokeOk, navigate, testid } from './harness.mjs'
import { booksScenario } from './booksInvariants.mjs'

const tab = (...fields) => fields.join('\t')
const FILE = [
  tab('!TRNS', 'TRNSTYPE', 'DATE', 'ACCNT', 'NAME', 'AMOUNT', 'DOCNUM', 'MEMO'),
  tab('!SPL', 'TRNSTYPE', 'DATE', 'ACCNT', 'AMOUNT', 'MEMO'),
  '!ENDTRNS',
  tab('TRNS', 'INVOICE', '3/1/2024', 'Accounts Receivable', 'Acme Supply', '250.00', '5001', ''),
  tab('SPL', 'INVOICE', '3/1/2024', 'Design Income', '-250.00', 'Logo design'),
  'ENDTRNS',
  tab('TRNS', 'INVOICE', '3/2/2024', 'Accounts Receivable', 'Crème Brûlée Café:Menu', '80.00', '5002', ''),
  tab('SPL', 'INVOICE', '3/2/2024', 'Sales Revenue', '-80.00', 'Menu cards'),
  'ENDTRNS',
  tab('TRNS', 'CHECK', '3/3/2024', 'Checking Account', 'Landlord', '-900.00', '1042', 'March rent'),
  tab('SPL', 'CHECK', '3/3/2024', 'Rent Expense', '900.00', ''),
  'ENDTRNS',
  tab('TRNS', 'PAYMENT', '3/4/2024', 'Undeposited Funds', 'Acme Supply', '250.00', '', ''),
  tab('SPL', 'PAYMENT', '3/4/2024', 'Accounts Receivable', '-250.00', ''),
  'ENDTRNS',
  '',
].join('\r\n')

// The file as an older program saves it: Windows-1252, so "è", "û" and "é" are single bytes.
function cp1252(text) {
  const high = { è: 0xe8, û: 0xfb, é: 0xe9 }
  return Buffer.from([...text].map((ch) => high[ch] ?? ch.charCodeAt(0)))
}

async function chooseFile(page) {
  await page.setInputFiles('#iif-file', { name: 'export.iif', mimeType: 'text/plain', buffer: cp1252(FILE) })
}

const statuses = (page) =>
  page.$$eval('[data-testid="iif-status"]', (els) => els.map((e) => e.textContent.trim()))

async function waitForStatuses(page, want) {
  await page.waitForFunction(
    (wanted) => {
      const got = [...document.querySelectorAll('[data-testid="iif-status"]')].map((e) => e.textContent.trim())
      return JSON.stringify(got) === JSON.stringify(wanted)
    },
    want,
  )
}

test('an IIF file previewed, matched, imported once and then seen as imported', async () => {
  await booksScenario(async ({ page }) => {
    await invokeOk(page, 'create_customer', { customer: { company_name: 'Acme Supply' } })
    const accounts = await invokeOk(page, 'get_accounts', { filter: {} })
    const serviceRevenue = accounts.find((a) => a.account_number === '4100')

    await navigate(page, '/settings/import/iif')
    await page.waitForSelector(testid('iif-import'))
    await chooseFile(page)
    await page.waitForSelector(testid('iif-transactions'))
    assert.equal((await page.textContent(testid('iif-file-name'))).trim(), 'export.iif')
    // The accented name survives the file's encoding.
    assert.match(await page.textContent(testid('iif-names')), /1 new: Crème Brûlée Café/)

    // --- customers: off makes the new customer's invoice a problem, on makes it ready ---------
    await page.uncheck(testid('iif-create-customers'))
    await waitForStatuses(page, ['Needs attention', 'Needs attention', 'Ready', 'Not imported'])
    await page.check(testid('iif-create-customers'))
    await waitForStatuses(page, ['Needs attention', 'Ready', 'Ready', 'Not imported'])

    // --- the unknown income account is matched to the chart ------------------------------------
    assert.match(await page.textContent(testid('iif-need-matching')), /^1 account needs matching/)
    const designRow = page.locator(testid('iif-account-row'), { hasText: 'Design Income' })
    await designRow.locator('select').selectOption(String(serviceRevenue.id))
    await waitForStatuses(page, ['Ready', 'Ready', 'Ready', 'Not imported'])
    await page.waitForSelector(testid('iif-need-matching'), { state: 'detached' })
    await checkAccessibility(page, testid('iif-import'))

    // --- import ---------------------------------------------------------------------------------
    assert.equal((await page.textContent(testid('iif-import-button'))).trim(), 'Import 3 transactions, 1 customer')
    await page.click(testid('iif-import-button'))
    await answerMessage(page, 'Import 3 transactions, 1 customer? The transactions post to your books.')
    await page.waitForSelector(testid('iif-result'))
    assert.match(await page.textContent(testid('iif-result')), /3 transactions imported, 1 not imported\. Added 1 customer\./)
    await waitForStatuses(page, ['Already imported', 'Already imported', 'Already imported', 'Not imported'])
    assert.equal((await page.textContent(testid('iif-import-button'))).trim(), 'Nothing to import')
    assert.ok(await page.isDisabled(testid('iif-import-button')))

    const entries = await invokeOk(page, 'get_journal_entries', { filter: {} })
    const check = entries.find((e) => e.source_type === 'iif_import')
    assert.ok(check, 'the check as an entry')
    assert.match(check.entry_number, /^JE-[0-9A-F]{8}$/)

    // --- a result link leads to the document ------------------------------------------------------
    await page.click(`${testid('iif-created-link')}:has-text("Invoice 5001")`)
    await page.waitForURL((url) => /^\/invoices\/\d+$/.test(url.pathname))

    // --- the same file again: everything is already here --------------------------------------------
    await navigate(page, '/settings/import/iif')
    await page.waitForSelector(testid('iif-import'))
    await chooseFile(page)
    await waitForStatuses(page, ['Already imported', 'Already imported', 'Already imported', 'Not imported'])
    assert.deepEqual(await statuses(page), ['Already imported', 'Already imported', 'Already imported', 'Not imported'])
  })
})
