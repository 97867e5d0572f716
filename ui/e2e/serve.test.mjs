// The page served by `velquorn --serve`: the token visit, the page itself, and a command call
// through the page's channel.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invoke, openApp } from './harness.mjs'

test('the page loads from the server and calls a command', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page, server } = app
    // The token was traded for a cookie the page's scripts cannot read, and left the address.
    const url = new URL(page.url())
    assert.equal(url.origin, server.origin)
    assert.equal(url.search, '')
    assert.equal(await page.evaluate(() => document.cookie), '')
    const cookies = await app.context.cookies(server.origin)
    assert.equal(cookies.length, 1)
    assert.equal(cookies[0].httpOnly, true)
    assert.equal(cookies[0].sameSite, 'Strict')

    // The page's scripts ran under its content security policy and mounted the page.
    await page.waitForFunction(() => document.querySelector('#app')?.children.length > 0)

    const log = await invoke(page, 'get_audit_log', { filter: {} })
    assert.equal(log.status, 200, JSON.stringify(log.body))
    assert.ok(Array.isArray(log.body))

    const missing = await invoke(page, 'no_such_command')
    assert.deepEqual(missing, { status: 400, body: 'Command no_such_command not found' })

    const bad = await invoke(page, 'get_audit_log', {})
    assert.equal(bad.status, 400)
    assert.equal(
      bad.body,
      'invalid args `filter` for command `get_audit_log`: command get_audit_log missing required key filter',
    )
    // Nothing was refused by the policy (a script whose digest is missing would be), and no
    // script failed.
    assert.deepEqual(app.errors, [])
    assert.deepEqual(
      app.consoleErrors.filter((m) => /Content Security Policy/i.test(m)),
      [],
    )
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
