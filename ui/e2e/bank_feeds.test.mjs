// The bank feed against a real `velquorn --serve` and the loopback feed server of tests/fakes: a
// setup token pasted and claimed, the server's account mapped to a bank account, a sync that
// brings its lines in, and a second sync that finds them all on file. The address never reaches
// the page.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { booksScenario } from './booksInvariants.mjs'
import { answerMessage, invokeOk, navigate, startLoopbackFake, testid } from './harness.mjs'

async function startFeed() {
  const fake = await startLoopbackFake('simplefin_fake.py')
  const base = fake.base
  return {
    base,
    async serve(body) {
      const r = await fetch(`${base}/control/accounts`, { method: 'POST', body: JSON.stringify(body) })
      assert.equal(r.status, 204)
    },
    async requests() {
      return (await fetch(`${base}/control/requests`)).json()
    },
    stop: fake.stop,
  }
}

const posted = Math.floor(Date.now() / 1000) - 5 * 86400
const answer = {
  accounts: [{
    org: { name: 'First Bank' },
    id: 'acct-1',
    name: 'Everyday Checking',
    currency: 'USD',
    balance: '2450.10',
    'balance-date': posted,
    transactions: [
      { id: 'T-1', posted, amount: '-42.50', description: 'HARDWARE STORE', payee: 'Hardware' },
      { id: 'T-2', posted, amount: '1200.00', description: 'CLIENT DEPOSIT' },
    ],
  }],
}

test('a token connected, an account mapped and synced, and a second sync skipping every line', async () => {
  const feed = await startFeed()
  try {
    await booksScenario(async ({ page }) => {
      const ledger = (await invokeOk(page, 'get_accounts')).find((a) => a.is_active && a.account_number === '1010')
      const bank = await invokeOk(page, 'create_bank_account', {
        account: { name: 'Operating', account_type: 'checking', ledger_account_id: ledger.id, current_balance: 0 },
      })
      await feed.serve(answer)

      // From the bank-account list to the setup page, and the token pasted with a line break.
      await navigate(page, '/banking/accounts')
      await page.click(testid('bank-feed-link'))
      await page.waitForSelector(testid('simplefin-setup'))
      assert.equal((await page.textContent(testid('sf-status'))).trim(), 'Not Connected')
      const token = Buffer.from(`${feed.base}/claim/e2e`).toString('base64')
      await page.fill(testid('sf-token'), `${token}\n`)
      await page.click(testid('sf-connect'))
      await page.waitForSelector(`${testid('sf-status')}:has-text("Connected")`)
      assert.equal((await page.textContent(testid('sf-message'))).trim(), 'SimpleFIN connected successfully! You can now fetch your accounts.')
      const connection = await invokeOk(page, 'get_simplefin_connection')
      assert.equal(connection.access_url, 'configured')
      assert.ok(!(await page.content()).includes('u:p@'))

      // The server's account, mapped to the bank account.
      await page.click(testid('sf-fetch'))
      await page.waitForSelector(testid('sf-account'))
      assert.match(await page.textContent(testid('sf-account')), /Everyday Checking[\s\S]*First Bank · USD[\s\S]*\$2,450\.10/)
      await page.click(testid('sf-map'))
      await page.selectOption(testid('sf-bank-account'), String(bank.id))
      await page.click(testid('sf-save-mapping'))
      await page.waitForSelector(`${testid('sf-message')}:has-text("Account mapping saved.")`)
      await page.waitForSelector(`${testid('sf-account')}:has-text("Linked to: Operating")`)

      // The sync.
      await page.click(testid('sf-sync'))
      await page.waitForSelector(testid('sf-last-sync'))
      assert.equal((await page.textContent(testid('sf-message'))).trim(), 'Sync complete: 2 transactions imported, 0 skipped.')
      const lines = await invokeOk(page, 'get_bank_transactions', { filter: { bank_account_id: bank.id } })
      assert.deepEqual(lines.map((l) => l.transaction_id).sort(), ['T-1', 'T-2'])
      const mapped = await invokeOk(page, 'get_simplefin_mappings')
      assert.equal(mapped.length, 1)
      assert.ok(mapped[0].last_synced_at)
      const asked = (await feed.requests()).filter((r) => r.path === '/sf/accounts')
      assert.equal(asked.at(-1).authorization, 'Basic dTpw')
      assert.match(asked.at(-1).query, /^start-date=\d+$/)

      // Again from the bank-account list: nothing new.
      await navigate(page, '/banking/accounts')
      await page.click(testid('bank-sync-all'))
      await page.waitForSelector(testid('bank-feed-message'))
      assert.equal((await page.textContent(testid('bank-feed-message'))).trim(), 'Sync complete: 0 new transactions imported across 1 accounts.')
      assert.equal((await invokeOk(page, 'get_bank_transactions', { filter: { bank_account_id: bank.id } })).length, 2)

      // Disconnecting ends the mapping; the lines stay.
      await navigate(page, '/banking/simplefin')
      await page.click(testid('sf-disconnect'))
      await answerMessage(page, 'Are you sure you want to disconnect SimpleFIN? All account mappings will be removed.')
      await page.waitForSelector(`${testid('sf-status')}:has-text("Not Connected")`)
      assert.deepEqual(await invokeOk(page, 'get_simplefin_mappings'), [])
      assert.equal((await invokeOk(page, 'get_bank_transactions', { filter: { bank_account_id: bank.id } })).length, 2)
    })
  } finally {
    feed.stop()
  }
})
