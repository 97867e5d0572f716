// The Web Connector page against a real `velquorn --serve` and an outside program's service of
// tests/fakes: a .qwc file naming the service is connected with its password, synced at once
// when the page asks, and the run's outcomes are shown with links to what it brought in.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { booksScenario } from './booksInvariants.mjs'
import { answerMessage, BLOCKING_IMPACTS, checkAccessibility, invokeOk, navigate, startLoopbackFake, testid } from './harness.mjs'

async function startService() {
  const fake = await startLoopbackFake('web_connector_fake.py')
  const base = fake.base
  return {
    base,
    async script(answers) {
      const r = await fetch(`${base}/control/script`, { method: 'POST', body: JSON.stringify(answers) })
      assert.equal(r.status, 204)
    },
    async requests() {
      return (await fetch(`${base}/control/requests`)).json()
    },
    stop: fake.stop,
  }
}

const customerAdd = (name) =>
  '<?xml version="1.0"?><?qbxml version="13.0"?><QBXML><QBXMLMsgsRq onError="stopOnError">' +
  `<CustomerAddRq requestID="1"><CustomerAdd><Name>${name}</Name></CustomerAdd></CustomerAddRq>` +
  '</QBXMLMsgsRq></QBXML>'

test('a .qwc file connected, synced at once, its outcomes shown and the password never on the page', async () => {
  const service = await startService()
  try {
    await booksScenario(async ({ page }) => {
      await service.script({
        authenticate: [{ strings: ['ticket-e2e', ''] }],
        sendRequestXML: [{ result: customerAdd('Corner Cafe') }],
        receiveResponseXML: [{ result: '100' }],
      })
      await navigate(page, '/settings/quickbooks-connector')
      await page.waitForSelector(testid('qbwc-none'))

      const qwc =
        '<?xml version="1.0"?><QBWCXML><AppName>Corner Store</AppName>' +
        `<AppURL>${service.base}/qbwc</AppURL><UserName>corner</UserName>` +
        '<Scheduler><RunEveryNMinutes>15</RunEveryNMinutes></Scheduler></QBWCXML>'
      await page.setInputFiles(testid('qwc-file'), { name: 'corner.qwc', mimeType: 'application/xml', buffer: Buffer.from(qwc) })
      await page.waitForSelector(testid('qwc-chosen'))
      assert.equal((await page.textContent(testid('qwc-app-name'))).trim(), 'Corner Store')
      await page.fill(testid('qwc-password'), 'issued-secret')
      await page.click(testid('qwc-connect'))
      await answerMessage(page, 'Corner Store is connected. Sync it now?')

      await page.waitForSelector(testid('qbwc-result'))
      const calls = (await service.requests()).map((r) => r.soap_action)
      assert.deepEqual(calls, [
        'clientVersion', 'authenticate', 'sendRequestXML', 'receiveResponseXML', 'closeConnection',
      ].map((m) => `"http://developer.intuit.com/${m}"`))
      const rows = await page.$$eval(`${testid('qbwc-outcome')}`, (trs) =>
        trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent.trim())))
      assert.deepEqual(rows, [['CustomerAdd', 'Customer Corner Cafe', 'Done']])
      const message = (await page.textContent(testid('qbwc-result-message'))).trim()
      assert.equal(message, '1 brought in.')
      const [customer] = await invokeOk(page, 'get_customers', { filter: { search: 'Corner Cafe' } })
      assert.ok(customer, 'the customer is in the books')
      assert.equal(await page.getAttribute(`${testid('qbwc-result')} a`, 'href'), `/customers/${customer.id}`)
      const [connection] = await invokeOk(page, 'list_qbwc_connections')
      assert.equal(connection.last_message, message)
      assert.equal(connection.run_every_minutes, 15)
      assert.equal(connection.has_password, true)
      await page.waitForSelector(`${testid('qbwc-last-run')}:has-text("${message}")`)
      assert.ok(!(await page.content()).includes('issued-secret'))

      const findings = (await checkAccessibility(page, testid('qbwc-page'))).filter((f) => BLOCKING_IMPACTS.has(f.impact))
      assert.deepEqual(findings, [])
    })
  } finally {
    service.stop()
  }
})
