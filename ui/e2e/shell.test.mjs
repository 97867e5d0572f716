// The page's frame as a person meets it: a deep address opened or reloaded directly, the window
// title, and every screen of the route table opening without an error on the page.
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import path from 'node:path'
import { test } from 'node:test'
import { fileURLToPath } from 'node:url'
import { invoke, navigate, openApp } from './harness.mjs'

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

// A command of a subsystem not built yet answers "Command … not found" with a 400: the browser
// reports that response on its console by itself, and screens log the failed load. Neither says
// anything about the page; every other console error does.
const pageConsoleErrors = (errors) =>
  errors.filter((e) => !e.startsWith('Failed to load resource') && !/Command \w+ not found/.test(e))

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

test('every screen of the route table opens without a page error', async () => {
  const app = await openApp()
  try {
    const { page, server } = app
    await page.waitForSelector('.app-header')
    const paths = await routePaths()
    assert.ok(paths.length > 50, `only ${paths.length} routes found`)
    // One page load for the whole walk: a mark on the window shows no route reloaded the page.
    await page.evaluate(() => (window.routeWalkMark = true))
    for (const p of paths) {
      await navigate(page, p)
      assert.deepEqual(app.errors, [], `page error on ${p}`)
      assert.deepEqual(pageConsoleErrors(app.consoleErrors), [], `console error on ${p}`)
    }
    assert.equal(await page.evaluate(() => window.routeWalkMark), true, 'a route reloaded the page')
    await page.goto(`${server.origin}/`)
    await page.waitForSelector('.app-main')
    if (process.env.VELQUORN_SCREENSHOT) await page.screenshot({ path: process.env.VELQUORN_SCREENSHOT })
  } finally {
    assert.equal(await app.close(), 0)
  }
})
