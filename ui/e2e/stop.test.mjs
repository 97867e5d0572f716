// Stopping `velquorn --serve` with SIGTERM while a call is under way: the server stops taking
// new connections, the call in flight finishes and its answer reaches the page, the program ends
// with 0, and the company file is left closed clean (no write-ahead log to recover, the
// integrity check passes, the call's own write is there).
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readdirSync } from 'node:fs'
import { rm } from 'node:fs/promises'
import net from 'node:net'
import path from 'node:path'
import { test } from 'node:test'
import { invoke, invokeOk, newDataFolder, openApp, startSmtpPeer, until } from './harness.mjs'

/**
 * A relay in front of the mail server that holds the server's greeting back until release():
 * a call that sends mail through it waits, mid-call, for as long as the test likes.
 * Gives { port, connected (a promise), release(), close() }.
 */
async function heldRelay(targetPort) {
  let release
  const released = new Promise((resolve) => (release = resolve))
  let connected
  const reached = new Promise((resolve) => (connected = resolve))
  const sockets = []
  const server = net.createServer((client) => {
    const upstream = net.connect(targetPort, '127.0.0.1')
    sockets.push(client, upstream)
    client.pipe(upstream)
    released.then(() => upstream.pipe(client))
    for (const s of [client, upstream]) s.on('error', () => {})
    connected()
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return {
    port: server.address().port,
    connected: reached,
    release,
    close() {
      for (const s of sockets) s.destroy()
      server.close()
    },
  }
}

/** True once nothing listens on the port any more. */
function refuses(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1')
    s.on('connect', () => {
      s.destroy()
      resolve(false)
    })
    s.on('error', (e) => resolve(e.code === 'ECONNREFUSED'))
  })
}

const sql = (file, query) => execFileSync('sqlite3', [file, query], { encoding: 'utf8' }).trim()

test('a stop in the middle of a call answers it and closes the company file clean', async () => {
  const peer = await startSmtpPeer()
  const relay = await heldRelay(peer.port)
  const appdata = await newDataFolder()
  const app = await openApp({ appdata })
  let exitCode
  try {
    const { page, server } = app
    await invokeOk(page, 'update_email_settings', {
      settings: {
        ...(await invokeOk(page, 'get_email_settings')),
        smtp_host: '127.0.0.1',
        smtp_port: relay.port,
        smtp_username: 'billing',
        smtp_password: 's3cret',
        smtp_encryption: 'none',
        from_email: 'billing@harbor.example',
        from_name: 'Harbor Billing',
      },
    })
    const customer = await invokeOk(page, 'create_customer', {
      customer: { company_name: 'Acme Supply', email: 'ap@acme.example' },
    })
    const invoice = await invokeOk(page, 'create_invoice', {
      invoice: {
        invoice_number: 'INV-7101',
        customer_id: customer.id,
        invoice_date: '2026-03-01',
        due_date: '2099-03-31',
        status: 'draft',
        subtotal: 100,
        total: 100,
        balance_due: 100,
        line_items: [{ description: 'Shelving', quantity: 1, unit_price: 100 }],
      },
    })

    // E-mailing the invoice waits on the held mail server: the call is under way.
    const sending = invoke(page, 'send_entity_email', {
      request: { entity_type: 'invoice', entity_id: invoice.id, recipient_email: 'ap@acme.example', attach_pdf: false },
    })
    await relay.connected
    const stopped = server.stop()  // SIGTERM
    await until(() => refuses(server.port), 'the server to stop listening')
    relay.release()

    const answer = await sending
    assert.equal(answer.status, 200, JSON.stringify(answer.body))
    assert.equal(answer.body.success, true, JSON.stringify(answer.body))
    exitCode = await stopped
    assert.equal(exitCode, 0, server.output().stderr)
    assert.equal(peer.received().length, 1)

    const companies = path.join(appdata, 'com.velquorn.velquorn', 'companies')
    const [company] = readdirSync(companies)
    const file = path.join(companies, company, 'accounting.db')
    assert.equal(existsSync(`${file}-wal`), false, 'a write-ahead log was left to recover')
    assert.equal(sql(file, 'PRAGMA integrity_check'), 'ok')
    assert.equal(sql(file, `SELECT status FROM invoices WHERE id = ${invoice.id}`), 'sent')
    assert.equal(sql(file, `SELECT status FROM email_log WHERE entity_id = ${invoice.id}`), 'sent')
  } finally {
    exitCode = await app.close()
    relay.close()
    await peer.stop()
    await rm(appdata, { recursive: true, force: true })
  }
  assert.equal(exitCode, 0)
})
