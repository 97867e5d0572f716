// What the screen measurements share (measure-*.mjs, run by hand, never by `node --test`): the
// company file under a data folder, a timed step printed with the machine's load at the time.
import { execFileSync } from 'node:child_process'
import { mkdtemp, readdir, rm } from 'node:fs/promises'
import { loadavg, tmpdir } from 'node:os'
import path from 'node:path'
import { binary, openApp, skipWelcome } from './harness.mjs'

/** The one company database under a data folder the server has used. */
export async function findDatabase(folder) {
  for (const entry of await readdir(folder, { withFileTypes: true, recursive: true })) {
    if (entry.isFile() && entry.name.endsWith('.db')) return path.join(entry.parentPath ?? entry.path, entry.name)
  }
  throw new Error(`no company database under ${folder}`)
}

/** `uptime`'s load averages (1, 5, 15 minutes), as the figures are read against them. */
export const loadText = () => loadavg().map((l) => l.toFixed(2)).join(', ')

/** Which program is measured and how it was built, printed above the figures. */
export function describeRun() {
  let build = 'unknown build'
  try {
    const cache = execFileSync('grep', ['-m1', '^CMAKE_BUILD_TYPE', path.join(path.dirname(binary), 'CMakeCache.txt')], { encoding: 'utf8' })
    build = cache.trim().replace(/^CMAKE_BUILD_TYPE:\w+=/, '') + ' build'
  } catch {
    // a binary outside a build folder: its build is not known here
  }
  console.log(`${binary} (${build}); load ${loadText()}`)
}

/** Runs `work`, printing its wall time, what it answers (a short note) and the load average. */
export async function timed(label, work) {
  const start = performance.now()
  const extra = await work()
  const ms = performance.now() - start
  report(label, ms, extra)
  return ms
}

/**
 * Calls a command from inside the page as the page does (fetch, then JSON.parse) and gives
 * { ms, kib, lines }: `ms` from the call until the parsed reply, the browser's own time only (a
 * large reply is not copied out to Node); `lines` counts a list reply's items, a worksheet's lines
 * or a ledger's entries over its accounts.
 */
export function callInPage(page, name, args) {
  return page.evaluate(
    async ([n, a]) => {
      const t0 = performance.now()
      const res = await fetch('/ipc/' + encodeURIComponent(n), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(a),
        credentials: 'same-origin',
      })
      const text = await res.text()
      if (res.status !== 200) throw new Error(`${n} was refused (${res.status}): ${text}`)
      const received = performance.now()
      const reply = JSON.parse(text)
      const ms = performance.now() - t0
      const lines = Array.isArray(reply)
        ? reply.length
        : (reply.lines?.length ?? reply.accounts?.reduce((sum, account) => sum + account.entries.length, 0))
      // The browser's own timing of the request: when the answer began, against when it ended.
      const timing = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/ipc/' + n)).at(-1)
      const split = timing
        ? `first byte at ${(timing.responseStart - t0).toFixed(0)} ms, last at ${(timing.responseEnd - t0).toFixed(0)} ms, parsed at ${(ms).toFixed(0)} ms`
        : `body read at ${(received - t0).toFixed(0)} ms`
      return { ms, kib: (new TextEncoder().encode(text).length / 1024).toFixed(0), lines, split }
    },
    [name, args],
  )
}

/** Prints a step timed inside the page by `callInPage`, like `timed`. */
export function report(label, ms, extra) {
  console.log(`${label}: ${ms.toFixed(0)} ms${extra ? ` (${extra})` : ''} [load ${loadText()}]`)
}

/**
 * Starts watching for `command`'s reply; resolves to the milliseconds from now until the page
 * has it, so that a step's time splits into the server's answer and the page's own work.
 */
export function replyAfter(page, command) {
  const t0 = performance.now()
  return page
    .waitForResponse((r) => r.url().endsWith(`/ipc/${command}`), { timeout: 600_000 })
    .then(() => performance.now() - t0)
}

/** Resolves once the page has drawn two frames, so what it changed is on the screen. */
export const painted = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))

/**
 * A company in `appdata` made ready for bulk rows: the server started for `prepare(page)` (what
 * must go through commands) and stopped, then the SQL `seedSql(prepared)` written straight into
 * its file. Answers what `prepare` answered; a server that did not stop cleanly fails it.
 */
export async function seedStoppedCompany(appdata, prepare, seedSql) {
  const app = await openApp({ appdata })
  let prepared
  try {
    await skipWelcome(app.page)
    prepared = await prepare(app.page)
  } finally {
    const code = await app.close()
    if (code !== 0) throw new Error(`the server stopped with ${code}: ${app.server.output().stderr}`)
  }
  execFileSync('sqlite3', [await findDatabase(appdata)], { input: seedSql(prepared) })
  return prepared
}

/**
 * One measured company: the server started on a fresh data folder for `prepare(page)` (what must
 * go through commands), stopped while `seed(databaseFile, prepared, folder)` writes the bulk rows
 * straight into the file, then started again for `measure(app, prepared)`. The folder goes at the end.
 */
export async function measureCompany(name, { prepare, seed, measure }) {
  describeRun()
  const appdata = await mkdtemp(path.join(tmpdir(), `velquorn-measure-${name}-`))
  try {
    let app = await openApp({ appdata })
    let prepared
    try {
      await skipWelcome(app.page)
      prepared = await prepare(app.page)
    } finally {
      await app.close()
    }
    await seed(await findDatabase(appdata), prepared, appdata)
    app = await openApp({ appdata })
    try {
      await skipWelcome(app.page)
      await measure(app, prepared)
      if (app.errors.length) console.log('page errors:', app.errors)
    } finally {
      await app.close()
    }
  } finally {
    await rm(appdata, { recursive: true, force: true })
  }
}
