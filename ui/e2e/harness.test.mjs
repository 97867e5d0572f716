// The harness itself: what a wait that runs out leaves to read, and the programs of a runner that
// is killed outright.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { fileURLToPath } from 'node:url'
import { invokeOk, navigate, openApp, skipWelcome, testid, threadStates, until } from './harness.mjs'
import { OUTPUT_DIR_ENV } from './pageState.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]

test("a wait that runs out keeps the page's state, and its error says where", async () => {
  const output = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-kept-'))
  const runsOutput = process.env[OUTPUT_DIR_ENV]
  process.env[OUTPUT_DIR_ENV] = output
  const app = await openApp()
  let exitCode
  try {
    const { page } = app
    await skipWelcome(page)
    await invokeOk(page, 'create_customer', { customer: { company_name: 'Harbor Supply' } })
    await page.evaluate(() => console.error('the screen could not read something'))
    // A command the screen is still waiting for is what such a state most often shows.
    let letThrough
    const held = new Promise((resolve) => (letThrough = resolve))
    await page.route((url) => url.pathname === '/ipc/get_customers', async (route) => {
      await held
      await route.continue()
    })
    await navigate(page, '/customers')

    const waits = [
      ['page.waitForSelector', () => page.waitForSelector(testid('never-shown'), { timeout: 300 })],
      ['locator.fill', () => page.locator(testid('never-shown')).nth(0).fill('x', { timeout: 300 })],
      ['page.waitForFunction', () => page.waitForFunction(() => false, null, { timeout: 300 })],
      ['timed out waiting for nothing to happen', () => until(() => false, 'nothing to happen', 300)],
    ]
    for (const [what, wait] of waits) {
      const error = await wait().then(
        () => null,
        (e) => e,
      )
      assert.ok(error, `${what} did not run out`)
      const folder = /the page's state when this ran out is kept in (\S+)/.exec(error.message)?.[1]
      assert.ok(folder?.startsWith(output + path.sep), `${what}: ${error.message}`)
      assert.match(path.basename(folder), /^harness-line-\d+-/)
      assert.deepEqual([...(await readFile(path.join(folder, 'page.png'))).subarray(0, 8)], PNG_SIGNATURE, what)
      assert.match(await readFile(path.join(folder, 'page.html'), 'utf8'), /class="app-sidebar/, what)
      const state = await readFile(path.join(folder, 'state.txt'), 'utf8')
      assert.ok(state.includes(what), `${what}:\n${state}`)
      assert.ok(state.includes(`The page's address: ${app.server.origin}/customers\n`), state)
      assert.match(state, /create_customer \{"customer":\{"company_name":"Harbor Supply"\}\}\n\s+-> 200 after \d+ ms: \{"id":\d+/)
      assert.match(state, /get_customers \{[^\n]*\}\n\s+-> no answer yet\n(?![\s\S]*get_customers)/)
      assert.match(state, /Console errors:\n(\s+.*\n)*\s+the screen could not read something\n/)
    }
    letThrough()
    assert.deepEqual(app.errors, [])
  } finally {
    if (runsOutput === undefined) delete process.env[OUTPUT_DIR_ENV]
    else process.env[OUTPUT_DIR_ENV] = runsOutput
    exitCode = await app.close()
    await rm(output, { recursive: true, force: true })
  }
  assert.equal(exitCode, 0)
})

/** Whether a process runs (one that ended but was not yet waited for counts as ended). */
function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z'
  } catch {
    return false
  }
}

test('a runner killed outright takes its test programs and their servers with it, and leaves no temporary files', async () => {
  const folder = await mkdtemp(path.join(tmpdir(), 'velquorn-e2e-runner-'))
  const holdFile = path.join(folder, 'held.json')
  const runner = spawn(process.execPath, [path.join(here, 'run.mjs'), '--concurrency', '1', path.join(here, 'fixtures/holdsAServer.mjs')], {
    env: { ...process.env, VELQUORN_E2E_HOLD_FILE: holdFile },
    stdio: 'ignore',
  })
  let held = {}
  try {
    held = JSON.parse(await until(() => existsSync(holdFile) && readFileSync(holdFile, 'utf8'), 'the held server to start', 120_000))
    assert.ok(running(held.program) && running(held.server))
    runner.kill('SIGKILL')
    await until(() => !running(held.program) && !running(held.server), 'the test program and its server to end', 30_000)
    assert.ok(held.left.every((p) => p.startsWith(tmpdir())), `${held.left} made outside the temporary folder`)
    await until(() => held.left.every((p) => !existsSync(p)), `${held.left} to be removed`, 30_000)
  } finally {
    runner.kill('SIGKILL')
    for (const pid of [held.program, held.server]) if (pid && running(pid)) process.kill(pid, 'SIGKILL')
    await rm(folder, { recursive: true, force: true })
  }
})

// What a server that printed no start line was doing is told thread by thread.
test('the threads of a process are told with their state, and a process that ended is said to be gone', async () => {
  const lines = threadStates(process.pid).split('\n')
  // Node lists a folder's entries sorted as text, so a thread numbered 10008 comes before the
  // main thread of a process numbered 9917.
  const main = lines.find((line) => line.startsWith(`thread ${process.pid} `))
  assert.match(main ?? lines.join('\n'), new RegExp(`^thread ${process.pid} [^:]+: state R, waits in \\S+, processor \\d+(\\.\\d+)? ms$`))
  assert.ok(lines.length > 1, 'node runs more than one thread')
  const child = spawn('/bin/true')
  await new Promise((resolve) => child.on('exit', resolve))
  assert.equal(threadStates(child.pid), `process ${child.pid} is gone`)
})
