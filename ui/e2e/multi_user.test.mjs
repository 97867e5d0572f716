// Two people in one company over the network, with three real programs on loopback: the host
// keeps the company and is driven through its Multi-User screen; Bob's machine pairs and signs in
// through its Connect screen in the browser; Ann's machine is a third program driven only through
// its commands. Ann's edit hold on an invoice reaches Bob's editor, stopping the host reaches
// Bob's page as a lost connection, and forgetting the host removes the stored pairing.
import assert from 'node:assert/strict'
import { existsSync } from 'node:fs'
import { readdir } from 'node:fs/promises'
import path from 'node:path'
import { test } from 'node:test'
import {
  accessibilityLog,
  answerMessage,
  checkAccessibility,
  commandCaller,
  invokeOk,
  navigate,
  openApp,
  reportAccessibility,
  screenshot,
  skipWelcome,
  startServer,
  testid,
  until,
} from './harness.mjs'

const BOB_PASSWORD = 'bob-at-the-counter'
const ANN_PASSWORD = 'ann-in-the-office'
const HOLD_TEXT = 'Ann is editing this record. Your changes would be refused at save — wait until they finish.'
const LOST_TEXT = 'The connection to the host was lost. Nothing typed but unsaved made it over.'
const FORGET_QUESTION =
  'Forget this host? You will need a new pairing code to connect again. The host still lists this machine until revoked there.'

// How often Bob's page asks the host what changed (the page's catch-up interval). Where the test
// waits for the next catch-up, it moves the page's clock on by that much rather than wait it out.
const CATCH_UP_INTERVAL_MS = 5_000

const text = async (page, id) => (await page.textContent(testid(id)))?.replace(/\s+/g, ' ').trim()
/** A banner's sentence, without its buttons. */
const bannerText = async (page, id) => (await page.textContent(`${testid(id)} p`)).replace(/\s+/g, ' ').trim()

/** The stored pairings under a data folder: the paths of every remote-host.json in it. */
async function storedPairings(folder) {
  const files = await readdir(folder, { recursive: true })
  return files.filter((f) => path.basename(f) === 'remote-host.json').map((f) => path.join(folder, f))
}

/** A customer and an invoice in the host's company; gives the invoice's id. */
async function seedInvoice(page) {
  const customer = await invokeOk(page, 'create_customer', {
    customer: { company_name: 'Harbor Supply', first_name: 'Lee', is_active: true },
  })
  const customerId = typeof customer === 'object' ? customer.id : customer
  const invoice = await invokeOk(page, 'create_invoice', {
    invoice: {
      invoice_number: '', customer_id: customerId, invoice_date: '2026-03-02', due_date: '2026-04-01', status: 'sent',
      line_items: [{ description: 'Dock repairs', quantity: 3, unit_price: 150, tax_amount: 0, line_order: 1 }],
    },
  })
  return typeof invoice === 'object' ? invoice.id : invoice
}

/** Adds Bob through the screen's user dialog: sales, can change. */
async function addBob(page) {
  await page.click(testid('user-add'))
  await page.waitForSelector(testid('company-user-dialog'))
  await page.fill('#company-user-display-name', 'Bob')
  await page.fill('#company-user-login', 'bob')
  await page.fill('#company-user-password', BOB_PASSWORD)
  await page.check(testid('area-sales-write'))
  await page.click(testid('company-user-save'))
  await page.waitForSelector(testid('company-user-dialog'), { state: 'detached' })
}

test('two machines work in one hosted company: pairing, sign-in, an edit hold, a lost host', async (t) => {
  const a11y = accessibilityLog()
  const host = await openApp()
  let bob
  let ann
  try {
    // ---- The host: a company with an invoice, Ann and Bob, hosting on a free port.
    await skipWelcome(host.page)
    const invoiceId = await seedInvoice(host.page)
    await invokeOk(host.page, 'create_company_user', {
      login: 'ann', displayName: 'Ann', password: ANN_PASSWORD, isAdmin: false,
      grants: [{ area: 'sales', can_read: true, can_write: true }],
    })
    const hosting = await invokeOk(host.page, 'start_hosting', { port: 0 })
    assert.equal(hosting.hosting, true)
    assert.ok(hosting.port > 0, JSON.stringify(hosting))
    const address = `127.0.0.1:${hosting.port}`

    await navigate(host.page, '/settings/multi-user')
    await host.page.waitForSelector(testid('connect-address'))
    assert.equal(await text(host.page, 'hosting-badge'), 'Hosting')
    assert.ok((await text(host.page, 'connect-address')).endsWith(`:${hosting.port}`))
    await addBob(host.page)
    // The list reloads after the dialog closes; wait for the new row rather than reading a stale list.
    await host.page.waitForFunction((sel) => document.querySelectorAll(sel).length === 2, testid('user-row'))
    const users = await host.page.$$eval(`${testid('user-row')} td:first-child`, (cells) => cells.map((c) => c.textContent.trim()))
    assert.deepEqual(users.sort(), ['Ann', 'Bob'])
    await host.page.getByRole('button', { name: 'Show Pairing Code' }).click()
    const bobCode = await text(host.page, 'pairing-code')
    assert.match(bobCode, /^\d{3} \d{3} \d{3}$/)
    a11y.add('multi-user (hosting, code shown)', await checkAccessibility(host.page))
    await screenshot(host.page, 'multi-user-host')

    // ---- Bob's machine pairs with the code on the host's screen and signs in.
    bob = await openApp()
    // Bob's page keeps its own time, which runs as the real one except where the test moves it on.
    await bob.page.clock.install()
    await skipWelcome(bob.page)
    await navigate(bob.page, '/settings/connect')
    await bob.page.waitForSelector(testid('client-pair'))
    a11y.add('connect (not paired)', await checkAccessibility(bob.page))
    await bob.page.fill('#client-address', address)
    await bob.page.fill('#client-code', bobCode)
    await bob.page.fill('#client-device-name', 'Front desk laptop')
    await bob.page.click(testid('client-pair-submit'))
    await bob.page.waitForSelector(testid('client-sign-in'))
    // The fingerprint pinned at pairing is the one the host's screen shows.
    assert.ok((await text(host.page, 'fingerprint')).includes(hosting.fingerprint))
    assert.equal((await bob.page.textContent(`${testid('client-fingerprint')} .fingerprint`)).trim(), hosting.fingerprint)
    const [pairing] = await storedPairings(bob.server.appdata)
    assert.ok(pairing, 'pairing stored remote-host.json')
    a11y.add('connect (paired, signing in)', await checkAccessibility(bob.page))
    await screenshot(bob.page, 'connect-sign-in')

    await bob.page.fill('#client-login', 'bob')
    await bob.page.fill('#client-password', BOB_PASSWORD)
    await bob.page.click(testid('client-sign-in-submit'))
    await bob.page.waitForURL((url) => url.pathname === '/')
    const profile = await invokeOk(bob.page, 'client_profile')
    await bob.page.waitForSelector(testid('remote-session-banner'))
    assert.equal(await bannerText(bob.page, 'remote-session-banner'), `Working in the company at ${profile.address} as Bob`)

    // ---- Ann's machine, a third program, pairs with a second code and takes the invoice.
    ann = await startServer()
    const annCommand = commandCaller(ann)
    const annCode = await invokeOk(host.page, 'begin_pairing')
    const paired = await annCommand('client_pair', { address, code: annCode, deviceName: "Ann's desk" })
    assert.equal(paired.status, 200, JSON.stringify(paired.body))
    const signedIn = await annCommand('client_sign_in', { login: 'ann', password: ANN_PASSWORD })
    assert.equal(signedIn.status, 200, JSON.stringify(signedIn.body))
    assert.equal(signedIn.body.display_name, 'Ann')
    const annRemote = async (command, args) => {
      const r = await annCommand('remote_invoke', { command, args })
      assert.equal(r.status, 200, JSON.stringify(r.body))
      assert.equal(r.body.err, undefined, `${command}: ${JSON.stringify(r.body.err)}`)
      return r.body.ok
    }
    // The host's screen lists both machines, and its log who came in.
    const cells = (id, column) =>
      host.page.$$eval(`${testid(id)} td:nth-child(${column})`, (tds) => tds.map((td) => td.textContent.replace(/\s+/g, ' ').trim()))
    await host.page.click(testid('devices-refresh'))
    await until(async () => (await cells('device-row', 1)).length === 2, "both machines on the host's list")
    assert.deepEqual((await cells('device-row', 1)).sort(), ["Ann's desk", 'Front desk laptop'])
    // Each sign-in is logged once for each of the client's two connections.
    const logged = async () => {
      const [what, who] = await Promise.all([cells('activity-row', 2), cells('activity-row', 3)])
      return new Set(what.map((w, i) => `${w} | ${who[i]}`))
    }
    const expected = ["Machine paired | — Ann's desk", "Signed in | Ann Ann's desk", 'Machine paired | — Front desk laptop', 'Signed in | Bob Front desk laptop']
    await host.page.click(testid('activity-refresh'))
    await until(async () => (await logged()).has("Signed in | Ann Ann's desk"), "Ann's sign-in in the host's log")
    assert.deepEqual([...(await logged())].sort(), expected.sort())

    const invoiceLease = { table: 'invoices', id: invoiceId }
    await annRemote('acquire_lease', invoiceLease)
    await annRemote('renew_lease', invoiceLease)

    // ---- Bob opens the invoice Ann holds.
    await navigate(bob.page, `/invoices/${invoiceId}/edit`)
    await bob.page.waitForSelector(testid('edit-hold-notice'))
    assert.equal(await bob.page.textContent(`${testid('edit-hold-notice')} .edit-hold-text`).then((s) => s.replace(/\s+/g, ' ').trim()), HOLD_TEXT)
    // The host serves the invoice itself: Bob's form shows it, and its own page names Ann too.
    const read = await invokeOk(bob.page, 'remote_invoke', { command: 'get_invoice', args: { id: invoiceId } })
    assert.equal(read.err, undefined, JSON.stringify(read.err))
    assert.equal(read.ok.id, invoiceId)
    await bob.page.waitForSelector(`${testid('invoice-form')} form`)
    await navigate(bob.page, `/invoices/${invoiceId}`)
    await bob.page.clock.fastForward(CATCH_UP_INTERVAL_MS)
    await until(async () => (await text(bob.page, 'busy-badge').catch(() => null)) === 'Ann is editing this record right now.',
      "Ann's name on the invoice's page")
    await navigate(bob.page, `/invoices/${invoiceId}/edit`)
    await bob.page.waitForSelector(testid('edit-hold-notice'))
    a11y.add('invoice editor (held)', await checkAccessibility(bob.page))
    await screenshot(bob.page, 'invoice-held')

    await annRemote('release_lease', invoiceLease)
    await bob.page.getByRole('button', { name: 'Try again' }).click()
    await bob.page.waitForSelector(testid('edit-hold-notice'), { state: 'detached' })

    // ---- The host stops: Bob's page learns at its next catch-up that the connection is gone.
    const stopped = await invokeOk(host.page, 'stop_hosting')
    assert.equal(stopped.hosting, false)
    await bob.page.clock.fastForward(CATCH_UP_INTERVAL_MS)
    await bob.page.waitForSelector(testid('remote-lost-banner'), { timeout: 20_000 })
    assert.equal(await bannerText(bob.page, 'remote-lost-banner'), LOST_TEXT)
    assert.equal((await bob.page.textContent(`${testid('remote-lost-banner')} a`)).trim(), 'Reconnect')
    assert.equal(await bob.page.$(testid('remote-session-banner')), null)
    await screenshot(bob.page, 'connection-lost')

    // ---- Bob forgets the host: the stored pairing goes.
    await bob.page.click(`${testid('remote-lost-banner')} a`)
    await bob.page.waitForURL((url) => url.pathname === '/settings/connect')
    await bob.page.waitForSelector(testid('client-sign-in'))
    assert.equal((await bob.page.textContent(`${testid('client-connect')} h1`)).trim(), 'Sign back in')
    await bob.page.click(testid('client-forget'))
    await answerMessage(bob.page, FORGET_QUESTION)
    await bob.page.waitForSelector(testid('client-pair'))
    assert.equal(existsSync(pairing), false, `${pairing} is still there`)

    assert.deepEqual(host.errors, [])
    assert.deepEqual(bob.errors, [])
    reportAccessibility(t, a11y)
  } finally {
    const codes = await Promise.all([bob?.close(), ann?.stop(), host.close()])
    assert.deepEqual(codes.filter((c) => c !== undefined && c !== 0), [])
  }
})
