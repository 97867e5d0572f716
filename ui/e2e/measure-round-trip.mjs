// Measures the page's command round trip in headless Chromium: calls made one after another
// from the page itself (so on the browser's kept-alive connections), after ten to warm up.
// A measurement, not a test; run it by hand against a release build:
//   cd ui && VELQUORN_BINARY=../build/velquorn node e2e/measure-round-trip.mjs [calls]
import { openApp } from './harness.mjs'

const calls = Number(process.argv[2] ?? 500)
const app = await openApp()
try {
  for (const name of ['get_auth_status', 'get_company_settings']) {
    const times = await app.page.evaluate(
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
    console.log(
      `${name}: ${calls} calls, median ${at(0.5)} ms, p90 ${at(0.9)} ms, p99 ${at(0.99)} ms, ` +
        `max ${sorted[sorted.length - 1].toFixed(2)} ms; first ten ${first.join(', ')} ms`,
    )
  }
} finally {
  await app.close()
}
