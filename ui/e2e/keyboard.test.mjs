// The page driven by keyboard alone: a form tabbed through, filled and saved with Enter, and a
// dialog closed with Escape handing the focus back to where it was. And what was typed is never
// lost or hidden: a form left with changes asks first, Escape in a dialog closes only the
// innermost open thing and asks before typing is dropped, a date box's calendar gets out of the
// way once a date is typed, and a refused form shows its error where the person is.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, sharedServer, skipWelcome, testid } from './harness.mjs'

/** The id (or, without one, the data-testid) of the focused element. */
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement
    return el?.id || el?.getAttribute('data-testid') || el?.tagName.toLowerCase() || null
  })

// Each test makes a customer of its own and looks only at it.
const shared = sharedServer()

test('the customer form is tabbed through, filled and saved with Enter', async () => {
  const app = await openApp({ server: shared })
  try {
    const { page } = app
    await skipWelcome(page)
    await navigate(page, '/customers/new')
    await page.waitForSelector('#cf-company')

    // What to type where the focus arrives; a closed select picks the option its typed text starts.
    const typed = {
      'cf-company': 'Tab Key Traders',
      'cf-first': 'Robin',
      'cf-last': 'Keys',
      'cf-email': 'robin@tabkey.test',
      'cf-phone': '555-0142',
      'cf-bill-1': '12 Harbor Road',
      'cf-bill-city': 'Austin',
      'cf-bill-state': 'Texas',
      'cf-bill-postal': '78701',
      'cf-terms': '30',
      'cf-notes': 'Prefers email.',
    }
    // Every control of the form, in reading order, and nothing outside it on the way.
    const expectedOrder = [
      'cf-company', 'cf-first', 'cf-last', 'cf-email', 'cf-phone',
      'cf-bill-1', 'cf-bill-2', 'cf-bill-city', 'cf-bill-state', 'cf-bill-postal', 'cf-bill-country',
      'cf-ship-same', 'cf-terms', 'cf-credit', 'cf-tax-rate', 'cf-tax-exempt', 'cf-notes',
      'cf-cancel', 'cf-submit',
    ]

    await page.focus('.customer-form .back-button')
    const visited = []
    while (visited.length < expectedOrder.length + 5) {
      await page.keyboard.press('Tab')
      const at = await focused(page)
      visited.push(at)
      if (typed[at]) await page.keyboard.type(typed[at])
      if (at === 'cf-submit') break
    }
    assert.deepEqual(visited, expectedOrder)
    assert.equal(await page.inputValue('#cf-bill-state'), 'TX')

    // Back to the credit limit, the last text box before the end, and Enter there sends the form.
    for (let i = 0; i < 5; i++) await page.keyboard.press('Shift+Tab')
    assert.equal(await focused(page), 'cf-credit')
    await page.keyboard.type('2500')
    await page.keyboard.press('Enter')
    await page.waitForURL((url) => url.pathname === '/customers')

    const [saved] = await invokeOk(page, 'get_customers', { filter: { search: 'Tab Key' } })
    assert.ok(saved, 'the customer was saved')
    const customer = await invokeOk(page, 'get_customer', { id: saved.id })
    assert.equal(customer.company_name, 'Tab Key Traders')
    assert.equal(customer.email, 'robin@tabkey.test')
    assert.equal(customer.billing_state, 'TX')
    assert.equal(customer.payment_terms, 30)
    assert.equal(customer.notes, 'Prefers email.')
    assert.equal(Number(customer.credit_limit), 2500)
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

test('Escape closes a dialog and the focus goes back to what opened it', async () => {
  const app = await openApp({ server: shared })
  try {
    const { page } = app
    await skipWelcome(page)
    const created = await invokeOk(page, 'create_customer', { customer: { company_name: 'Escape Hatch Inc', is_active: true } })
    const id = typeof created === 'object' ? created.id : created
    const cases = [
      { name: 'the dialog frame', at: '/ledger/accounts', opener: testid('coa-add'), open: 'Enter', shown: testid('account-dialog') },
      { name: 'the command palette', at: '/ledger/accounts', opener: testid('coa-add'), open: 'Control+k', shown: testid('command-palette') },
      { name: 'the palette from the menu', at: '/ledger/accounts', opener: testid('sidebar-search'), open: 'Enter', shown: testid('command-palette') },
      { name: 'a question', at: `/customers/${id}`, opener: testid('customer-delete'), open: 'Enter', shown: testid('app-dialogs') },
    ]
    for (const c of cases) {
      await navigate(page, c.at)
      await page.focus(c.opener)
      await page.keyboard.press(c.open)
      await page.waitForSelector(c.shown)
      assert.ok(
        await page.evaluate((sel) => document.querySelector(sel).contains(document.activeElement), c.shown),
        `${c.name}: the focus moves into the dialog`,
      )
      await page.keyboard.press('Escape')
      await page.waitForSelector(c.shown, { state: 'detached' })
      assert.ok(
        await page.evaluate((sel) => document.activeElement === document.querySelector(sel), c.opener),
        `${c.name}: the focus is back on ${c.opener}, not on ${await focused(page)}`,
      )
    }
    // The question was answered "no": the customer is still there.
    assert.equal((await invokeOk(page, 'get_customer', { id })).company_name, 'Escape Hatch Inc')
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

/** Whether the element `selector` names lies wholly inside the window. */
const inView = (page, selector) =>
  page.evaluate((sel) => {
    const r = document.querySelector(sel).getBoundingClientRect()
    return r.top >= 0 && r.bottom <= window.innerHeight
  }, selector)

test('a form left with unsaved typing asks first, through the side menu and through Back', async () => {
  const app = await openApp({ server: shared })
  try {
    const { page } = app
    await skipWelcome(page)
    await navigate(page, '/customers')
    await navigate(page, '/customers/new')
    await page.fill('#cf-company', 'Half Typed Ltd')

    await page.locator(`${testid('nav-entry')}:visible`).first().click()
    await page.waitForSelector(testid('leave-form-dialog'))
    await page.click(`${testid('leave-form-dialog')} >> role=button[name="Cancel"]`)
    await page.waitForSelector(testid('leave-form-dialog'), { state: 'detached' })
    assert.equal(new URL(page.url()).pathname, '/customers/new')
    assert.equal(await page.inputValue('#cf-company'), 'Half Typed Ltd')

    await page.goBack()
    await page.waitForSelector(testid('leave-form-dialog'))
    assert.equal(await page.inputValue('#cf-company'), 'Half Typed Ltd')
    await page.click(`${testid('leave-form-dialog')} >> role=button[name="Leave"]`)
    await page.waitForURL((url) => url.pathname === '/customers')
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

test('in a dialog the calendar gives way to typing, and Escape asks before typing is dropped', async () => {
  const app = await openApp({ server: shared })
  try {
    const { page } = app
    await skipWelcome(page)
    const customer = await invokeOk(page, 'create_customer', { customer: { company_name: 'Calendar Keys Co', is_active: true } })
    const invoice = await invokeOk(page, 'create_invoice', {
      invoice: {
        invoice_number: '',
        customer_id: typeof customer === 'object' ? customer.id : customer,
        invoice_date: '2026-12-01',
        due_date: '2026-12-31',
        status: 'sent',
        line_items: [{ description: 'Repair', quantity: 1, unit_price: 90, line_order: 0 }],
      },
    })
    await navigate(page, `/invoices/${invoice.id}`)
    await page.click(testid('invoice-record-payment'))
    await page.waitForSelector(testid('payment-dialog'))

    // The calendar opens on a click and shuts on the first key typed; Tab then goes on to the amount.
    await page.click('#pay-date')
    await page.waitForSelector('.date-input__popup')
    await page.fill('#pay-date', '')
    await page.keyboard.type('12/15/2026')
    assert.equal(await page.locator('.date-input__popup').count(), 0)
    await page.keyboard.press('Tab')
    assert.equal(await focused(page), 'pay-amount')

    // Escape in the date box with its calendar open shuts only the calendar.
    await page.click('#pay-date')
    await page.waitForSelector('.date-input__popup')
    await page.keyboard.press('Escape')
    assert.equal(await page.locator('.date-input__popup').count(), 0)
    await page.waitForSelector(testid('payment-dialog'))

    // With the calendar shut, Escape reaches the dialog, which asks rather than drop the typing.
    await page.keyboard.press('Escape')
    await page.waitForSelector(testid('modal-discard-dialog'))
    await page.keyboard.press('Escape')
    await page.waitForSelector(testid('modal-discard-dialog'), { state: 'detached' })
    assert.equal(await page.inputValue('#pay-date'), '12/15/2026')
    await page.keyboard.press('Escape')
    await page.click(`${testid('modal-discard-dialog')} >> role=button[name="Discard"]`)
    await page.waitForSelector(testid('payment-dialog'), { state: 'detached' })
    assert.equal((await invokeOk(page, 'get_invoice', { id: invoice.id })).balance_due, 90)
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

test('a refused form brings its error into view and gives it the focus', async () => {
  const app = await openApp({ server: shared })
  try {
    const { page } = app
    await skipWelcome(page)
    await page.setViewportSize({ width: 1280, height: 600 })
    await navigate(page, '/invoices/new')
    await page.locator(testid('if-submit')).scrollIntoViewIfNeeded()
    await page.click(testid('if-submit'))
    await page.waitForSelector(testid('invoice-form-error'))
    await page.waitForFunction((sel) => document.activeElement === document.querySelector(sel), testid('invoice-form-error'))
    assert.match(await page.textContent(testid('invoice-form-error')), /Please select a customer/)
    assert.equal(await inView(page, testid('invoice-form-error')), true)
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})
