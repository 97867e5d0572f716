// The page's frame against a real `velquorn --serve`: the first-run set-up of a new company, the
// command palette, and the check for a newer version.
import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { invoke, navigate, openApp, skipWelcome, testid } from './harness.mjs'

async function withApp(options, body) {
  const app = await openApp(options)
  let exitCode
  try {
    await app.page.waitForSelector('.app-sidebar')
    await body(app)
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
}

const companyName = (page) => page.textContent(testid('company-name')).then((t) => t.trim())

test('a new company is set up on its first run, and the frame takes its name', async () => {
  const appdata = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-frame-'))
  try {
    await withApp({ appdata }, async ({ page }) => {
      await page.waitForSelector(testid('welcome-setup'))
      assert.equal(await companyName(page), 'My Company')
      const before = (await invoke(page, 'get_company_settings')).body

      // Nothing to save until there is a name.
      assert.equal(await page.isDisabled(testid('welcome-submit')), true)
      await page.fill(testid('welcome-company-name'), '  Northwind Traders  ')
      await page.fill(testid('welcome-city'), 'Tacoma')
      await page.selectOption(testid('welcome-state'), 'WA')
      await page.selectOption(testid('welcome-entity-type'), 'llc')
      await page.click(testid('welcome-basis-cash'))
      await page.click(testid('welcome-submit'))

      await page.waitForSelector(testid('welcome-setup'), { state: 'detached' })
      await page.waitForFunction(
        (sel) => document.querySelector(sel)?.textContent.trim() === 'Northwind Traders',
        testid('company-name'),
      )
      assert.equal(await page.textContent('.company-initials'), 'NT')
      // Set up, the company opens on its dashboard.
      await page.waitForSelector(testid('dashboard'))
      assert.equal(new URL(page.url()).pathname, '/')

      const after = (await invoke(page, 'get_company_settings')).body
      assert.equal(after.company_name, 'Northwind Traders')
      assert.equal(after.city, 'Tacoma')
      assert.equal(after.state, 'WA')
      assert.equal(after.entity_type, 'llc')
      assert.equal(after.default_reporting_basis, 'cash')
      // What the form left empty kept its stored value.
      assert.equal(after.address_line1, before.address_line1)
      assert.equal(after.tax_id, before.tax_id)
    })

    // The next start opens the frame straight away, under the new name.
    await withApp({ appdata }, async ({ page }) => {
      await page.waitForFunction(
        (sel) => document.querySelector(sel)?.textContent.trim() === 'Northwind Traders',
        testid('company-name'),
      )
      assert.equal(await page.$(testid('welcome-setup')), null)
    })
  } finally {
    await rm(appdata, { recursive: true, force: true })
  }
})

test('the command palette finds a screen by keyboard and opens it', async () => {
  await withApp({}, async ({ page }) => {
    // The set-up of the new company is skipped; it would come back at the next start.
    await skipWelcome(page)

    await page.keyboard.press('Control+k')
    await page.waitForSelector(testid('command-palette'))
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('placeholder')), 'Search…')

    await page.keyboard.type('inv')
    const rows = () => page.$$eval(testid('command-palette-row'), (r) => r.map((e) => e.querySelector('.palette-row-name').textContent))
    assert.deepEqual(await rows(), ['Invoices', 'Inventory', 'Inventory Valuation'])
    assert.equal((await page.textContent(testid('command-palette-count'))).trim(), '3 results')

    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('ArrowDown')
    // Wrapped round to the first row, then one down.
    await page.keyboard.press('ArrowDown')
    assert.equal((await page.textContent('.palette-row.is-highlighted .palette-row-name')).trim(), 'Inventory')
    await page.keyboard.press('Enter')

    await page.waitForSelector(testid('command-palette'), { state: 'detached' })
    await page.waitForURL((url) => url.pathname === '/inventory')
    assert.equal((await page.textContent(testid('header-title'))).trim(), 'Inventory')
    assert.equal((await page.textContent('.app-sidebar [aria-current="page"]')).trim(), 'Inventory')
    assert.equal(await page.title(), 'Inventory - Velquorn')

    // The sidebar's search button opens it too; Escape closes it.
    await page.click(testid('sidebar-search'))
    await page.waitForSelector(testid('command-palette'))
    await page.keyboard.press('Escape')
    await page.waitForSelector(testid('command-palette'), { state: 'detached' })
  })
})

// The browser tests ask for less motion (e2e/harness.mjs), as a person may in the system's settings:
// the page then fades nothing, and without that setting its hover and focus colours still fade.
test('the page moves nothing when less motion is asked for, and fades its controls otherwise', async () => {
  await withApp({}, async ({ page }) => {
    await skipWelcome(page)
    const motion = () =>
      page.evaluate(() => {
        const [bell, button] = [document.querySelector('.bell'), document.querySelector('.btn')]
        return [bell, button].map((e) => (e ? getComputedStyle(e).transitionDuration : 'missing'))
      })
    assert.equal(await page.evaluate(() => matchMedia('(prefers-reduced-motion: reduce)').matches), true)
    assert.deepEqual(await motion(), ['0s', '0s'])
    await page.emulateMedia({ reducedMotion: 'no-preference' })
    assert.deepEqual(await motion(), ['0.12s, 0.12s', '0.12s, 0.12s, 0.12s, 0.12s'])
  })
})

// The check for a newer version that the page makes as it loads, and the About view's, are
// answered by the manifest the harness serves on loopback (never the maker's server): the page
// loads without a refused command or a console error, and the check finds this version the latest.
test('the update check asks the loopback manifest, at load and from the About view', async () => {
  await withApp({}, async ({ page, consoleErrors }) => {
    await skipWelcome(page)
    const answer = await invoke(page, 'check_for_update')
    assert.equal(answer.status, 200, JSON.stringify(answer.body))
    assert.equal(answer.body.update_available, false)
    assert.equal(answer.body.latest_version, answer.body.current_version)

    await navigate(page, '/settings/about')
    await page.click(testid('about-check'))
    await page.waitForSelector(testid('about-result'))
    assert.equal((await page.textContent(testid('about-result'))).trim(), "You're on the latest version.")
    assert.deepEqual(consoleErrors, [])
  })
})
