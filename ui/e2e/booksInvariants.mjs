// After a payroll scenario in the browser: the company file the server wrote must still keep the
// books. The server runs on a data folder of the test's own, so the file outlives the server;
// once the server has stopped, the payroll test program's `CompanyFileInvariants` test opens the
// file and runs the books' invariants over it.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { existsSync } from 'node:fs'
import { readdir, rm } from 'node:fs/promises'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { newDataFolder, openApp, skipWelcome } from './harness.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const DATABASE_FILE = 'accounting.db'

/** The payroll test program of the test build (VELQUORN_TEST_PAYROLL names another). */
function payrollTestProgram() {
  if (process.env.VELQUORN_TEST_PAYROLL) return process.env.VELQUORN_TEST_PAYROLL
  const candidates = ['../../build-test/test_payroll', '../../build-test/tests/test_payroll'].map((p) => path.resolve(here, p))
  return candidates.find((p) => existsSync(p)) ?? candidates[0]
}

/** A data folder for one scenario's server, kept after the server stops. */
export function booksFolder() {
  return newDataFolder('velquorn-e2e-books-')
}

/** The company file in a data folder (its server stopped). */
export async function companyFile(folder) {
  for (const entry of await readdir(folder, { recursive: true, withFileTypes: true })) {
    if (entry.isFile() && entry.name === DATABASE_FILE) return path.join(entry.parentPath ?? entry.path, entry.name)
  }
  throw new Error(`no ${DATABASE_FILE} under ${folder}`)
}

/**
 * Runs the books' invariants over the company file in `folder` (its server stopped) and removes
 * the folder. Throws with the program's report when a rule is broken.
 */
export async function expectBooksKept(folder) {
  try {
    const file = await companyFile(folder)
    const run = spawnSync(payrollTestProgram(), ['--gtest_filter=CompanyFileInvariants.*'], {
      env: { ...process.env, VELQUORN_BOOKS_FILE: file, ASAN_OPTIONS: 'detect_leaks=0' },
      encoding: 'utf8',
      timeout: 120_000,
    })
    if (run.error) throw run.error
    const output = `${run.stdout}\n${run.stderr}`
    if (run.status !== 0) throw new Error(`the books of ${file} break an invariant:\n${output}`)
    if (/SKIPPED/.test(output) || !/PASSED\s+\]\s+1 test/.test(output)) throw new Error(`the invariants were not run over ${file}:\n${output}`)
  } finally {
    await rm(folder, { recursive: true, force: true })
  }
}

/**
 * Runs `body(app)` against a server on a data folder of its own, past the first-run set-up; the
 * page must raise no error and the server must stop cleanly, and then its company file must keep
 * the books rules. The folder goes afterwards either way.
 */
export async function booksScenario(body) {
  const appdata = await booksFolder()
  try {
    const app = await openApp({ appdata })
    try {
      await skipWelcome(app.page)
      await body(app)
      assert.deepEqual(app.errors, [])
    } finally {
      assert.equal(await app.close(), 0)
    }
    await expectBooksKept(appdata)
  } finally {
    await rm(appdata, { recursive: true, force: true })
  }
}
