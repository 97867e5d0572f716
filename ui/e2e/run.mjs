// Runs browser-test files side by side against one headless Chromium. Starting the browser costs
// several seconds of processor time, more than many a test, so the test programs connect to this
// one and each test gets a fresh browser context (its own storage, cache and cookies) instead of
// a browser of its own. A test file run alone (`node --test e2e/x.test.mjs`) starts its own.
//
//   node e2e/run.mjs [--concurrency N] file.test.mjs ...
//
// Exits with the test runner's code.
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

const server = await chromium.launchServer({ executablePath: browserPath, headless: true, args: browserArgs })
let code
try {
  const runner = spawn(process.execPath, ['--test', `--test-concurrency=${concurrency}`, ...files], {
    stdio: 'inherit',
    env: { ...process.env, [SHARED_BROWSER_ENV]: server.wsEndpoint() },
  })
  // Ctrl+C reaches the runner by itself (same process group); the browser is closed below.
  process.on('SIGINT', () => {})
  process.on('SIGTERM', () => runner.kill('SIGTERM'))
  code = await new Promise((resolve) =>
    runner.on('exit', (c, signal) => resolve(c ?? (signal === 'SIGTERM' ? 143 : 130))),
  )
} finally {
  await server.close()
}
process.exit(code)
