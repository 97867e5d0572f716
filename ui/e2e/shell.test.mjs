// The page's frame as a person meets it: a deep address opened or reloaded directly, the window
// title, and every screen of the route table opening without an error on the page and without a
// critical or serious accessibility finding, the shared dialogs' open state included.
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import path from 'node:path'
import { test } from 'node:test'
import { fileURLToPath } from 'node:url'
import {
  accessibilityLog,
  checkAccessibility,
  invoke,
  invokeOk,
  navigate,
  openApp,
  reportAccessibility,
  skipWelcome,
  testid,
  watchCommands,
} from './harness.mjs'
import { seedRecords } from './walkSeed.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))

// Every path of the route table, with a sample id for its parameters. Read from the table's
// source so a new route is visited without touching this test.
async function routePaths() {
  const source = await readFile(path.join(here, '../src/router/routes.ts'), 'utf8')
  const paths = new Set()
  for (const m of source.matchAll(/\[\s*'(\/[^']*)',\s*'[^']+',/g)) paths.add(m[1])
  for (const m of source.matchAll(/family\(\s*'(\/[^']+)'/g)) {
    for (const suffix of ['', '/new', '/1', '/1/edit']) paths.add(m[1] + suffix)
  }
  for (const m of source.matchAll(/path:\s*'(\/[^']*)'/g)) paths.add(m[1])
  return [...paths].map((p) => p.replace(/:[A-Za-z]+\??/g, '1'))
}

// A refused command is caught by its answer (failedCommands), not by the line the browser logs
// about the failed request; every other console error says something about the page.
const pageConsoleErrors = (errors) => errors.filter((e) => !e.startsWith('Failed to load resource'))

test('a deep address loads directly and after a reload, with its window title', async () => {
  const app = await openApp()
  try {
    const { page, server } = app
    await page.waitForSelector('.app-header')
    await invoke(page, 'update_company_settings', {
      settings: { ...(await invoke(page, 'get_company_settings')).body, company_name: 'Harbor Books' },
    })
    await page.goto(`${server.origin}/invoices/new`)
    await page.waitForSelector('[data-testid="header-title"]')
    assert.equal(await page.title(), 'New Invoice - Velquorn')
    assert.equal(await page.textContent('[data-testid="header-title"]'), 'New Invoice')
    await page.reload()
    await page.waitForSelector('[data-testid="header-title"]')
    assert.equal(await page.title(), 'New Invoice - Velquorn')
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

test('every screen of the route table opens without a page error or a serious accessibility finding', async (t) => {
  const app = await openApp()
  try {
    const { page, server } = app
    // Screens are checked as a person sees them, not under the first-run set-up.
    await skipWelcome(page)
    await seedRecords(page)
    const paths = await routePaths()
    assert.ok(paths.length > 50, `only ${paths.length} routes found`)
    const log = accessibilityLog()
    const commands = watchCommands(page)
    // One page load for the whole walk: a mark on the window shows no route reloaded the page.
    await page.evaluate(() => (window.routeWalkMark = true))
    for (const p of paths) {
      await navigate(page, p)
      await commands.settled()
      assert.deepEqual(app.errors, [], `page error on ${p}`)
      assert.deepEqual(pageConsoleErrors(app.consoleErrors), [], `console error on ${p}`)
      assert.deepEqual(commands.failed, [], `failed command on ${p}`)
      log.add(p, await checkAccessibility(page))
    }
    assert.equal(await page.evaluate(() => window.routeWalkMark), true, 'a route reloaded the page')
    reportAccessibility(t, log)
    await page.goto(`${server.origin}/`)
    await page.waitForSelector('.app-main')
    if (process.env.VELQUORN_SCREENSHOT) await page.screenshot({ path: process.env.VELQUORN_SCREENSHOT })
  } finally {
    assert.equal(await app.close(), 0)
  }
})

// Each open dialog is checked on its own: the screen underneath is the walk's to check.
test('the shared dialogs, open, have no serious accessibility finding', async (t) => {
  const app = await openApp()
  try {
    const { page } = app
    const log = accessibilityLog()

    await page.waitForSelector(testid('welcome-setup'))
    log.add('first-run set-up', await checkAccessibility(page, testid('welcome-setup')))
    await page.click(testid('welcome-skip'))
    await page.waitForSelector(testid('welcome-setup'), { state: 'detached' })

    // The dialog frame, as a screen's own dialog uses it.
    await navigate(page, '/ledger/accounts')
    await page.click(testid('coa-add'))
    await page.waitForSelector(testid('account-dialog'))
    log.add('dialog frame', await checkAccessibility(page, testid('account-dialog')))
    await page.keyboard.press('Escape')
    await page.waitForSelector(testid('account-dialog'), { state: 'detached' })

    await page.keyboard.press('Control+k')
    await page.waitForSelector(testid('command-palette-row'))
    log.add('command palette', await checkAccessibility(page, testid('command-palette')))
    await page.fill(testid('command-palette-input'), 'zzzz')
    await page.waitForSelector(testid('command-palette-empty'))
    log.add('command palette, no match', await checkAccessibility(page, testid('command-palette')))
    await page.keyboard.press('Escape')
    await page.waitForSelector(testid('command-palette'), { state: 'detached' })

    // The question every screen asks through the shared dialogs, over a record's page.
    const created = await invokeOk(page, 'create_customer', { customer: { company_name: 'Check Point Ltd', is_active: true } })
    const id = typeof created === 'object' ? created.id : created
    await navigate(page, `/customers/${id}`)
    await page.click(testid('customer-delete'))
    await page.waitForSelector(testid('app-dialogs'))
    log.add('question dialog', await checkAccessibility(page, testid('app-dialogs')))
    await page.keyboard.press('Escape')
    await page.waitForSelector(testid('app-dialogs'), { state: 'detached' })

    // The date box of every form, with its calendar open.
    await navigate(page, '/ledger/journal-entries/new')
    await page.click('#je-date')
    await page.waitForSelector('.date-input__popup')
    log.add('date box, calendar open', await checkAccessibility(page, '.date-input'))
    await page.keyboard.press('Escape')

    await page.click(testid('notifications-button'))
    await page.waitForSelector(testid('notifications-panel'))
    log.add('notifications panel', await checkAccessibility(page, testid('notifications-panel')))
    await page.keyboard.press('Escape')

    // The sign-in dialog belongs to a machine paired with a host; a pairing is put in the page's
    // store, as loading the profile would, so the company menu offers to reconnect.
    await page.evaluate(() => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia
      pinia._s.get('remote').profile = { address: '127.0.0.1:9', last_login: 'ana' }
    })
    await page.click(testid('company-card'))
    await page.waitForSelector(testid('company-menu-reconnect'))
    log.add('company menu', await checkAccessibility(page, testid('company-menu')))
    await page.click(testid('company-menu-reconnect'))
    await page.waitForSelector(testid('remote-sign-in-dialog'))
    log.add('sign-in dialog', await checkAccessibility(page, testid('remote-sign-in-dialog')))

    reportAccessibility(t, log)
    assert.deepEqual(app.errors, [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})

// Guards the checks above against passing because nothing was checked: the checker runs under
// the page's own policy, and a fault put on the page is reported as one that fails.
test('the accessibility checker runs under the page policy and reports a serious finding', async () => {
  const app = await openApp()
  try {
    const { page } = app
    await skipWelcome(page)
    const policy = await page.evaluate(async () => (await fetch(location.href)).headers.get('content-security-policy'))
    assert.match(policy ?? '', /script-src 'self'/)

    // A short screen, so the planted words are drawn where the checker can read their colours.
    await navigate(page, '/invoices')
    await page.waitForSelector(testid('invoice-list'))
    assert.deepEqual(await checkAccessibility(page, '.app-main'), [])
    await page.evaluate(() => {
      const p = document.createElement('p')
      p.textContent = 'Pale words on white'
      p.style.color = '#d0d0d0'
      p.style.background = '#ffffff'
      const box = document.createElement('input')
      box.setAttribute('aria-expanded', 'false')
      box.setAttribute('aria-label', 'A box that claims to expand')
      document.querySelector('.app-main').append(p, box)
    })
    const log = accessibilityLog()
    log.add('planted faults', await checkAccessibility(page))
    assert.deepEqual(
      log.findings.map((f) => `${f.rule} ${f.impact}`).sort(),
      ['aria-allowed-attr critical', 'color-contrast serious'],
    )
    assert.match(log.blocking(), /planted faults: aria-allowed-attr \(critical\)[\s\S]*planted faults: color-contrast \(serious\)/)
    assert.deepEqual(pageConsoleErrors(app.consoleErrors), [])
  } finally {
    assert.equal(await app.close(), 0)
  }
})
