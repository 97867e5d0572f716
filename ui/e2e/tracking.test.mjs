// Classes and locations against a real `velquorn --serve`: a class made under another on the class
// screen, a location made on the location screen and then chosen on an invoice, which the location
// screen then refuses to delete. The books are checked afterwards.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invoke, invokeOk, navigate, testid } from './harness.mjs'
import { booksScenario } from './booksInvariants.mjs'

test('a class under a class, and a location chosen on an invoice', async () => {
  await booksScenario(async ({ page }) => {
    // --- the class tree, through the screen -------------------------------------------------
    await navigate(page, '/settings/classes')
    await page.waitForSelector(testid('class-empty'))
    await page.getByRole('button', { name: 'New Class' }).click()
    await page.fill('#class-name', 'Sales')
    await page.getByRole('button', { name: 'Create' }).click()
    await page.waitForSelector(testid('class-dialog'), { state: 'detached' })
    await page.waitForSelector(testid('class-row'))

    await page.getByRole('button', { name: 'New Class' }).click()
    await page.fill('#class-name', 'East')
    await page.selectOption('#class-parent', { label: 'Sales' })
    await page.getByRole('button', { name: 'Create' }).click()
    await page.waitForSelector(testid('class-dialog'), { state: 'detached' })
    await page.waitForSelector(testid('class-path'))
    assert.equal((await page.textContent(testid('class-path'))).trim(), 'Sales > East')

    const classes = await invokeOk(page, 'get_classes', { filter: {} })
    assert.deepEqual(
      classes.map((c) => [c.full_name, c.depth]),
      [['Sales', 0], ['Sales > East', 1]],
    )
    // Sales under its own child: the screen does not offer East, and the core refuses it anyway.
    await page.getByRole('button', { name: 'Edit Sales', exact: true }).click()
    const offers = await page.locator('#class-parent option').allTextContents()
    assert.deepEqual(offers, ['None (Top Level)'])
    await page.getByRole('button', { name: 'Cancel' }).click()
    const [sales, east] = classes
    const refused = await invoke(page, 'update_class', {
      class: { id: sales.id, name: 'Sales', parent_id: east.id, is_active: true },
    })
    assert.deepEqual(refused, {
      status: 400,
      body: 'Validation error: Circular reference detected: cannot set parent to a descendant',
    })

    // --- a location, then an invoice at it ----------------------------------------------------
    await navigate(page, '/settings/locations')
    await page.waitForSelector(testid('location-empty'))
    await page.getByRole('button', { name: 'New Location' }).click()
    await page.fill('#location-name', 'Store #1')
    await page.fill('#location-address', '12 Dock St')
    await page.getByRole('button', { name: 'Create' }).click()
    await page.waitForSelector(testid('location-dialog'), { state: 'detached' })
    await page.waitForSelector(testid('location-row'))
    const [store] = await invokeOk(page, 'get_locations', { filter: {} })
    assert.equal(store.name, 'Store #1')

    await navigate(page, '/customers/new')
    await page.fill(testid('cf-company'), 'Harbor Supply')
    await page.click(testid('cf-submit'))
    await page.waitForURL((url) => url.pathname === '/customers')
    const [harbor] = await invokeOk(page, 'get_customers', { filter: { search: 'Harbor' } })

    await navigate(page, '/invoices/new')
    await page.waitForSelector(`${testid('if-customer')} option[value="${harbor.id}"]`, { state: 'attached' })
    await page.selectOption(testid('if-customer'), String(harbor.id))
    await page.waitForSelector(`${testid('if-location')} option[value="${store.id}"]`, { state: 'attached' })
    await page.selectOption(testid('if-location'), String(store.id))
    await page.click(testid('lie-add'))
    await page.locator(testid('lie-description')).nth(0).fill('Rope')
    await page.locator(testid('lie-quantity')).nth(0).fill('3')
    await page.locator(testid('lie-price')).nth(0).fill('40')
    await page.click(testid('if-submit'))
    await page.waitForURL((url) => url.pathname === '/invoices')
    const [summary] = await invokeOk(page, 'get_invoices', { filter: {} })
    const invoice = await invokeOk(page, 'get_invoice', { id: summary.id })
    assert.deepEqual(
      invoice.line_items.map((l) => l.location_id),
      [store.id],
    )

    // --- the location is in use now: its delete is refused in the dialog -------------------------
    await navigate(page, '/settings/locations')
    await page.waitForSelector(testid('location-row'))
    await page.getByRole('button', { name: 'Delete Store #1' }).click()
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click()
    await page.waitForSelector(testid('tag-delete-error'))
    assert.equal(
      (await page.textContent(testid('tag-delete-error'))).trim(),
      'Validation error: Cannot delete location that is used in transactions. Deactivate instead.',
    )
    assert.equal((await invokeOk(page, 'get_locations', { filter: {} })).length, 1)
  })
})
