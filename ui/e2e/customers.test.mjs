// Customers against a real `velquorn --serve`: a customer made through the form, two contacts of
// which the first stays primary, and a duplicate merged into it that hands over its contacts and
// is deactivated, not deleted.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { goTo, invokeOk, openApp, skipWelcome, testid } from './harness.mjs'

async function addContact(page, { name, title, email }) {
  await page.click(testid('contact-add'))
  await page.fill(testid('contact-name'), name)
  if (title) await page.fill(testid('contact-title'), title)
  if (email) await page.fill(testid('contact-email'), email)
  const before = await page.locator(testid('contact-row')).count()
  await page.click(testid('contact-save'))
  await page.waitForFunction(
    ([sel, n]) => document.querySelectorAll(sel).length === n,
    [testid('contact-row'), before + 1],
  )
}

test('a customer with two contacts, and a duplicate merged into it', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)

    // --- a customer through the form ---------------------------------------------------------
    await goTo(page, 'overview', '/customers')
    await page.waitForSelector(testid('customer-empty'))
    await page.click(testid('customer-add'))
    await page.waitForURL((url) => url.pathname === '/customers/new')
    await page.fill(testid('cf-company'), 'Harbor Supply')
    await page.fill(testid('cf-email'), 'orders@harbor.example')
    await page.fill(testid('cf-terms'), '15')
    await page.click(testid('cf-submit'))
    await page.waitForURL((url) => url.pathname === '/customers')
    await page.waitForSelector(testid('customer-row'))
    assert.match(await page.textContent(testid('customer-count')), /^\s*1 customer\s*$/)

    const [harbor] = await invokeOk(page, 'get_customers', { filter: { search: 'Harbor' } })
    assert.equal((await invokeOk(page, 'get_customer', { id: harbor.id })).payment_terms, 15)

    // --- two contacts: the first one added is primary ------------------------------------------
    await page.click(testid('customer-row'))
    await page.waitForURL((url) => url.pathname === `/customers/${harbor.id}`)
    await page.waitForSelector(testid('contacts-empty'))
    await addContact(page, { name: 'Dana Reyes', title: 'Buyer', email: 'dana@harbor.example' })
    await addContact(page, { name: 'Lee Park', title: 'Accounts' })
    const contacts = await invokeOk(page, 'get_customer_contacts', { customerId: harbor.id })
    assert.deepEqual(
      contacts.map((c) => [c.name, c.is_primary]),
      [
        ['Dana Reyes', true],
        ['Lee Park', false],
      ],
    )
    assert.equal(await page.locator(testid('contact-primary-badge')).count(), 1)

    // --- a duplicate with its own contact, merged in through the dialog ----------------------
    const dupId = await invokeOk(page, 'create_customer', { customer: { company_name: 'Harbor Supply Co.', is_active: true } })
    const duplicateId = typeof dupId === 'object' ? dupId.id : dupId
    await invokeOk(page, 'create_customer_contact', {
      contact: { customer_id: duplicateId, name: 'Sam Ortiz', title: null, email: null, phone: null, is_primary: true },
    })

    await page.click(testid('customer-merge'))
    await page.fill(testid('merge-search'), 'Harbor Supply Co')
    await page.waitForSelector(`${testid('merge-choice')} option[value="${duplicateId}"]`, { state: 'attached' })
    await page.selectOption(testid('merge-choice'), String(duplicateId))
    await page.waitForSelector(testid('merge-preview-line'))
    assert.deepEqual(await page.$$eval(testid('merge-preview-line'), (l) => l.map((e) => e.textContent.trim())), [
      '1 × customer contacts',
    ])
    await page.click(testid('merge-confirm'))
    await page.click(testid('app-dialog-ok'))
    await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 3, testid('contact-row'))

    const merged = await invokeOk(page, 'get_customer_contacts', { customerId: harbor.id })
    assert.deepEqual(
      merged.map((c) => [c.name, c.is_primary]),
      [
        ['Dana Reyes', true],
        ['Lee Park', false],
        ['Sam Ortiz', false],
      ],
    )
    const loser = await invokeOk(page, 'get_customer', { id: duplicateId })
    assert.equal(loser.is_active, false)
    assert.match(loser.notes ?? '', /Harbor Supply/)
    assert.deepEqual(await invokeOk(page, 'preview_customer_merge', { loserId: duplicateId }), [])

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
