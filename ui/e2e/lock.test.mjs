// The application lock and the encryption of stored credentials, driven through their pages
// against a real `velquorn --serve`, with a restart of the program in each case: the unlocked
// session and the held encryption password belong to one run only.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { readdir } from 'node:fs/promises'
import path from 'node:path'
import { test } from 'node:test'
import { promisify } from 'node:util'
import {
  accessibilityLog,
  checkAccessibility,
  invoke,
  reportAccessibility,
  testid,
  withApp,
  withDataFolder,
} from './harness.mjs'

const run = promisify(execFile)

const LOCKED = 'Velquorn is locked. Enter the application password to continue.'
async function companyFile(appdata) {
  const files = await readdir(appdata, { recursive: true })
  const found = files.filter((f) => path.basename(f) === 'accounting.db')
  assert.equal(found.length, 1, `one company file under ${appdata}: ${found.join(', ')}`)
  return path.join(appdata, found[0])
}

/** One SQL statement on the company file, beside the running core (the file is in WAL mode). */
async function sql(file, statement) {
  const { stdout } = await run('sqlite3', ['-cmd', '.timeout 10000', file, statement])
  return stdout.replace(/\n$/, '')
}

/** Gives the new company a name of its own, so that the first-run set-up stays away. */
async function nameCompany(page) {
  const settings = await invoke(page, 'get_company_settings')
  assert.equal(settings.status, 200, JSON.stringify(settings.body))
  const saved = await invoke(page, 'update_company_settings', {
    settings: { ...settings.body, company_name: 'Lock Test Books' },
  })
  assert.equal(saved.status, 200, JSON.stringify(saved.body))
}

async function go(app, route) {
  await app.page.goto(app.server.origin + route)
}

test('the application password locks the page until it is entered, also after a restart', async (t) => {
  const a11y = accessibilityLog()
  await withDataFolder('velquorn-e2e-lock-', async (appdata) => {
    await withApp(appdata, async (app) => {
      const { page } = app
      await nameCompany(page)
      await go(app, '/settings/password')
      await page.waitForSelector(testid('password-settings-view'))
      assert.equal(
        (await page.textContent(testid('password-status-text'))).trim(),
        'Disabled - Anyone with access to this computer can open the app.',
      )

      await page.click(testid('password-open-enable'))
      await page.fill(testid('password-new'), 'open sesame')
      await page.fill(testid('password-confirm'), 'open sesame')
      await page.fill(testid('password-hint'), 'the cave')
      a11y.add('password form', await checkAccessibility(page))
      await page.click(testid('password-submit'))
      await page.waitForSelector(testid('password-lock-card'))
      assert.equal(
        (await page.textContent(testid('password-status-text'))).trim(),
        'Enabled - Password required each time the app is opened.',
      )
      assert.deepEqual((await invoke(page, 'get_auth_status')).body, {
        is_enabled: true,
        is_authenticated: true,
        hint: 'the cave',
      })

      await page.click(testid('password-lock-now'))
      await page.waitForSelector(testid('login-view'))
      assert.equal(await page.locator(testid('password-settings-view')).count(), 0)
      // The core keeps the books shut as well, not only the page.
      assert.deepEqual(await invoke(page, 'get_audit_log', { filter: {} }), { status: 400, body: LOCKED })

      await page.click(testid('login-hint-toggle'))
      assert.equal((await page.textContent(testid('login-hint'))).trim(), 'Hint: the cave')

      await page.fill(testid('login-password'), 'open sesame!')
      await page.click(testid('login-unlock'))
      await page.waitForSelector(testid('login-error'))
      assert.equal((await page.textContent(testid('login-error'))).trim(), 'Incorrect password')
      assert.equal(await page.inputValue(testid('login-password')), '')
      assert.equal(await page.locator(`${testid('login-password')}.is-invalid`).count(), 1)
      a11y.add('lock screen, wrong password', await checkAccessibility(page))
      assert.equal((await invoke(page, 'get_auth_status')).body.is_authenticated, false)

      await page.fill(testid('login-password'), 'open sesame')
      await page.click(testid('login-unlock'))
      // The screen that was open before the lock comes back.
      await page.waitForSelector(testid('password-settings-view'))
      assert.equal(await page.locator(testid('login-view')).count(), 0)
      assert.equal((await invoke(page, 'get_audit_log', { filter: {} })).status, 200)
    })

    // A new run has not seen the password yet.
    await withApp(appdata, async (app) => {
      const { page } = app
      await page.waitForSelector(testid('login-view'))
      assert.equal((await invoke(page, 'get_auth_status')).body.is_authenticated, false)
      await page.fill(testid('login-password'), 'open sesame')
      await page.click(testid('login-unlock'))
      await page.waitForSelector(testid('login-view'), { state: 'detached' })

      // Switching protection off needs the password again, and a wrong one says so.
      await go(app, '/settings/password')
      await page.click(testid('password-open-disable'))
      await page.fill(testid('password-current'), 'not it')
      await page.click(testid('password-submit'))
      await page.waitForSelector(testid('password-error'))
      assert.equal((await page.textContent(testid('password-error'))).trim(), 'Validation error: Incorrect password')
      await page.fill(testid('password-current'), 'open sesame')
      await page.click(testid('password-submit'))
      await page.waitForSelector(testid('password-how'))
      assert.deepEqual((await invoke(page, 'get_auth_status')).body, {
        is_enabled: false,
        is_authenticated: true,
        hint: null,
      })
    })
  })
  reportAccessibility(t, a11y)
})

test('encryption switched on through the page stores credentials as "ENC:" and needs its password after a restart', async () => {
  const password = 'correct horse battery'
  const secret = 'smtp secret: ünïcode & "quotes"'

  await withDataFolder('velquorn-e2e-lock-', async (appdata) => {
    await withApp(appdata, async (app) => {
      const { page } = app
      await nameCompany(page)
      const file = await companyFile(appdata)
      // A credential saved while encryption was still off (no page saves one in this version).
      await sql(file, `UPDATE email_settings SET smtp_password = '${secret.replace(/'/g, "''")}' WHERE id = 1`)

      await go(app, '/settings/encryption')
      await page.waitForSelector(testid('encryption-enable-card'))
      assert.equal((await page.textContent(testid('encryption-badge'))).trim(), 'Inactive')

      // The page's own checks send nothing.
      await page.fill(testid('encryption-enable-password'), password)
      await page.fill(testid('encryption-enable-confirm'), password + 'x')
      await page.click(testid('encryption-enable-submit'))
      assert.equal((await page.textContent(testid('encryption-enable-error'))).trim(), 'Passwords do not match')
      assert.equal((await invoke(page, 'get_encryption_status')).body.enabled, false)

      await page.fill(testid('encryption-enable-confirm'), password)
      await page.click(testid('encryption-enable-submit'))
      await page.waitForSelector(testid('encryption-unlocked'))
      assert.equal((await page.textContent(testid('encryption-badge'))).trim(), 'Active')
      assert.deepEqual((await invoke(page, 'get_encryption_status')).body, {
        enabled: true,
        algorithm: 'aes-256-gcm',
        key_set: true,
      })

      const stored = await sql(file, 'SELECT smtp_password FROM email_settings WHERE id = 1')
      assert.match(stored, /^ENC:[A-Za-z0-9+/]+={0,2}$/)
      assert.ok(!stored.includes('smtp secret'))
      // Encrypted under the password typed into the page.
      const opened = await invoke(page, 'decrypt_value', { password, ciphertext: stored.slice(4) })
      assert.deepEqual(opened, { status: 200, body: secret })
    })

    await withApp(appdata, async (app) => {
      const { page } = app
      const file = await companyFile(appdata)
      await go(app, '/settings/encryption')
      await page.waitForSelector(testid('encryption-unlock-card'))
      assert.equal(await page.locator(testid('encryption-unlocked')).count(), 0)

      await page.fill(testid('encryption-unlock-password'), 'wrong horse battery')
      await page.click(testid('encryption-unlock-submit'))
      await page.waitForSelector(testid('encryption-unlock-error'))
      assert.equal((await page.textContent(testid('encryption-unlock-error'))).trim(), 'Invalid password')

      await page.fill(testid('encryption-unlock-password'), password)
      await page.click(testid('encryption-unlock-submit'))
      await page.waitForSelector(testid('encryption-unlocked'))

      // Switching encryption off puts the credential back in the clear.
      await page.fill(testid('encryption-disable-password'), password)
      await page.click(testid('encryption-disable-submit'))
      const dialog = page.locator('[role="alertdialog"]')
      await dialog.waitFor()
      await dialog.getByRole('button', { name: 'Disable Encryption' }).click()
      await page.waitForSelector(testid('encryption-enable-card'))
      assert.equal((await page.textContent(testid('encryption-badge'))).trim(), 'Inactive')
      assert.equal(await sql(file, 'SELECT smtp_password FROM email_settings WHERE id = 1'), secret)
    })
  })
})
