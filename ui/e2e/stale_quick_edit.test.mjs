// Two people change the same account of a hosted company through the chart's account dialog, an
// editor that is no record form: Ann's machine (a program driven through its commands) saves
// first; Bob's page, which read the account before that, is refused as stale with Reload, keeps
// Ann's change in the books, and saves once it has read the account again.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { commandCaller, invokeOk, navigate, openApp, skipWelcome, startServer, testid, until } from './harness.mjs'

const BOB_PASSWORD = 'bob-at-the-counter'
const ANN_PASSWORD = 'ann-in-the-office'
const STALE =
  'This record changed while you were editing — someone else saved it first. Reload to see the latest before saving again.'

const rowOf = (page, number) =>
  page.locator(testid('coa-row')).filter({ has: page.locator(`${testid('coa-number')}:text-is("${number}")`) })

/** The account as the host keeps it. */
async function storedAccount(host, id) {
  const accounts = await invokeOk(host.page, 'get_accounts_including_inactive')
  return accounts.find((a) => a.id === id)
}

test("a change made from the account dialog over someone else's newer save is refused as stale", async () => {
  const host = await openApp()
  let bob
  let ann
  try {
    await skipWelcome(host.page)
    for (const [login, name, password] of [['bob', 'Bob', BOB_PASSWORD], ['ann', 'Ann', ANN_PASSWORD]])
      await invokeOk(host.page, 'create_company_user', {
        login, displayName: name, password, isAdmin: false, grants: [{ area: 'books', can_read: true, can_write: true }],
      })
    // An ordinary expense account of the new company's chart.
    const accounts = await invokeOk(host.page, 'get_accounts_including_inactive')
    const chosen = accounts.find((a) => a.category === 'expense' && !a.is_system_account && a.is_active)
    assert.ok(chosen, 'an ordinary expense account on the chart')
    const hosting = await invokeOk(host.page, 'start_hosting', { port: 0 })
    const address = `127.0.0.1:${hosting.port}`

    // ---- Bob pairs and signs in through his Connect screen, then opens the chart.
    bob = await openApp()
    await skipWelcome(bob.page)
    await navigate(bob.page, '/settings/connect')
    await bob.page.waitForSelector(testid('client-pair'))
    await bob.page.fill('#client-address', address)
    await bob.page.fill('#client-code', await invokeOk(host.page, 'begin_pairing'))
    await bob.page.fill('#client-device-name', 'Front desk laptop')
    await bob.page.click(testid('client-pair-submit'))
    await bob.page.waitForSelector(testid('client-sign-in'))
    await bob.page.fill('#client-login', 'bob')
    await bob.page.fill('#client-password', BOB_PASSWORD)
    await bob.page.click(testid('client-sign-in-submit'))
    await bob.page.waitForURL((url) => url.pathname === '/')
    await bob.page.waitForSelector(testid('remote-session-banner'))
    await navigate(bob.page, '/ledger/accounts')
    await rowOf(bob.page, chosen.account_number).waitFor()

    // ---- Ann's machine changes the account first, with the version she read.
    ann = await startServer()
    const annCommand = commandCaller(ann)
    const paired = await annCommand('client_pair', { address, code: await invokeOk(host.page, 'begin_pairing'), deviceName: "Ann's desk" })
    assert.equal(paired.status, 200, JSON.stringify(paired.body))
    const signedIn = await annCommand('client_sign_in', { login: 'ann', password: ANN_PASSWORD })
    assert.equal(signedIn.status, 200, JSON.stringify(signedIn.body))
    const before = await storedAccount(host, chosen.id)
    assert.equal(typeof before.row_version, 'number', JSON.stringify(before))
    const annSaved = await annCommand('remote_invoke', {
      command: 'update_account',
      args: {
        account: { ...before, name: 'Postage (Ann)', description: before.description ?? '' },
        expected_row_version: before.row_version,
      },
    })
    assert.equal(annSaved.status, 200, JSON.stringify(annSaved.body))
    assert.equal(annSaved.body.err, undefined, JSON.stringify(annSaved.body.err))

    // ---- Bob, still on the chart he read before Ann's save, renames it in the dialog.
    await rowOf(bob.page, chosen.account_number).locator(testid('coa-edit')).click()
    await bob.page.waitForSelector(testid('account-dialog'))
    await bob.page.fill(`${testid('account-dialog')} ${testid('account-name')}`, 'Postage (Bob)')
    await bob.page.click(testid('account-save'))
    const notice = bob.page.locator(`${testid('account-dialog')} ${testid('edit-stale-notice')}`)
    await notice.waitFor()
    assert.equal((await notice.locator('p').textContent()).replace(/\s+/g, ' ').trim(), STALE)
    assert.equal((await storedAccount(host, chosen.id)).name, 'Postage (Ann)')

    // Reload reads the chart again; the next save carries the new version and goes through.
    await notice.getByRole('button', { name: 'Reload' }).click()
    await bob.page.waitForSelector(testid('account-dialog'), { state: 'detached' })
    await until(
      async () => ((await rowOf(bob.page, chosen.account_number).textContent()) ?? '').includes('Postage (Ann)'),
      "Ann's name on Bob's chart",
    )
    await rowOf(bob.page, chosen.account_number).locator(testid('coa-edit')).click()
    await bob.page.waitForSelector(testid('account-dialog'))
    await bob.page.fill(`${testid('account-dialog')} ${testid('account-name')}`, 'Postage (Bob)')
    await bob.page.click(testid('account-save'))
    await bob.page.waitForSelector(testid('account-dialog'), { state: 'detached' })
    const after = await storedAccount(host, chosen.id)
    assert.equal(after.name, 'Postage (Bob)')
    assert.ok(after.row_version > before.row_version + 1, JSON.stringify(after))

    assert.deepEqual(host.errors, [])
  } finally {
    const codes = await Promise.all([bob?.close(), ann?.stop(), host.close()])
    assert.deepEqual(codes.filter((c) => c !== undefined && c !== 0), [])
  }
})
