// Vendors against a real `velquorn --serve`: a vendor made through the form and found by the
// list's search, its page showing its address and what it owes once a bill of theirs is entered,
// edited and deactivated so the list's status filter sets it apart; and a vendor with a bill
// refused deletion, from its page and from the list's bulk delete, with the reason shown.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { goTo, invokeOk, navigate, openApp, skipWelcome, testid } from './harness.mjs'

const textOf = async (page, selector) => (await page.innerText(selector)).replace(/\s+/g, ' ').trim()

/** The company names in the list's rows, in order, once there are `n` of them. */
const ROW_NAMES = `${testid('vendor-row')} td:nth-child(2) a`

async function rowNames(page, n) {
  await page.waitForFunction(([sel, count]) => document.querySelectorAll(sel).length === count, [testid('vendor-row'), n])
  return page.$$eval(ROW_NAMES, (links) => links.map((a) => a.textContent.trim()))
}

/**
 * The names the list shows once it shows `names`. A list that already had as many rows before a
 * search or a filter changed it shows the old ones until its answer comes, so the rows are waited
 * for by name, not by count; a list that never shows them gives what it shows, for the assertion.
 */
async function rowsNamed(page, names) {
  const shown = () => page.$$eval(ROW_NAMES, (links) => links.map((a) => a.textContent.trim()))
  await page
    .waitForFunction(
      ([sel, want]) => JSON.stringify([...document.querySelectorAll(sel)].map((a) => a.textContent.trim())) === want,
      [ROW_NAMES, JSON.stringify(names)],
    )
    .catch(() => {})
  return shown()
}

test('a vendor made, found, owed a bill, edited and deactivated, and refused deletion while it has a bill', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)

    // --- a vendor through the form --------------------------------------------------------------
    await goTo(page, 'expenses', '/vendors')
    await page.waitForSelector(testid('vendor-empty'))
    await page.click(testid('vendor-add'))
    await page.waitForURL((url) => url.pathname === '/vendors/new')
    await page.fill(testid('vf-company'), 'Harbor Paper Co')
    await page.fill('#vf-contact', 'Rita Moss')
    await page.fill('#vf-email', 'ap@harborpaper.test')
    await page.fill('#vf-line1', '12 Dock Road')
    await page.fill('#vf-city', 'Galveston')
    await page.selectOption('#vf-state', 'TX')
    await page.fill('#vf-postal', '77550')
    await page.fill('#vf-terms', '15')
    await page.click(testid('vf-submit'))
    await page.waitForURL((url) => url.pathname === '/vendors')
    assert.deepEqual(await rowsNamed(page, ['Harbor Paper Co']), ['Harbor Paper Co'])

    const [found] = await invokeOk(page, 'get_vendors', { filter: { search: 'Harbor' } })
    const harbor = await invokeOk(page, 'get_vendor', { id: found.id })
    assert.deepEqual(
      [harbor.contact_name, harbor.email, harbor.city, harbor.state, harbor.postal_code, harbor.payment_terms, harbor.is_active],
      ['Rita Moss', 'ap@harborpaper.test', 'Galveston', 'TX', '77550', 15, true],
    )

    // --- the list's search: a second vendor, then only the one typed ----------------------------
    await invokeOk(page, 'create_vendor', { vendor: { company_name: 'Quay Freight', is_active: true } })
    await navigate(page, '/settings/about')
    await navigate(page, '/vendors')
    assert.deepEqual(await rowsNamed(page, ['Harbor Paper Co', 'Quay Freight']), ['Harbor Paper Co', 'Quay Freight'])
    await page.fill(testid('vendor-search'), 'Quay')
    assert.deepEqual(await rowsNamed(page, ['Quay Freight']), ['Quay Freight'])
    await page.fill(testid('vendor-search'), '')
    await rowNames(page, 2)

    // --- its page: the address, and the balance of a bill of theirs -----------------------------
    const expense = (await invokeOk(page, 'get_accounts')).find((a) => a.account_number === '6400')
    await invokeOk(page, 'create_bill', {
      bill: {
        bill_number: 'HP-118', vendor_id: harbor.id, bill_date: '2026-02-02', due_date: '2026-02-17', status: 'unpaid',
        subtotal: 64, tax_amount: 0, total: 64, amount_paid: 0, balance_due: 64,
        line_items: [{ account_id: expense.id, description: 'Receipt rolls', quantity: 8, unit_price: 8, line_total: 64, line_order: 0 }],
      },
    })
    await page.click(`${testid('vendor-row')} a[href="/vendors/${harbor.id}"]`)
    await page.waitForURL((url) => url.pathname === `/vendors/${harbor.id}`)
    await page.waitForSelector(testid('vendor-detail'))
    await page.waitForSelector(`${testid('vendor-detail')} a[href^="/bills/"]`)
    assert.equal(await textOf(page, `${testid('vendor-detail')} h1`), 'Harbor Paper Co Active')
    assert.equal(await textOf(page, testid('vendor-address')), 'Address 12 Dock Road Galveston, TX 77550')
    assert.equal(await textOf(page, testid('vendor-balance')), '$64.00')
    assert.match(await textOf(page, testid('vendor-detail')), /Net 15 days/)
    assert.match(await textOf(page, testid('vendor-detail')), /HP-118 .* Unpaid \$64\.00/)

    // --- refused deletion from its page: it has a bill ------------------------------------------
    await page.click(testid('vendor-delete'))
    await page.click(testid('app-dialog-ok'))
    await page.waitForSelector(testid('app-dialog-message'))
    assert.match(await textOf(page, testid('app-dialog-message')), /^Error deleting vendor: .+/)
    await page.click(testid('app-dialog-ok'))
    assert.equal(new URL(page.url()).pathname, `/vendors/${harbor.id}`)
    assert.equal((await invokeOk(page, 'get_vendor', { id: harbor.id })).company_name, 'Harbor Paper Co')

    // --- edited and deactivated: the list's status filter sets it apart -------------------------
    await page.click(`${testid('vendor-detail')} a[href="/vendors/${harbor.id}/edit"]`)
    await page.waitForURL((url) => url.pathname === `/vendors/${harbor.id}/edit`)
    await page.waitForFunction((sel) => document.querySelector(sel)?.value === 'Harbor Paper Co', testid('vf-company'))
    assert.equal(await page.inputValue('#vf-terms'), '15')
    await page.fill('#vf-contact', 'Jon Park')
    await page.uncheck('label.check:has-text("Active vendor") input')
    await page.click(testid('vf-submit'))
    await page.waitForURL((url) => url.pathname === '/vendors')
    assert.deepEqual(await rowsNamed(page, ['Quay Freight']), ['Quay Freight'])
    await page.selectOption(testid('vendor-status'), 'inactive')
    assert.deepEqual(await rowsNamed(page, ['Harbor Paper Co']), ['Harbor Paper Co'])
    assert.match(await textOf(page, testid('vendor-row')), /Jon Park .* \$64\.00 Inactive/)
    const edited = await invokeOk(page, 'get_vendor', { id: harbor.id })
    assert.deepEqual([edited.contact_name, edited.is_active, edited.city], ['Jon Park', false, 'Galveston'])

    // --- the bulk delete takes the vendor without a bill and says why it kept the other ----------
    await page.selectOption(testid('vendor-status'), 'all')
    await rowNames(page, 2)
    await page.check('input[aria-label="Select all"]')
    await page.click(testid('vendor-bulk-delete'))
    await page.click('role=button[name="Delete"]')
    await page.waitForSelector(testid('vendor-bulk-note'))
    assert.equal(
      await textOf(page, testid('vendor-bulk-note')),
      'Deleted 1. 1 could not be deleted because they have transactions — deactivate those instead.',
    )
    assert.deepEqual(await rowsNamed(page, ['Harbor Paper Co']), ['Harbor Paper Co'])
    assert.deepEqual(await invokeOk(page, 'get_vendors', { filter: {} }).then((all) => all.map((v) => v.id)), [harbor.id])
    assert.equal((await invokeOk(page, 'get_vendors', { filter: { search: 'Quay' } })).length, 0)

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
