// What a page showed when a wait for it ran out. A wait that runs out says only what it waited
// for; whether the screen showed something else, an error, or was still loading, and what the
// core had answered, is gone once the test closes the page. So when a Playwright call on a page
// of openApp's times out (or `until` does, for every open page), the page's state is kept first,
// in a folder of its own below the run's output folder:
//
//   page.png    the whole page as it stood
//   page.html   its document
//   state.txt   the wait, the page's address, the last commands the page sent with their
//               arguments and answers (and those still unanswered), its console errors and
//               uncaught errors, and the end of the server's standard error
//
// and the error that fails the test names that folder. e2e/run.mjs gives each run an output
// folder of its own (OUTPUT_DIR_ENV); a test file run alone makes one under ui/test-results/e2e.
import { mkdir, writeFile } from 'node:fs/promises'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { errors } from 'playwright-core'

const here = path.dirname(fileURLToPath(import.meta.url))

export const OUTPUT_DIR_ENV = 'VELQUORN_E2E_OUTPUT'

/** A new output folder's path for a run starting now (made only once something is kept there). */
export function newOutputDir() {
  const stamp = new Date().toISOString().replace(/[:.]/g, '-')
  return path.resolve(here, '../test-results/e2e', `${stamp}-${process.pid}`)
}

let ownOutputDir
const outputDir = () => process.env[OUTPUT_DIR_ENV] || (ownOutputDir ??= newOutputDir())

// Enough to see what the screen asked for last; each answer is cut to what a reader takes in.
const KEPT_COMMANDS = 40
const SHOWN_ARGS = 400
const SHOWN_ANSWER = 1200
const SHOWN_SERVER_ERROR = 6000
// The state is kept before the test goes on to fail: a page too busy to be pictured soon is
// described without its picture.
const CAPTURE_TIMEOUT_MS = 10_000

export const isCommand = (request) => new URL(request.url()).pathname.startsWith('/ipc/')

/** The pages being watched, each with what `watchPage` keeps of it. */
const watched = new Map()

/**
 * Put in each document of a watched page before its own scripts: keeps the last `kept` commands
 * the document sends (through fetch, as the page and `invoke` do) with their arguments, when they
 * were sent and answered, and a copy of each answer, read only when a state is kept. Kept in the
 * page rather than watched through Playwright's request events, which cross from the browser to
 * the test program for every request of every page and cost both sides processor time for nothing
 * while the tests pass.
 */
function recordCommands(kept) {
  const commands = []
  const send = window.fetch
  window.fetch = function (input, init) {
    const sending = send.call(this, input, init)
    let url
    try {
      url = new URL(typeof input === 'string' || input instanceof URL ? input : input.url, location.href)
    } catch {
      return sending
    }
    if (!url.pathname.startsWith('/ipc/')) return sending
    const entry = { name: decodeURIComponent(url.pathname.slice('/ipc/'.length)), args: typeof init?.body === 'string' ? init.body : '' }
    entry.sent = Date.now()
    commands.push(entry)
    if (commands.length > kept) commands.shift()
    // Copied before the page reads the answer: this reaction was the first to be attached.
    sending.then(
      (response) => {
        entry.answered = Date.now()
        entry.status = response.status
        entry.copy = response.clone()
      },
      (e) => {
        entry.answered = Date.now()
        entry.failure = String(e?.message ?? e)
      },
    )
    return sending
  }
  Object.defineProperty(window, '__velquornKeptCommands', {
    value: () =>
      Promise.all(
        commands.map(async (entry) => {
          entry.answer ??= entry.copy ? await entry.copy.text().catch((e) => `(the answer could not be read: ${e})`) : undefined
          const { copy, ...described } = entry
          return described
        }),
      ),
  })
}

/**
 * Starts keeping what `page` sends to the core (the last KEPT_COMMANDS commands of its current
 * document) for a state kept of it; call before the page is opened. `details` gives the page's
 * errors and the server's output when that happens. Returns a function that stops watching the
 * page (when it closes).
 */
export async function watchPage(page, details) {
  await page.addInitScript(recordCommands, KEPT_COMMANDS)
  watched.set(page, { opened: Date.now(), details, capturing: false })
  keepStateOnTimeouts(page)
  return () => watched.delete(page)
}

const cut = (text, n) => (text.length > n ? `${text.slice(0, n)} … (${text.length} characters)` : text)

function describeCommand(entry, opened) {
  const head = `  +${entry.sent - opened} ms  ${entry.name} ${cut(entry.args, SHOWN_ARGS)}`
  if (entry.answered === undefined) return `${head}\n      -> no answer yet`
  const after = `after ${entry.answered - entry.sent} ms`
  if (entry.failure !== undefined) return `${head}\n      -> failed ${after}: ${entry.failure}`
  return `${head}\n      -> ${entry.status} ${after}: ${cut(entry.answer ?? '', SHOWN_ANSWER)}`
}

/** Gives what `step` resolves to, or throws once `ms` have passed. */
function within(ms, step) {
  let timer
  return Promise.race([
    step,
    new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`no answer within ${ms} ms`)), ms))),
  ]).finally(() => clearTimeout(timer))
}

// The test's own line, from the error's stack: names the folder after the wait that ran out.
function whereInTest(error) {
  const m = /([\w-]+)\.test\.mjs:(\d+):\d+/.exec(
    (error?.stack ?? '').split('\n').find((l) => /\.test\.mjs:\d+/.test(l)) ?? '',
  )
  return m ? `${m[1]}-line-${m[2]}` : 'page'
}

let kept = 0

/**
 * Keeps the state of a watched page in a new folder and gives the folder's path, or null when the
 * page is not watched or a state of it is already being kept.
 */
async function keepPageState(page, error, why = 'a wait ran out') {
  const state = watched.get(page)
  if (!state || state.capturing) return null
  state.capturing = true
  try {
    const folder = path.join(outputDir(), `${whereInTest(error)}-${process.pid}-${++kept}`)
    await mkdir(folder, { recursive: true })
    const notes = []
    await page
      .screenshot({ path: path.join(folder, 'page.png'), fullPage: true, timeout: CAPTURE_TIMEOUT_MS })
      .catch((e) => notes.push(`no picture: ${e.message.split('\n')[0]}`))
    const html = await within(CAPTURE_TIMEOUT_MS, page.content()).catch((e) => (notes.push(`no document: ${e.message.split('\n')[0]}`), null))
    if (html !== null) await writeFile(path.join(folder, 'page.html'), html)
    const { consoleErrors = [], errors: pageErrors = [], serverError = '' } = state.details?.() ?? {}
    const sent = await within(CAPTURE_TIMEOUT_MS, page.evaluate(() => window.__velquornKeptCommands?.() ?? [])).catch((e) => {
      notes.push(`no commands: ${e.message.split('\n')[0]}`)
      return []
    })
    const commands = sent.map((entry) => describeCommand(entry, state.opened))
    const text = [
      `Kept because ${why}, at ${new Date().toISOString()}:`,
      `  ${String(error?.message ?? error).split('\n').join('\n  ')}`,
      '',
      `The page's address: ${page.url()}`,
      ...notes,
      '',
      `The last ${commands.length} commands the page's document sent, oldest first (time since the page opened):`,
      ...(commands.length > 0 ? commands : ['  none']),
      '',
      'Console errors:',
      ...(consoleErrors.length > 0 ? consoleErrors.map((m) => `  ${m}`) : ['  none']),
      'Uncaught page errors:',
      ...(pageErrors.length > 0 ? pageErrors.map((m) => `  ${m}`) : ['  none']),
      '',
      "The end of the server's standard error:",
      serverError ? serverError.slice(-SHOWN_SERVER_ERROR) : '  nothing',
      '',
    ].join('\n')
    await writeFile(path.join(folder, 'state.txt'), text)
    return folder
  } catch {
    return null
  } finally {
    state.capturing = false
  }
}

// Errors already noted: a page's call may run through another of its own, and both would keep it.
const noted = new WeakSet()

function note(error, folders) {
  noted.add(error)
  if (folders.length === 0) return
  const said = `\n  the page's state when this ran out is kept in ${folders.join(', ')}`
  const before = error.message
  error.message += said
  if (typeof error.stack === 'string' && error.stack.startsWith(before)) error.stack = error.message + error.stack.slice(before.length)
  else if (typeof error.stack === 'string') error.stack += said
}

/** Keeps the state of every watched page for an error thrown by a wait that knows no page. */
export async function keepOpenPagesState(error, why) {
  if (noted.has(error)) return
  const folders = (await Promise.all([...watched.keys()].map((page) => keepPageState(page, error, why)))).filter(Boolean)
  note(error, folders)
}

const pageOf = (owner) => (watched.has(owner) ? owner : typeof owner?.page === 'function' ? owner.page() : null)

const patched = new WeakSet()

/**
 * Makes every call of Playwright's pages and locators that returns a promise keep the page's
 * state when it rejects with a time-out. Done once for each of their classes, on the first page.
 */
function keepStateOnTimeouts(page) {
  // A test reaches frames through these two, and a wrapper in between would make Playwright name
  // the frame's call in its errors instead of the one the test made.
  for (const proto of [page, page.locator('html')].map(Object.getPrototypeOf)) {
    if (patched.has(proto)) continue
    patched.add(proto)
    for (const name of Object.getOwnPropertyNames(proto)) {
      const descriptor = Object.getOwnPropertyDescriptor(proto, name)
      if (name === 'constructor' || name.startsWith('_') || typeof descriptor.value !== 'function') continue
      const call = descriptor.value
      const keeping = function (...args) {
        const result = call.apply(this, args)
        if (!(result instanceof Promise)) return result
        return result.catch(async (e) => {
          if ((e instanceof errors.TimeoutError || e?.name === 'TimeoutError') && !noted.has(e)) {
            const target = pageOf(this)
            const folder = target ? await keepPageState(target, e) : null
            note(e, folder ? [folder] : [])
          }
          throw e
        })
      }
      // Marks that other wrappers leave on the call (how it polls) stay visible.
      Object.assign(keeping, call)
      proto[name] = keeping
    }
  }
}
