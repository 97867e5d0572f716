// One test program of e2e/run.mjs: runs the browser-test files it is handed, one after another, in
// this one Node process. Loading Playwright costs about a second and a half of processor time, so
// it is loaded once here rather than once for every file.
//
// The runner writes a file's path on a line of standard input; the file runs under node:test as
// a suite of its own (its tests, imported inside the suite, are the suite's), and its TAP output
// is written as the file would have written it alone, followed by a line that starts with
// FILE_END and carries the file's exit status as JSON. Standard input's end lets the program exit.
//
// This module is also the program's node:test reporter (run.mjs names it with --test-reporter),
// so that the reporter and the program share the state of the file under way.
import { describe } from 'node:test'
import { tap } from 'node:test/reporters'
import { readFileSync } from 'node:fs'
import { createInterface } from 'node:readline'
import path from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

export const FILE_END = '\u0000velquorn-e2e-file-end '

/** The node:test options that make this module the program's reporter. */
export const REPORTER_ARGS = [`--test-reporter=${import.meta.url}`, '--test-reporter-destination=stdout']

/** An async iterable fed by hand: the events of one file, for Node's TAP reporter. */
class EventQueue {
  #items = []
  #waiting = null
  #ended = false
  push(item) {
    if (this.#waiting) {
      this.#waiting({ value: item, done: false })
      this.#waiting = null
    } else this.#items.push(item)
  }
  end() {
    this.#ended = true
    this.#waiting?.({ value: undefined, done: true })
    this.#waiting = null
  }
  [Symbol.asyncIterator]() {
    return {
      next: () => {
        if (this.#items.length > 0) return Promise.resolve({ value: this.#items.shift(), done: false })
        if (this.#ended) return Promise.resolve({ value: undefined, done: true })
        return new Promise((resolve) => (this.#waiting = resolve))
      },
    }
  }
}

/** The file under way: its suite's name, its events and what they counted. */
let current = null

// The unit of /proc's times (USER_HZ), 100 on Linux whatever the kernel's own tick.
const TICKS_PER_SECOND = 100

/**
 * Processor time in milliseconds of this program and of the children it has waited for (the
 * servers, the outside fakes), from /proc; null where there is none.
 */
export function processorMs(pid = 'self') {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    // The fields after the command's name, which is in brackets and may hold spaces.
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
    // utime, stime, cutime, cstime: fields 14-17, counted from the state (field 3) here.
    return ((Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14])) * 1000) / TICKS_PER_SECOND
  } catch {
    return null
  }
}

function startFile(name) {
  const events = new EventQueue()
  const file = {
    name,
    events,
    counts: { tests: 0, suites: 0, pass: 0, fail: 0, cancelled: 0, skipped: 0, todo: 0 },
    started: performance.now(),
    cpuAtStart: processorMs(),
    // Writes synchronously (standard output is a pipe), so the output is out before the end line.
    printed: (async () => {
      for await (const chunk of tap(events)) process.stdout.write(chunk)
    })(),
  }
  current = file
  return file
}

function count(file, type, data) {
  const c = file.counts
  if (data.details?.type === 'suite') return void c.suites++
  c.tests++
  if (data.skip) c.skipped++
  else if (data.todo) c.todo++
  else if (type === 'test:pass') c.pass++
  else if (data.details?.error?.failureType === 'cancelledByParent') c.cancelled++
  else c.fail++
}

async function endFile(file, type, data) {
  current = null
  const error = data.details?.error
  // The suite fails by itself only when the file could not be loaded or a hook of its own failed
  // (the stop of a server its tests shared); its tests' failures are already in the output.
  if (type === 'test:fail' && error?.failureType !== 'subtestsFailed') {
    const cause = error?.cause ?? error
    const what = error?.failureType === 'hookFailed' ? 'a hook of the file failed' : 'the file failed to load'
    for (const message of `${what}: ${cause?.stack ?? cause}`.split('\n'))
      file.events.push({ type: 'test:diagnostic', data: { nesting: 0, message } })
  }
  file.events.end()
  await file.printed
  const c = file.counts
  const ms = performance.now() - file.started
  for (const [name, n] of Object.entries(c)) process.stdout.write(`# ${name} ${n}\n`)
  process.stdout.write(`# duration_ms ${ms.toFixed(3)}\n`)
  // Alone, the file would end with node:test's exit code: 1 when a test failed, or whatever the
  // harness set for asynchronous activity it could lay at no test's door.
  const failed = type === 'test:fail' || c.fail > 0 || c.cancelled > 0
  let code = process.exitCode ?? 0
  if (code !== 0 && !failed) process.stdout.write('# the exit code was set outside any test: node:test says why when the test program ends\n')
  if (code === 0 && failed) code = 1
  process.exitCode = 0
  const cpuAtEnd = processorMs()
  const cpuMs = file.cpuAtStart === null || cpuAtEnd === null ? null : cpuAtEnd - file.cpuAtStart
  process.stdout.write(`${FILE_END}${JSON.stringify({ code, cpuMs })}\n`)
}

const SUMMARY = /^(tests|suites|pass|fail|cancelled|skipped|todo|duration_ms) [\d.]+$/

/** node:test's reporter for this program: sorts the events out by file. */
export default async function* fileReporter(source) {
  for await (const { type, data } of source) {
    const file = current
    if (!file) {
      // After the last file: node:test's warnings about a file (asynchronous activity after its
      // test ended) come here, then its counts of the whole program, which the files' own replace.
      if (type === 'test:diagnostic' && !SUMMARY.test(data.message)) process.stdout.write(`# ${data.message}\n`)
      continue
    }
    if (data?.nesting === 0) {
      if (data.name === file.name && (type === 'test:pass' || type === 'test:fail')) await endFile(file, type, data)
      // Said of no test (asynchronous activity after a test ended): shown with the file.
      else if (type === 'test:diagnostic') file.events.push({ type, data })
      continue
    }
    const inner = { ...data, nesting: data.nesting - 1 }
    if ((type === 'test:pass' || type === 'test:fail') && data.nesting >= 1) count(file, type, data)
    file.events.push({ type, data: inner })
  }
}

const isMain = process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)
if (isMain) {
  createInterface({ input: process.stdin }).on('line', (line) => {
    const file = startFile(line)
    describe(file.name, () => import(pathToFileURL(path.resolve(line)).href))
  })
}
