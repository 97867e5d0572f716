// Measures the page's command round trip in headless Chromium: calls made one after another
// from the page itself (so on the browser's kept-alive connections), after ten to warm up.
// The same loop then runs against a bare Node.js HTTP server on loopback, in the same browser,
// so the figure can be read against what the browser itself costs per call.
// A measurement, not a test; run it by hand against a release build:
//   cd ui && VELQUORN_BINARY=../build/velquorn node e2e/measure-round-trip.mjs [calls]
import http from 'node:http'
import { openApp } from './harness.mjs'

const calls = Number(process.argv[2] ?? 500)

async function timeCalls(page, name) {
  const times = await page.evaluate(
    async ([n, count]) => {
      const out = []
      for (let i = 0; i < count + 10; i++) {
        const start = performance.now()
        const res = await fetch('/ipc/' + n, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: '{}',
        })
        await res.text()
        if (!res.ok) throw new Error(`${n} answered ${res.status}`)
        out.push(performance.now() - start)
      }
      return out
    },
    [name, calls],
  )
  const first = times.slice(0, 10).map((t) => t.toFixed(1))
  const sorted = times.slice(10).sort((a, b) => a - b)
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(2)
  return (
    `${calls} calls, median ${at(0.5)} ms, p90 ${at(0.9)} ms, p99 ${at(0.99)} ms, ` +
    `max ${sorted[sorted.length - 1].toFixed(2)} ms; first ten ${first.join(', ')} ms`
  )
}

// The least server that answers the same request: a page to load, and `{}` for every POST.
function startBareServer() {
  const server = http.createServer((req, res) => {
    req.resume()
    req.on('end', () => {
      if (req.method === 'POST') {
        res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': '2' })
        res.end('{}')
      } else {
        const page = '<!doctype html><title>bare</title>'
        res.writeHead(200, { 'Content-Type': 'text/html', 'Content-Length': page.length })
        res.end(page)
      }
    })
  })
  server.keepAliveTimeout = 60_000
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)))
}

const app = await openApp()
const bare = await startBareServer()
try {
  const page = await app.context.newPage()
  await page.goto(`http://127.0.0.1:${bare.address().port}/`)
  // Alternate the two, so a busy machine weighs on both alike.
  for (let round = 0; round < 3; round++) {
    for (const name of ['get_auth_status', 'get_company_settings']) {
      console.log(`velquorn ${name}: ${await timeCalls(app.page, name)}`)
    }
    console.log(`bare Node.js server: ${await timeCalls(page, 'noop')}`)
  }
} finally {
  bare.close()
  await app.close()
}
