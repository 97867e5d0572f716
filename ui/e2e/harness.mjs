// Browser-test harness: starts `velquorn --serve --port 0` on a private, temporary data folder,
// reads the address from its one start line, and opens the page in headless Chromium (Debian's
// chromium-headless-shell driven by playwright-core) in a fresh browser context.
//
//   const app = await openApp()
//   try { ... app.page ... await invoke(app.page, 'get_audit_log', { filter: {} }) ... }
//   finally { await app.close() }
//
// VELQUORN_BINARY names the program (default: the test build, ../build-test/velquorn);
// CHROMIUM names the browser (default /usr/bin/chromium-headless-shell; /usr/bin/chromium, the
// full browser in its headless mode, runs the same tests at about a third more processor time).
// VELQUORN_PAGE_DIST names a bundled page to load instead of the program's own (below).
// `make e2e` runs the files through e2e/run.mjs, which shares one browser among them.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { createHash } from 'node:crypto'
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { cp, mkdtemp, readdir, readFile, rename, rm, stat } from 'node:fs/promises'
import { createServer } from 'node:http'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { after } from 'node:test'
import { fileURLToPath } from 'node:url'
import { inflateRawSync } from 'node:zlib'
import { chromium } from 'playwright-core'
import { isCommand, keepOpenPagesState, watchPage } from './pageState.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))

// What outlives one test program, the first-start folders below, is kept in the temporary folder
// the run started with, named here for the programs the run starts.
const SHARED_TMPDIR_ENV = 'VELQUORN_E2E_SHARED_TMPDIR'
const sharedTmp = (process.env[SHARED_TMPDIR_ENV] ??= tmpdir())

/**
 * Everything temporary that this program and what it starts make (data folders, the browser's
 * downloads, the fakes' files) goes in a folder of this program's own, the TMPDIR of the rest of
 * its run, which a watcher removes once the program has ended, however it ended: a runner or test
 * program killed outright left its servers' data folders behind. The watcher learns of the end by
 * its standard input closing, the one thing that happens to every ending; it runs in a session of
 * its own, so that a signal to the program's group does not end it first, and it tries again for
 * a few seconds while the servers, told by their parent-death signal, still write as they stop.
 */
function removedWhenThisProgramEnds() {
  const folder = mkdtempSync(path.join(tmpdir(), 'velquorn-e2e-program-'))
  const watcher = spawn(
    '/bin/sh',
    ['-c', 'cat >/dev/null; for i in 1 2 3 4 5 6 7 8 9 10; do rm -rf "$0" 2>/dev/null; [ -e "$0" ] || exit 0; sleep 0.5; done', folder],
    { detached: true, stdio: ['pipe', 'ignore', 'ignore'] },
  )
  watcher.unref()
  watcher.stdin.on('error', () => {})
  return folder
}
process.env.TMPDIR = removedWhenThisProgramEnds()

export const binary = process.env.VELQUORN_BINARY ?? path.resolve(here, '../../build-test/velquorn')
// The headless shell is the same engine without the full browser's window and profile machinery:
// the browser tests took 213 s instead of 286 s with it on 2 cores.
export const browserPath = process.env.CHROMIUM ?? '/usr/bin/chromium-headless-shell'

// The programs a test starts end with the process that started them, however it ends: a runner
// killed outright left its servers serving. Linux's parent-death signal does that, and util-linux's
// setpriv sets it and then becomes the program (by exec), so the child keeps its pid, its output
// and its exit status. Where setpriv is missing the programs are started as they are.
const SETPRIV = '/usr/bin/setpriv'
const tiesChildren = existsSync(SETPRIV)

/**
 * `spawn`, with the child sent SIGTERM when this process ends. (The signal follows the child
 * through exec, so a server that restarts itself in place keeps it.)
 */
export function spawnTied(command, args, options) {
  return tiesChildren ? spawn(SETPRIV, ['--pdeathsig', 'TERM', '--', command, ...args], options) : spawn(command, args, options)
}

const START_LINE = /^Velquorn is serving at (http:\/\/127\.0\.0\.1:(\d+))\/\?token=([0-9a-f]{64})$/
// Start-up migrates a new company database; a sanitizer build needs a while for that.
const START_TIMEOUT_MS = 120_000
const STOP_TIMEOUT_MS = 30_000

/**
 * Starts the server. Gives { url, origin, port, token, pid, appdata, output(), exitCode(), stop() };
 * `url` is the printed address with the token, `exitCode()` is null while the server runs, and
 * `stop()` ends the server with SIGTERM and resolves to its exit code (then removes the data folder
 * unless one was passed in). `cwd` is the server's working folder (its forms/ folder holds official
 * form templates); by default the test's own.
 */
export async function startServer({ appdata, env = {}, cwd } = {}) {
  const ownFolder = !appdata
  const folder = appdata ?? (await newDataFolder())
  const manifest = await updateManifestUrl()
  const child = spawnTied(binary, ['--serve', '--port', '0'], {
    cwd,
    env: { ...process.env, [UPDATE_MANIFEST_ENV]: manifest, ...env, APPDATA: folder },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let stdout = ''
  let stderr = ''
  child.stderr.setEncoding('utf8').on('data', (d) => (stderr += d))
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve(code ?? 128 + (signal ? 15 : 0))),
  )

  const started = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      // What each of its threads was doing says whether it was working or waiting, and on what.
      const state = threadStates(child.pid)
      child.kill('SIGKILL')
      reject(new Error(`velquorn printed no start line within ${START_TIMEOUT_MS} ms\n${state}\n${stderr}`))
    }, START_TIMEOUT_MS)
    child.stdout.setEncoding('utf8').on('data', (d) => {
      stdout += d
      const newline = stdout.indexOf('\n')
      if (newline < 0) return
      clearTimeout(timer)
      const line = stdout.slice(0, newline)
      const m = START_LINE.exec(line)
      if (m) resolve({ url: line.slice('Velquorn is serving at '.length), origin: m[1], port: Number(m[2]), token: m[3] })
      else reject(new Error(`unexpected start line: ${JSON.stringify(line)}\n${stderr}`))
    })
    child.on('error', (e) => {
      clearTimeout(timer)
      reject(new Error(`cannot start ${binary}: ${e.message}`))
    })
    exited.then((code) => {
      clearTimeout(timer)
      reject(new Error(`velquorn exited with ${code} before serving\n${stderr}`))
    })
  })

  let stopping
  let exitCode = null
  exited.then((code) => (exitCode = code))
  return {
    ...started,
    pid: child.pid,
    appdata: folder,
    output: () => ({ stdout, stderr }),
    exitCode: () => exitCode,
    stop() {
      stopping ??= (async () => {
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM')
        const timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS)
        const code = await exited
        clearTimeout(timer)
        if (ownFolder) await rm(folder, { recursive: true, force: true })
        return code
      })()
      return stopping
    },
  }
}

// The page checks for a newer version as it loads; the program asks the address this names instead
// of the maker's server, so that a test run asks nothing of the network.
export const UPDATE_MANIFEST_ENV = 'VELQUORN_TEST_UPDATE_MANIFEST_URL'
// The version the fake manifest offers: the page's own (the program and its page are released
// together), so that no test meets the update banner unless it serves a manifest of its own.
const pageVersion = JSON.parse(readFileSync(path.resolve(here, '../package.json'), 'utf8')).version

let manifestServer
/** The address of a loopback manifest server, one for this test program, started on first use. */
function updateManifestUrl() {
  manifestServer ??= new Promise((resolve, reject) => {
    const body = JSON.stringify({ version: pageVersion })
    const server = createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body), Connection: 'close' })
      response.end(body)
    })
    server.on('error', reject)
    server.listen(0, '127.0.0.1', () => {
      // It serves as long as the program has tests to run, and keeps none from ending.
      server.unref()
      resolve(`http://127.0.0.1:${server.address().port}/velquorn/latest.json`)
    })
  })
  return manifestServer
}

/**
 * The threads of a running process as /proc shows them: for each, its name, its state (R running,
 * S or D waiting), the kernel function it waits in and its processor time so far.
 */
export function threadStates(pid) {
  const read = (file) => {
    try {
      return readFileSync(file, 'utf8').trim()
    } catch {
      return '?'
    }
  }
  let tasks
  try {
    tasks = readdirSync(`/proc/${pid}/task`)
  } catch {
    return `process ${pid} is gone`
  }
  return tasks
    .map((task) => {
      const stat = read(`/proc/${pid}/task/${task}/stat`)
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))
      const cpuMs = ((Number(f[11]) + Number(f[12])) * 1000) / 100
      return `thread ${task} ${name}: state ${f[0]}, waits in ${read(`/proc/${pid}/task/${task}/wchan`)}, processor ${cpuMs} ms`
    })
    .join('\n')
}

/**
 * A new data folder holding the company that a first start of the program makes, as that start
 * left it. Making it migrates a new database, several seconds in the sanitizer build, so it is made
 * once for each program file (in a folder of the temporary directory named after the file's path,
 * size and time) and copied from there; test programs running side by side share it. A test of
 * the first start itself passes an empty folder of its own to `startServer` instead.
 */
export async function newDataFolder(prefix = 'velquorn-e2e-data-') {
  firstStart ??= firstStartFolder()
  const template = await firstStart
  const folder = await mkdtemp(path.join(tmpdir(), prefix))
  await cp(template, folder, { recursive: true })
  return folder
}

let firstStart

async function firstStartFolder() {
  const program = await stat(binary)
  const key = createHash('sha256')
    .update(`${path.resolve(binary)}\0${program.size}\0${program.mtimeMs}`)
    .digest('hex')
    .slice(0, 16)
  const target = path.join(sharedTmp, `velquorn-e2e-first-start-${key}`)
  // The folder appears whole, by a rename, so a folder that exists is complete.
  if (existsSync(target)) return target
  await removeStaleFirstStarts()
  // Made in this program's own folder, so that a program killed while making it leaves nothing.
  const making = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-first-start-making-'))
  try {
    const server = await startServer({ appdata: making })
    const code = await server.stop()
    if (code !== 0) throw new Error(`the first start of ${binary} ended with ${code}\n${server.output().stderr}`)
    await rename(making, target)
  } catch (e) {
    await rm(making, { recursive: true, force: true })
    // Another test program made it at the same time.
    if (!existsSync(target)) throw e
  }
  return target
}

/** First-start folders of programs built more than a day ago. */
async function removeStaleFirstStarts() {
  const dayAgo = Date.now() - 24 * 3600 * 1000
  for (const name of await readdir(sharedTmp)) {
    if (!name.startsWith('velquorn-e2e-first-start-')) continue
    const folder = path.join(sharedTmp, name)
    try {
      if ((await stat(folder)).mtimeMs < dayAgo) await rm(folder, { recursive: true, force: true })
    } catch {
      // removed by another test program meanwhile
    }
  }
}

// The browser's own switches: no background traffic, no first-run pages, no GPU.
export const browserArgs = [
  '--no-sandbox',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-gpu',
]

// Set by e2e/run.mjs: the address of a browser that every test program of the run shares.
export const SHARED_BROWSER_ENV = 'VELQUORN_E2E_BROWSER'

// How often a page's waitForFunction checks its condition. Playwright checks on every animation
// frame unless told otherwise, and a frame asked for is a frame drawn: the browser drew sixty
// frames a second for as long as a test waited on the sanitizer build, ten times the processor
// time of checking every 50 ms, which is still quicker than anything a test waits for.
const WAIT_POLL_MS = 50

/** Gives every page of this program WAIT_POLL_MS as its waitForFunction's default polling. */
function pollWaitsByTime(page) {
  const proto = Object.getPrototypeOf(page)
  if (proto.waitForFunction.pollsByTime) return
  const byFrame = proto.waitForFunction
  const byTime = function (fn, arg, options) {
    return byFrame.call(this, fn, arg, { polling: WAIT_POLL_MS, ...options })
  }
  byTime.pollsByTime = true
  proto.waitForFunction = byTime
}

// How often Playwright looks again for an element a test waits for or acts on, once the first
// looks (after 0, 20, 50, 100 and 100 ms) have not found it: by itself it then looks every 500 ms,
// so a screen the sanitizer build draws in 300 ms was seen 200-500 ms late, several times a test.
// A look is one evaluation in the page, far cheaper than the waiting it saves.
const SELECTOR_POLL_MS = 100

/**
 * Makes the Playwright of this process look again for a waited-for element every
 * SELECTOR_POLL_MS at most. The looking is done where the browser is driven from: the runner's
 * process for the shared browser (e2e/run.mjs), or the test program's for a browser of its own.
 * Playwright keeps the schedule in a method of its frames, reached through the first page made;
 * a Playwright without that method is left as it is.
 */
export function pollSelectorsOften() {
  const { server } = createRequire(import.meta.url)('playwright-core/lib/coreBundle')
  const pageProto = server?.Page?.prototype
  if (!pageProto || typeof pageProto._markInitialized !== 'function' || pageProto._markInitialized.pollsOften) return
  const markInitialized = pageProto._markInitialized
  const marked = function (...args) {
    const frame = this.mainFrame?.()
    const frameProto = frame && Object.getPrototypeOf(frame)
    if (frameProto && typeof frameProto.retryWithProgressAndTimeouts === 'function' && !frameProto.retryWithProgressAndBackoff?.pollsOften) {
      const often = function (progress, action) {
        // The same first looks, then every SELECTOR_POLL_MS instead of every 500 ms.
        return this.retryWithProgressAndTimeouts(progress, [20, 50, SELECTOR_POLL_MS], action)
      }
      often.pollsOften = true
      frameProto.retryWithProgressAndBackoff = often
    }
    return markInitialized.apply(this, args)
  }
  marked.pollsOften = true
  pageProto._markInitialized = marked
}

// What every test's browser context says of the person's system. Asking for less motion turns
// the page's hover and focus transitions off (src/styles/base.css): the pointer reaching a button
// otherwise made the renderer draw about ten frames of a fading colour instead of one, some 37 ms
// of its processor time instead of 12, for every click and every field a test fills. No test
// looks at a transition; frame.test.mjs checks that the page honours the setting.
const CONTEXT_OPTIONS = { reducedMotion: 'reduce' }

/**
 * A fresh browser context: a new context in the run's shared browser (e2e/run.mjs), or, for a
 * test file run on its own, a browser of its own with a fresh profile. Gives { context, close() }.
 */
export async function launchBrowser() {
  const shared = process.env[SHARED_BROWSER_ENV]
  if (shared) {
    const browser = await chromium.connect(shared)
    try {
      const context = await browser.newContext(CONTEXT_OPTIONS)
      return {
        context,
        // Closing a connected browser drops this program's contexts and the connection, not the
        // browser.
        close: () => browser.close(),
      }
    } catch (e) {
      await browser.close()
      throw e
    }
  }
  pollSelectorsOften()
  const profile = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-profile-'))
  const context = await chromium.launchPersistentContext(profile, {
    ...CONTEXT_OPTIONS,
    executablePath: browserPath,
    headless: true,
    args: browserArgs,
  })
  return {
    context,
    async close() {
      await context.close()
      await rm(profile, { recursive: true, force: true })
    },
  }
}

/**
 * One server for the tests of a file that can share a company: each test still gets a browser
 * context of its own, but the company is the one the file's earlier tests left, so only tests that
 * touch records of their own and look for nothing beyond them share it. A server start costs the
 * sanitizer build about a second of processor time. Started by the first test that opens it
 * (`openApp({ server: shared })`), it stops after the file's last test, and a stop with another
 * exit code than 0 (a leak report among them) fails the file. `options` are startServer's.
 */
export function sharedServer(options = {}) {
  let started
  after(async () => {
    const server = await started?.catch(() => null)
    if (!server) return
    const code = await server.stop()
    assert.equal(code, 0, `the file's shared server stopped with ${code}\n${server.output().stderr}`)
  })
  return () => (started ??= startServer(options))
}

/**
 * The server and a browser showing the page, signed in with the token. Gives
 * { server, context, page, errors, consoleErrors, close() }: `errors` collects uncaught page
 * errors, `consoleErrors` the console's error messages (policy violations among them); `close()`
 * closes the browser, stops the server and resolves to the server's exit code. With
 * `server: shared` (sharedServer) the page opens on the file's shared server instead, and
 * `close()` leaves it running: it resolves to 0 while the server still runs, else to its exit code.
 * A wait on the page that runs out keeps the page's state first (e2e/pageState.mjs).
 */
export async function openApp(options = {}) {
  const shared = options.server
  // The server starts while the browser context and its page are made: neither needs the other.
  const [started, opened] = await Promise.allSettled([
    shared ? shared() : startServer(options),
    (async () => {
      const browser = await launchBrowser()
      try {
        return { browser, page: browser.context.pages()[0] ?? (await browser.context.newPage()) }
      } catch (e) {
        await browser.close()
        throw e
      }
    })(),
  ])
  if (started.status === 'rejected' || opened.status === 'rejected') {
    if (opened.status === 'fulfilled') await opened.value.browser.close()
    if (started.status === 'fulfilled' && !shared) await started.value.stop()
    throw started.status === 'rejected' ? started.reason : opened.reason
  }
  const server = started.value
  const { browser, page } = opened.value
  const stopServer = () => (shared ? server.exitCode() ?? 0 : server.stop())
  let unwatch = () => {}
  try {
    const pageFolder = process.env[PAGE_FOLDER_ENV]
    if (pageFolder) await servePageFrom(browser.context, server, pageFolder)
    pollWaitsByTime(page)
    const errors = []
    const consoleErrors = []
    page.on('pageerror', (e) => errors.push(e.message))
    page.on('console', (m) => {
      if (m.type() === 'error') consoleErrors.push(m.text())
    })
    unwatch = await watchPage(page, () => ({ consoleErrors, errors, serverError: server.output().stderr }))
    // The browser does not show a redirect's target to the page's routes: the page from the
    // folder starts from the start page, with the cookie that the token visit would have set.
    await page.goto(pageFolder ? `${server.origin}/` : server.url)
    return {
      server,
      context: browser.context,
      page,
      errors,
      consoleErrors,
      async close() {
        unwatch()
        await browser.close()
        return stopServer()
      },
    }
  } catch (e) {
    unwatch()
    await browser.close()
    await stopServer()
    throw e
  }
}

// Names a bundle of the page (ui/dist, as `npm run bundle` writes it) for the browser to load in
// place of the one built into the program: a change to the page is tried against a program built
// before it, without building the program again. Commands and downloads still go to the program.
export const PAGE_FOLDER_ENV = 'VELQUORN_PAGE_DIST'

const PAGE_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
}

/**
 * Answers the browser's requests for the page's own files from `folder`, found as the
 * program finds its built-in ones (the path, the path with .html, the folder's index.html, else the
 * start page). The start page keeps the program's own security policy, asked of the program.
 */
async function servePageFrom(context, server, folder) {
  const origin = server.origin
  await context.addCookies([
    { name: `velquorn-${server.port}`, value: server.token, url: `${origin}/`, httpOnly: true, sameSite: 'Strict' },
  ])
  const isFile = async (p) => (await stat(p).catch(() => null))?.isFile() ?? false
  const fileFor = async (pathname) => {
    const p = decodeURIComponent(pathname).replace(/^\/+/, '') || 'index.html'
    const dir = p.replace(/\/+$/, '')
    for (const candidate of [p, `${p}.html`, `${dir}/index.html`, 'index.html']) {
      const full = path.resolve(folder, candidate)
      if (full.startsWith(path.resolve(folder) + path.sep) && (await isFile(full))) return full
    }
    throw new Error(`${folder} holds no index.html`)
  }
  await context.route(
    (url) => url.origin === origin,
    async (route) => {
      const request = route.request()
      const url = new URL(request.url())
      // Commands, uploads, downloads and a token visit are the program's.
      if (request.method() !== 'GET' || url.searchParams.has('token') || /^\/(ipc|download)\//.test(url.pathname))
        return route.fallback()
      const file = await fileFor(url.pathname)
      const type = PAGE_TYPES[path.extname(file)] ?? 'application/octet-stream'
      const headers = { 'content-type': type, 'cache-control': 'no-store' }
      if (type.startsWith('text/html')) {
        const policy = (await route.fetch()).headers()['content-security-policy']
        if (policy) headers['content-security-policy'] = policy
      }
      await route.fulfill({ status: 200, headers, body: await readFile(file) })
    },
  )
}

/**
 * Calls a command through the page's own origin, as the page does: POST /ipc/<name>.
 * Resolves to { status, body } with the body parsed as JSON.
 */
export function invoke(page, name, args = {}) {
  return page.evaluate(
    async ([n, a]) => {
      const res = await fetch('/ipc/' + encodeURIComponent(n), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(a),
        credentials: 'same-origin',
      })
      const text = await res.text()
      return { status: res.status, body: text === '' ? null : JSON.parse(text) }
    },
    [name, args],
  )
}

/**
 * Books that several tests of a file start from, made once: `make(folder)` seeds a new company's
 * data folder (through a server it starts and stops) and resolves to what the tests need to know
 * of it. The first test that asks makes it, whichever that is; every test gets a copy of its own,
 * so none sees another's changes. Gives () => Promise<{ appdata, made }>; the test removes its
 * `appdata`, and the made folder goes after the file.
 */
export function seededFolder(prefix, make) {
  let seeded
  after(async () => {
    const done = await seeded?.catch(() => null)
    if (done) await rm(done.folder, { recursive: true, force: true })
  })
  return async () => {
    seeded ??= (async () => {
      const folder = await newDataFolder(prefix)
      try {
        return { folder, made: await make(folder) }
      } catch (e) {
        await rm(folder, { recursive: true, force: true })
        throw e
      }
    })()
    const { folder, made } = await seeded
    const appdata = await mkdtemp(path.join(tmpdir(), prefix))
    await cp(folder, appdata, { recursive: true })
    return { appdata, made }
  }
}

/**
 * Runs `body(folder)` with a data folder that outlives one server, so that a second run opens the
 * same company; the folder goes afterwards either way.
 */
export async function withDataFolder(prefix, body) {
  const folder = await newDataFolder(prefix)
  try {
    await body(folder)
  } finally {
    await rm(folder, { recursive: true, force: true })
  }
}

/** Runs `body(app)` against a server on `appdata`: no page error, and the server exits with 0. */
export async function withApp(appdata, body) {
  const app = await openApp({ appdata })
  let exitCode
  try {
    await app.page.waitForFunction(() => document.querySelector('#app')?.children.length > 0)
    await body(app)
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
}

/** The selector of an element by its data-testid. */
export const testid = (id) => `[data-testid="${id}"]`

/** Waits for the frame and dismisses the first-run set-up, leaving the page at the dashboard. */
export async function skipWelcome(page) {
  await page.waitForSelector('.app-sidebar')
  await page.click(testid('welcome-skip'))
  await page.waitForSelector(testid('welcome-setup'), { state: 'detached' })
}

/**
 * Opens a screen through the side menu, unfolding its group first when it is folded, leaving a
 * form with unsaved typing when it asks.
 */
export async function goTo(page, group, href) {
  const row = page.locator(`.app-sidebar [data-group="${group}"] .group-row`)
  if ((await row.getAttribute('aria-expanded')) !== 'true') await row.click()
  await page.click(`.app-sidebar a[href="${href}"]`)
  // A form left with unsaved typing asks first; going there means leaving it.
  const arrived = page.waitForURL((url) => url.pathname === href)
  const asked = page.waitForSelector(testid('leave-form-dialog'), { timeout: 0 }).then(
    () => page.click(`${testid('leave-form-dialog')} >> role=button[name="Leave"]`),
    () => null,
  )
  await Promise.race([arrived, asked])
  await arrived
}

/**
 * Opens `path` inside the loaded page through its own router, as a link on the page does: no
 * reload, so the script, the stores and the session stay. A form left with unsaved typing asks
 * first, and the answer is Leave. Resolves once the route's screen is confirmed and has had a
 * frame to render; rejects when the navigation throws.
 */
export async function navigate(page, path) {
  await page.evaluate(async (to) => {
    const router = document.querySelector('#app').__vue_app__.config.globalProperties.$router
    // Going to an address is meaning to leave: a form with unsaved typing asks first, and the
    // answer is Leave. (A test about that question clicks through the page instead.)
    let arrived = false
    const going = router.push(to).finally(() => (arrived = true))
    while (!arrived) {
      await new Promise((resolve) => requestAnimationFrame(resolve))
      const leave = [...document.querySelectorAll('[data-testid="leave-form-dialog"] button')].find(
        (button) => button.textContent.trim() === 'Leave',
      )
      leave?.click()
    }
    await going
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)))
  }, path)
  await page.waitForSelector('.app-main')
}

/** What the page says once printed checks have opened in a new tab (a page in a browser). */
export const CHECKS_TAB_NOTICE =
  'The checks opened in a new tab. Print them from there at Actual size (100%), not "Fit to page", or they won’t line up with the stock.'

/**
 * Keeps what the page hands to the browser. In a browser a saved file is a download, and a PDF
 * to show or print opens in a new tab, which the headless browser saves as a download rather
 * than show. Every download is copied into `folder` under the name it came with (a name that comes
 * again gets " (2)", " (3)" … before its extension); every new tab is counted.
 * Gives { files: [{ name, path }], tabs: [page], file(name, nth) }: `file` waits for the download
 * of that name (the first, or the nth counted from 0) and resolves to the path of its copy.
 */
export function keepBrowserFiles(context, folder) {
  const files = []
  const tabs = []
  const seen = new Set()
  const watch = (page) => {
    page.on('download', async (download) => {
      // A tab's download is reported to the page that opened it too, as the same object. (Its
      // path is no key: a browser the run shares is remote, where downloads have none.)
      if (seen.has(download)) return
      seen.add(download)
      const name = download.suggestedFilename()
      const copies = files.filter((f) => f.name === name).length
      const dot = name.lastIndexOf('.')
      const kept = copies === 0 ? name : dot > 0 ? `${name.slice(0, dot)} (${copies + 1})${name.slice(dot)}` : `${name} (${copies + 1})`
      const target = path.join(folder, kept)
      await download.saveAs(target)
      files.push({ name, path: target })
    })
    page.on('popup', (tab) => tabs.push(tab))
  }
  for (const page of context.pages()) watch(page)
  context.on('page', watch)
  return {
    files,
    tabs,
    file: (name, nth = 0) => until(() => files.filter((f) => f.name === name)[nth]?.path, `download ${nth + 1} named ${name}`),
  }
}

/**
 * Clicks through `click` a control that opens the browser's file chooser, and answers the chooser
 * with `files` (paths on this machine), as a person choosing them would.
 */
export async function chooseFiles(page, click, files) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), click()])
  await chooser.setFiles(files)
}

/** Waits for the page's message box to say `text`, then answers it with OK. */
export async function answerMessage(page, text) {
  await page.waitForFunction(
    ([sel, want]) => document.querySelector(sel)?.textContent.trim() === want,
    [testid('app-dialog-message'), text],
  )
  await page.click(testid('app-dialog-ok'))
}

/**
 * The commands the page sends, watched for as long as the page lives: `failed` lists every one not
 * answered with success, as "name (status): answer"; `settled()` resolves once none is under way,
 * so that a screen's refused load is laid at its own route's door. A screen that sends a command
 * the core refuses (an argument left out, a command it does not have) shows the person less than
 * it should, even when it hides the error.
 */
export function watchCommands(page) {
  const failed = []
  const underWay = new Set()
  // Those waiting for the last answer: told by the answer itself rather than by looking again.
  const waiting = new Set()
  const answered = (request) => {
    underWay.delete(request)
    if (underWay.size === 0) for (const resolve of waiting) resolve(true)
  }
  page.on('request', (request) => {
    if (isCommand(request)) underWay.add(request)
  })
  page.on('requestfailed', (request) => {
    if (!underWay.has(request)) return
    failed.push(`${request.url()}: ${request.failure()?.errorText ?? 'failed'}`)
    answered(request)
  })
  page.on('requestfinished', async (request) => {
    if (!underWay.has(request)) return
    // The screen may close while an answer is still being read: that answer counts for nothing.
    const response = await request.response().catch(() => null)
    if (response && !response.ok()) {
      const name = decodeURIComponent(new URL(request.url()).pathname.slice('/ipc/'.length))
      failed.push(`${name} (${response.status()}): ${await response.text().catch(() => '')}`)
    }
    answered(request)
  })
  const settled = (limitMs = 60_000) => {
    if (underWay.size === 0) return Promise.resolve(true)
    let done
    let timer
    return new Promise((resolve, reject) => {
      done = resolve
      waiting.add(done)
      timer = setTimeout(() => reject(new Error("timed out waiting for the screen's commands to be answered")), limitMs)
    }).catch(async (e) => {
      await keepOpenPagesState(e, "the screen's commands were not all answered in time")
      throw e
    }).finally(() => {
      waiting.delete(done)
      clearTimeout(timer)
    })
  }
  return { failed, settled }
}

/** Calls a command that must succeed and gives its answer. */
export async function invokeOk(page, name, args = {}) {
  const r = await invoke(page, name, args)
  if (r.status !== 200) throw new Error(`${name} was refused (${r.status}): ${JSON.stringify(r.body)}`)
  return r.body
}

// The accessibility checker runs inside the page. A <script> tag of our own would be refused by
// the page's Content-Security-Policy (scripts only from the page's origin), so its source is
// evaluated through the browser's debugging channel, which that policy does not govern.
let checkerSource
async function loadChecker(page) {
  if (await page.evaluate(() => typeof window.axe?.run === 'function')) return
  checkerSource ??= await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')
  await page.evaluate(checkerSource)
  if (!(await page.evaluate(() => typeof window.axe?.run === 'function')))
    throw new Error('the accessibility checker did not load into the page')
}

/** The findings that fail a check; the milder ones are only printed. */
export const BLOCKING_IMPACTS = new Set(['critical', 'serious'])

/**
 * Runs axe-core on the page as it stands (or on the part `selector` names) and gives its
 * violations as { rule, impact, help, targets: [{ target, summary }] }.
 */
export async function checkAccessibility(page, selector) {
  await loadChecker(page)
  return page.evaluate(async (within) => {
    const context = within ? document.querySelector(within) : document
    if (!context) throw new Error(`nothing matches ${within} to check`)
    // Naming each element a finding is about takes the checker a pass over the whole page (which
    // classes and attributes are rare enough to pick an element out), about a sixth of a check:
    // the rules run without it, and only a check that found something runs again to name them.
    let result = await window.axe.run(context, { resultTypes: ['violations'], selectors: false })
    if (result.violations.length > 0) {
      const named = await window.axe.run(context, { resultTypes: ['violations'] })
      if (named.violations.length > 0) result = named
    }
    return result.violations.map((v) => ({
      rule: v.id,
      impact: v.impact,
      help: v.help,
      targets: v.nodes.map((n) => ({ target: n.target?.join(' ') ?? '', summary: n.failureSummary })),
    }))
  }, selector ?? null)
}

// A rule failing on many elements (one colour on every row) names the first few of them.
const SHOWN_TARGETS = 5

/**
 * Gathers the findings of several checks, each under the name of what was checked, and reports
 * them: `blocking()` gives a readable list of the critical and serious ones (empty when none),
 * `summary()` counts every rule over all checks.
 */
export function accessibilityLog() {
  const findings = []
  return {
    add(where, violations) {
      for (const v of violations) findings.push({ where, ...v })
    },
    findings,
    blocking() {
      return findings
        .filter((f) => BLOCKING_IMPACTS.has(f.impact))
        .map(
          (f) =>
            `${f.where}: ${f.rule} (${f.impact}) ${f.help}\n` +
            f.targets
              .slice(0, SHOWN_TARGETS)
              .map((t) => `    ${t.target}\n      ${t.summary.replace(/\n/g, '\n      ')}`)
              .join('\n') +
            (f.targets.length > SHOWN_TARGETS ? `\n    … and ${f.targets.length - SHOWN_TARGETS} more` : ''),
        )
        .join('\n')
    },
    summary() {
      const byRule = new Map()
      for (const f of findings) {
        const key = `${f.rule} (${f.impact})`
        const entry = byRule.get(key) ?? { screens: new Set(), nodes: 0 }
        entry.screens.add(f.where)
        entry.nodes += f.targets.length
        byRule.set(key, entry)
      }
      return [...byRule]
        .map(([key, e]) => `${key}: ${e.nodes} elements on ${e.screens.size} screens (${[...e.screens].slice(0, 6).join(', ')}${e.screens.size > 6 ? ', …' : ''})`)
        .join('\n')
    },
  }
}

/**
 * Ends a test's accessibility checks: the milder findings are printed on the test's diagnostics
 * so they stay in sight, and any critical or serious one fails the test with its list.
 */
export function reportAccessibility(t, log) {
  const summary = log.summary()
  if (summary) t.diagnostic(`accessibility findings by rule:\n${summary}`)
  const blocking = log.blocking()
  if (blocking) throw new Error(`critical or serious accessibility findings:\n${blocking}`)
}

/** The entries of a ZIP archive in the order of their local headers. */
export function unzip(bytes) {
  const entries = []
  let at = 0
  while (at + 30 <= bytes.length && bytes.readUInt32LE(at) === 0x04034b50) {
    const method = bytes.readUInt16LE(at + 8)
    const packed = bytes.readUInt32LE(at + 18)
    const nameLength = bytes.readUInt16LE(at + 26)
    const extraLength = bytes.readUInt16LE(at + 28)
    const name = bytes.subarray(at + 30, at + 30 + nameLength).toString('utf8')
    const start = at + 30 + nameLength + extraLength
    const body = bytes.subarray(start, start + packed)
    entries.push({ name, method, data: method === 0 ? body : inflateRawSync(body) })
    at = start + packed
  }
  return entries
}

/**
 * Polls `check` every 50 ms until it gives something truthy, and resolves to that. Generous: with
 * other test files running beside it, the sanitizer build and outside helpers can be slow.
 */
export async function until(check, what, limitMs = 60_000) {
  const deadline = Date.now() + limitMs
  for (;;) {
    const value = await check()
    if (value) return value
    if (Date.now() > deadline) {
      const e = new Error(`timed out waiting for ${what}`)
      await keepOpenPagesState(e, `a wait for ${what} ran out`)
      throw e
    }
    await new Promise((r) => setTimeout(r, 50))
  }
}

/**
 * The Python interpreter itself, asked once of the first `python3` on the PATH (VELQUORN_PYTHON
 * overrides it): a version manager's shim in front of it costs over a second of processor time per
 * start.
 */
let python
export function pythonPath() {
  python ??=
    process.env.VELQUORN_PYTHON ??
    execFileSync('python3', ['-c', 'import sys; print(sys.executable)'], { encoding: 'utf8' }).trim()
  return python
}

/**
 * One of the outside services of tests/fakes (a Python script that prints its port first) on
 * loopback: { base, stop() }, `base` being "http://127.0.0.1:PORT".
 */
export async function startLoopbackFake(script) {
  const child = spawnTied(pythonPath(), [path.resolve(here, '../../tests/fakes', script)], { stdio: ['ignore', 'pipe', 'inherit'] })
  const port = await new Promise((resolve, reject) => {
    let out = ''
    child.stdout.setEncoding('utf8').on('data', (d) => {
      out += d
      const nl = out.indexOf('\n')
      if (nl >= 0) resolve(Number(out.slice(0, nl)))
    })
    child.on('error', reject)
  })
  return {
    base: `http://127.0.0.1:${port}`,
    stop() {
      child.kill('SIGTERM')
    },
  }
}

const smtpPeerScript = path.resolve(here, '../../tests/documents/smtp_server.py')

/**
 * The SMTP peer's certificate and key, made once for this test program (the files of several
 * test files send mail) and removed when it exits.
 */
let smtpKeys
function smtpCertificate() {
  if (smtpKeys) return smtpKeys
  const dir = mkdtempSync(path.join(tmpdir(), 'velquorn-e2e-smtp-keys-'))
  process.on('exit', () => rmSync(dir, { recursive: true, force: true }))
  const keys = { cert: path.join(dir, 'cert.pem'), key: path.join(dir, 'key.pem') }
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
    '-subj', '/CN=127.0.0.1', '-keyout', keys.key, '-out', keys.cert,
  ], { stdio: 'ignore' })
  smtpKeys = keys
  return keys
}

/**
 * A real SMTP server on loopback without TLS (the aiosmtpd peer of the core's own tests), in its
 * own folder: { port, received(), stop() }. It takes the login "billing" / "s3cret".
 */
export async function startSmtpPeer() {
  const dir = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-smtp-'))
  const { cert, key } = smtpCertificate()
  const portFile = path.join(dir, 'port')
  const out = path.join(dir, 'out')
  execFileSync('mkdir', [out])
  const child = spawnTied('/usr/bin/python3', [smtpPeerScript, '--mode', 'plain', '--cert', cert, '--key', key, '--out', out,
    '--port-file', portFile], { stdio: 'ignore' })
  await until(() => existsSync(portFile), 'the SMTP peer to listen')
  const port = Number(readFileSync(portFile, 'utf8'))
  return {
    port,
    received() {
      const messages = []
      for (let n = 1; existsSync(path.join(out, `${n}.json`)); n++)
        messages.push(JSON.parse(readFileSync(path.join(out, `${n}.json`), 'utf8')))
      return messages
    },
    async stop() {
      child.kill('SIGTERM')
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on('exit', resolve)))
      await rm(dir, { recursive: true, force: true })
    },
  }
}

/** Waits until a file the page asked the core to write is there and not empty. */
export async function waitForFile(p) {
  await until(async () => {
    try {
      return (await readFile(p)).length > 0
    } catch {
      return false // not written yet
    }
  }, `${p} to be written`)
}

/**
 * Calls the commands of a server from this program, with no page: the way the page's channel
 * does, carrying the cookie that the token visit would give. For a second or third running
 * program a test drives only through its commands. Gives (name, args) => { status, body }.
 */
export function commandCaller(server) {
  const cookie = `velquorn-${server.port}=${server.token}`
  return async (name, args = {}) => {
    const res = await fetch(`${server.origin}/ipc/${encodeURIComponent(name)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Cookie: cookie },
      body: JSON.stringify(args),
    })
    const text = await res.text()
    return { status: res.status, body: text === '' ? null : JSON.parse(text) }
  }
}

/**
 * Keeps a picture of the page as `name`.png in the folder VELQUORN_SCREENSHOT_DIR names, when it
 * names one; otherwise does nothing.
 */
export async function screenshot(page, name) {
  const folder = process.env.VELQUORN_SCREENSHOT_DIR
  if (folder) await page.screenshot({ path: path.join(folder, `${name}.png`), fullPage: true })
}
