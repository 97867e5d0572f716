// Runs browser-test files side by side against one headless Chromium. Starting the browser costs
// several seconds of processor time, more than many a test, so the test programs connect to this
// one and each test gets a fresh browser context (its own storage, cache and cookies) instead of
// a browser of its own. A test file run alone (`node --test e2e/x.test.mjs`) starts its own.
//
//   node e2e/run.mjs [--concurrency N] file.test.mjs ...
//
// Files start in the order given, N at a time, each as soon as one of the N test programs
// (e2e/worker.mjs) is free: a program runs the files it is handed one after another, so Playwright
// is loaded N times rather than once a file. A file's output is printed whole when it ends, with
// its time and the processor time of its test program and servers; with files one at a time, the
// browser's too. The run ends with the processor time of each part: the test programs, the
// browser, and this runner, which drives the browser for them. (Node's runner, given several files, starts them in name order: a long file late in
// the alphabet ran on alone at the end.) A program that ends in the middle of a file fails that
// file, and a new one takes the next. Exits 0 when every file passed, else with the first failing
// file's code. A wait that ran out kept the page's state in the run's output folder, under
// ui/test-results/e2e (e2e/pageState.mjs); the run's last lines name it. The test programs, and
// their servers, end with the runner however it ends.
import { existsSync, readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { browserArgs, browserPath, pollSelectorsOften, SHARED_BROWSER_ENV, spawnTied } from './harness.mjs'
import { FILE_END, processorMs, REPORTER_ARGS } from './worker.mjs'
import { newOutputDir, OUTPUT_DIR_ENV } from './pageState.mjs'

const workerPath = path.join(path.dirname(fileURLToPath(import.meta.url)), 'worker.mjs')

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
const processor = (ms) => (ms === null || ms === undefined ? '' : `, processor ${seconds(ms)}`)

/**
 * A test program (e2e/worker.mjs). Its standard error is its standard output (through the shell),
 * so that whatever it and its children write stays in order with its end-of-file lines.
 * `run(file)` gives { file, code, ms, cpuMs } and prints the file's output when it ends (cpuMs: the
 * processor time of the test program and of the servers and fakes it started for the file, not the
 * shared browser's); `close()` lets the program exit and resolves when it has.
 */
function startWorker(env) {
  // Tied to this runner: a runner killed outright takes its test programs with it, and they
  // their servers.
  const child = spawnTied('/bin/sh', ['-c', 'exec "$0" "$@" 2>&1', process.execPath, ...REPORTER_ARGS, workerPath], {
    env,
    stdio: ['pipe', 'pipe', 'inherit'],
  })
  // A program gone by itself fails the file it was running when it closes; writing to it then
  // fails too, which says nothing more.
  child.stdin.on('error', () => {})
  let output = Buffer.alloc(0)
  let under = null // { file, started, resolve }
  let gone = false
  const report = (code, cpuMs = null) => {
    const { file, started, resolve } = under
    under = null
    const ms = Date.now() - started
    process.stdout.write(`\n# ${file}: ${code === 0 ? 'passed' : `FAILED (exit ${code})`}, ${seconds(ms)}${processor(cpuMs)}\n`)
    return { file, code, ms, cpuMs, resolve }
  }
  const marker = Buffer.from(`\n${FILE_END}`)
  child.stdout.on('data', (d) => {
    output = Buffer.concat([output, d])
    for (;;) {
      const at = output.indexOf(marker)
      const lineEnd = at < 0 ? -1 : output.indexOf('\n', at + marker.length)
      if (lineEnd < 0) return
      const { code, cpuMs } = JSON.parse(output.subarray(at + marker.length, lineEnd).toString())
      const text = output.subarray(0, at + 1)
      output = output.subarray(lineEnd + 1)
      if (!under) continue
      const { file, ms, resolve } = report(code, cpuMs)
      process.stdout.write(text)
      resolve({ file, code, ms, cpuMs })
    }
  })
  const exited = new Promise((resolve) => {
    // A program that cannot start reports 'error' and may still report 'close' after it.
    let done = false
    const finish = (code) => {
      if (done) return
      done = true
      gone = true
      if (under) {
        const { file, ms, resolve: resolveFile } = report(code || 1)
        process.stdout.write(output)
        process.stdout.write(`the test program ended (${code}) before the file did\n`)
        resolveFile({ file, code: code || 1, ms })
      } else if (output.length > 0) {
        process.stdout.write('\n# written by a test program after its last file\n')
        process.stdout.write(output)
      }
      resolve()
    }
    child.on('error', (e) => {
      output = Buffer.concat([output, Buffer.from(`cannot start the test program: ${e.message}\n`)])
      finish(1)
    })
    child.on('close', (c, signal) => finish(c ?? (signal === 'SIGTERM' ? 143 : 130)))
  })
  return {
    child,
    get gone() {
      return gone
    },
    run(file) {
      return new Promise((resolve) => {
        if (gone) return resolve({ file, code: 1, ms: 0 })
        under = { file, started: Date.now(), resolve }
        child.stdin.write(`${file}\n`)
      })
    },
    close() {
      child.stdin.end()
      return exited
    },
  }
}

/** Processor time of a process and of every process under it, live or waited for, from /proc. */
function treeProcessorMs(root) {
  const children = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      if (!children.has(ppid)) children.set(ppid, [])
      children.get(ppid).push(Number(name))
    } catch {
      // ended meanwhile
    }
  }
  let sum = 0
  for (const pending = [root]; pending.length > 0; ) {
    const pid = pending.pop()
    sum += processorMs(pid) ?? 0
    pending.push(...(children.get(pid) ?? []))
  }
  return sum
}

const started = Date.now()
// Where the run keeps the pages' state when waits run out (e2e/pageState.mjs): made only then.
const outputDir = process.env[OUTPUT_DIR_ENV] || newOutputDir()
pollSelectorsOften()
const server = await chromium.launchServer({ executablePath: browserPath, headless: true, args: browserArgs })
const browserPid = server.process().pid
let browserMs = null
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
  const env = { ...process.env, [SHARED_BROWSER_ENV]: server.wsEndpoint(), [OUTPUT_DIR_ENV]: outputDir }
  const queue = [...files]
  const slot = async () => {
    let worker = null
    while (queue.length > 0 && !stopped) {
      if (!worker || worker.gone) {
        worker = startWorker(env)
        running.add(worker.child)
      }
      // Files one at a time: the browser's time during a file is that file's.
      const browserBefore = concurrency === 1 ? treeProcessorMs(browserPid) : null
      const result = await worker.run(queue.shift())
      if (browserBefore !== null) {
        result.browserMs = treeProcessorMs(browserPid) - browserBefore
        console.log(`# the browser's processor time in it: ${seconds(result.browserMs)}`)
      }
      results.push(result)
    }
    if (worker) {
      await worker.close()
      running.delete(worker.child)
    }
  }
  await Promise.all(Array.from({ length: Math.min(concurrency, files.length) }, slot))
} finally {
  // Read before it closes: the browser's processes are not all waited for by the browser itself.
  browserMs = treeProcessorMs(browserPid)
  await server.close()
}

const failed = results.filter((r) => r.code !== 0)
console.log(`\n# browser tests: ${results.length - failed.length} of ${files.length} files passed in ${seconds(Date.now() - started)}`)
const filesCpuMs = results.reduce((sum, r) => sum + (r.cpuMs ?? 0), 0)
const { userCPUTime, systemCPUTime } = process.resourceUsage()
console.log(
  `# processor time: the test programs and their servers ${seconds(filesCpuMs)}, the browser ${seconds(browserMs)}, ` +
    `this runner (the browser's driver) ${seconds((userCPUTime + systemCPUTime) / 1000)}`,
)
console.log(`#      wall  processor${concurrency === 1 ? '    browser' : ''}`)
for (const r of [...results].sort((a, b) => b.ms - a.ms)) {
  const cpu = r.cpuMs === null || r.cpuMs === undefined ? '' : seconds(r.cpuMs)
  const browser = r.browserMs === undefined ? '' : `  ${seconds(r.browserMs).padStart(9)}`
  console.log(`#   ${seconds(r.ms).padStart(7)}  ${cpu.padStart(9)}${browser}  ${r.file}${r.code === 0 ? '' : '  FAILED'}`)
}
if (existsSync(outputDir)) console.log(`# the pages' state when waits ran out is kept in ${outputDir}`)
const notRun = files.length - results.length
if (notRun > 0) console.log(`# ${notRun} files not run (stopped)`)
process.exit(failed.length > 0 ? failed[0].code : notRun > 0 ? 130 : 0)
