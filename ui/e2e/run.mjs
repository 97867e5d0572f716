// Runs browser-test files side by side against one headless Chromium. Starting the browser costs
// several seconds of processor time, more than many a test, so the test programs connect to this
// one and each test gets a fresh browser context (its own storage, cache and cookies) instead of
// a browser of its own. A test file run alone (`node --test e2e/x.test.mjs`) starts its own.
//
//   node e2e/run.mjs [--concurrency N] file.test.mjs ...
//
// Files start in the order given, N at a time; each runs as a Node program of its own (node:test
// runs a file's tests when the file is run), whose output is printed whole when it ends, with its
// time. (Node's runner, given several files, starts them in name order: a long file late in the
// alphabet ran on alone at the end.) Exits 0 when every file passed, else with the first failing
// file's code.
import { spawn } from 'node:child_process'
import { chromium } from 'playwright-core'
import { browserArgs, browserPath, SHARED_BROWSER_ENV } from './harness.mjs'

const argv = process.argv.slice(2)
let concurrency = 2
const files = []
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === '--concurrency') concurrency = Number(argv[++i])
  else files.push(argv[i])
}
if (!Number.isInteger(concurrency) || concurrency < 1 || files.length === 0) {
  console.error('usage: node e2e/run.mjs [--concurrency N] file.test.mjs ...')
  process.exit(2)
}

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`

/** Runs one file to its end; gives { file, code, ms }. Its output is printed when it ends. */
function runFile(file, env, running) {
  const started = Date.now()
  const child = spawn(process.execPath, [file], { env, stdio: ['ignore', 'pipe', 'pipe'] })
  running.add(child)
  const chunks = []
  child.stdout.on('data', (d) => chunks.push(d))
  child.stderr.on('data', (d) => chunks.push(d))
  return new Promise((resolve) => {
    let finished = false
    // A program that cannot start reports 'error' and may still report 'close' after it.
    const finish = (code) => {
      if (finished) return
      finished = true
      running.delete(child)
      const ms = Date.now() - started
      process.stdout.write(`\n# ${file}: ${code === 0 ? 'passed' : `FAILED (exit ${code})`}, ${seconds(ms)}\n`)
      process.stdout.write(Buffer.concat(chunks))
      resolve({ file, code, ms })
    }
    child.on('error', (e) => {
      chunks.push(Buffer.from(`cannot start the test program: ${e.message}\n`))
      finish(1)
    })
    child.on('close', (c, signal) => finish(c ?? (signal === 'SIGTERM' ? 143 : 130)))
  })
}

const started = Date.now()
const server = await chromium.launchServer({ executablePath: browserPath, headless: true, args: browserArgs })
const results = []
const running = new Set()
let stopped = false
// Ctrl+C reaches the test programs by themselves (same process group); no new file starts then.
process.on('SIGINT', () => (stopped = true))
process.on('SIGTERM', () => {
  stopped = true
  for (const child of running) child.kill('SIGTERM')
})
try {
  const env = { ...process.env, [SHARED_BROWSER_ENV]: server.wsEndpoint() }
  const queue = [...files]
  const worker = async () => {
    while (queue.length > 0 && !stopped) results.push(await runFile(queue.shift(), env, running))
  }
  await Promise.all(Array.from({ length: Math.min(concurrency, files.length) }, worker))
} finally {
  await server.close()
}

const failed = results.filter((r) => r.code !== 0)
console.log(`\n# browser tests: ${results.length - failed.length} of ${files.length} files passed in ${seconds(Date.now() - started)}`)
for (const r of [...results].sort((a, b) => b.ms - a.ms)) {
  console.log(`#   ${seconds(r.ms).padStart(7)}  ${r.file}${r.code === 0 ? '' : '  FAILED'}`)
}
const notRun = files.length - results.length
if (notRun > 0) console.log(`# ${notRun} files not run (stopped)`)
process.exit(failed.length > 0 ? failed[0].code : notRun > 0 ? 130 : 0)
