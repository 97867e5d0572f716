// A record screen the address moves on under, inside the page: from one record's form to the new
// form, to another record's form and back, and from one record's page to another's. The router
// keeps the screen through such a move, and each address must still show its own record (or an
// empty form), never the one the screen first opened on.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invokeOk, navigate, openApp, skipWelcome } from './harness.mjs'

const idOf = (reply) => (typeof reply === 'object' ? reply.id : reply)

/** Opens `path` in the page and waits until the box `#field` holds `value`; gives the heading. */
async function opened(page, path, field, value) {
  await navigate(page, path)
  try {
    await page.waitForFunction(([sel, v]) => document.querySelector(sel)?.value === v, [`#${field}`, value], { timeout: 10_000 })
  } catch {
    const shown = await page.evaluate((sel) => document.querySelector(sel)?.value ?? null, `#${field}`)
    assert.fail(`${path}: #${field} shows ${JSON.stringify(shown)}, not ${JSON.stringify(value)}`)
  }
  return (await page.textContent('.app-main h1')).trim()
}

/** Opens `path` in the page and waits until its heading starts with `heading` (a badge may follow). */
async function headed(page, path, heading) {
  await navigate(page, path)
  try {
    await page.waitForFunction((h) => document.querySelector('.app-main h1')?.textContent.trim().startsWith(h), heading, { timeout: 10_000 })
  } catch {
    assert.fail(`${path}: the heading reads ${JSON.stringify((await page.textContent('.app-main h1'))?.trim())}, not ${JSON.stringify(heading)}`)
  }
}

test('record forms and pages follow the address from one record to the new form and to another', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)

    const customer = async (name) => idOf(await invokeOk(page, 'create_customer', { customer: { company_name: name, is_active: true } }))
    const harbor = await customer('Harbor Supply')
    const quay = await customer('Quay Cafe')
    const vendor = async (name) => idOf(await invokeOk(page, 'create_vendor', { vendor: { company_name: name, is_active: true } }))
    const paper = await vendor('Paper Mill')
    const freight = await vendor('Quay Freight')
    const estimate = (customerId, description) =>
      invokeOk(page, 'create_estimate', {
        estimate: {
          estimate_number: '', customer_id: customerId, estimate_date: '2026-03-02', expiry_date: null,
          line_items: [{ description, quantity: 1, unit_price: 100 }],
        },
      })
    const racking = await estimate(harbor, 'Pallet racking')
    const counter = await estimate(quay, 'Counter refit')
    const invoice = async (customerId, description) => {
      const made = await invokeOk(page, 'create_invoice', {
        invoice: {
          invoice_number: '', customer_id: customerId, invoice_date: '2026-03-05', due_date: '2026-04-04', status: 'draft',
          line_items: [{ description, quantity: 1, unit_price: 50, tax_amount: 0, line_order: 1 }],
        },
      })
      return invokeOk(page, 'get_invoice', { id: idOf(made) })
    }
    const first = await invoice(harbor, 'Shelving')
    const second = await invoice(quay, 'Espresso bar')

    // --- customers: edit, new, another's edit -----------------------------------------------------
    assert.equal(await opened(page, `/customers/${harbor}/edit`, 'cf-company', 'Harbor Supply'), 'Edit Customer')
    assert.equal(await opened(page, '/customers/new', 'cf-company', ''), 'New Customer')
    assert.equal(await opened(page, `/customers/${quay}/edit`, 'cf-company', 'Quay Cafe'), 'Edit Customer')
    assert.equal(await opened(page, `/customers/${harbor}/edit`, 'cf-company', 'Harbor Supply'), 'Edit Customer')

    // --- vendors: the same walk, then one vendor's page to another's -----------------------------
    assert.equal(await opened(page, `/vendors/${paper}/edit`, 'vf-company', 'Paper Mill'), 'Edit Vendor')
    assert.equal(await opened(page, '/vendors/new', 'vf-company', ''), 'New Vendor')
    assert.equal(await opened(page, `/vendors/${freight}/edit`, 'vf-company', 'Quay Freight'), 'Edit Vendor')
    await headed(page, `/vendors/${paper}`, 'Paper Mill')
    await headed(page, `/vendors/${freight}`, 'Quay Freight')

    // --- estimates: new first, then two records' forms, then their pages -------------------------
    assert.equal(await opened(page, '/estimates/new', 'ef-number', ''), 'New Estimate')
    assert.equal(
      await opened(page, `/estimates/${racking.id}/edit`, 'ef-number', racking.estimate_number),
      `Edit Estimate ${racking.estimate_number}`,
    )
    assert.equal(await page.inputValue('#ef-customer'), String(harbor))
    assert.equal(await opened(page, '/estimates/new', 'ef-number', ''), 'New Estimate')
    assert.equal(await page.inputValue('#ef-customer'), '0')
    assert.equal(
      await opened(page, `/estimates/${counter.id}/edit`, 'ef-number', counter.estimate_number),
      `Edit Estimate ${counter.estimate_number}`,
    )
    assert.equal(await page.inputValue('#ef-customer'), String(quay))
    await headed(page, `/estimates/${racking.id}`, `Estimate ${racking.estimate_number}`)
    await headed(page, `/estimates/${counter.id}`, `Estimate ${counter.estimate_number}`)

    // --- invoices: edit, new, another's edit ------------------------------------------------------
    assert.equal(await opened(page, `/invoices/${first.id}/edit`, 'if-number', first.invoice_number), 'Edit Invoice')
    assert.equal(await page.inputValue('#if-customer'), String(harbor))
    assert.equal(await opened(page, '/invoices/new', 'if-number', ''), 'New Invoice')
    assert.equal(await page.inputValue('#if-customer'), '')
    assert.equal(await opened(page, `/invoices/${second.id}/edit`, 'if-number', second.invoice_number), 'Edit Invoice')
    assert.equal(await page.inputValue('#if-customer'), String(quay))

    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
