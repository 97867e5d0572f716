// The accountant's copy against `velquorn --serve`: the business makes a copy, the copy is opened
// (the program restarts into it on the same port), the page shows the review-only banner, the
// accountant's journal entry goes back in a changes file, and after switching back to the
// business's books it is posted once and shows as already there.
import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { invoke, invokeOk, openApp, skipWelcome, until } from './harness.mjs'

const RESTART_TIMEOUT_MS = 120_000
const PASSPHRASE = 'river-stone-lamp-cloud'

/** Waits until the restarted program answers with the expected copy marker (or none). */
async function restartedInto(page, isCopy) {
  return until(
    async () => {
      const r = await invoke(page, 'get_company_settings').catch(() => null)
      if (!r || r.status !== 200) return null
      return (r.body.accountant_copy_of != null) === isCopy ? r.body : null
    },
    isCopy ? 'the copy to open' : 'the business to open',
    RESTART_TIMEOUT_MS,
  )
}

test('a copy made, opened, worked in and its entry posted back once', async () => {
  const app = await openApp()
  const files = await mkdtemp(path.join(tmpdir(), 'velquorn-accountant-'))
  try {
    const { page, server } = app
    await skipWelcome(page)
    const [business] = await invokeOk(page, 'list_companies')
    const copyFile = path.join(files, 'accountant-copy.orvoaccountant')
    const made = await invokeOk(page, 'export_accountant_copy', { path: copyFile, passphrase: PASSPHRASE })
    assert.equal(made.format, 1)

    // Opening restarts the program into the copy.
    await invoke(page, 'open_accountant_copy', { path: copyFile, passphrase: PASSPHRASE }).catch(() => null)
    const settings = await restartedInto(page, true)
    assert.match(settings.accountant_copy_of, / exported \d{4}-\d\d-\d\d \d\d:\d\d$/)
    await page.goto(server.origin + '/settings/accountant-copy')
    await page.getByTestId('accountant-copy-banner').waitFor()
    await page.getByTestId('accountant-send-back').waitFor()

    // The accountant's entry, then the business's own writes refused.
    const accounts = await invokeOk(page, 'get_accounts')
    const byNumber = (n) => accounts.find((a) => a.account_number === n).id
    await invokeOk(page, 'create_journal_entry', {
      entry: {
        entry_number: 'ADJ-1', entry_date: '2026-01-31', is_posted: true, is_adjusting: true,
        lines: [
          { account_id: byNumber('6200'), debit_amount: 125 },
          { account_id: byNumber('1000'), credit_amount: 125 },
        ],
      },
    })
    const refused = await invoke(page, 'create_customer', { customer: { company_name: 'Nope' } })
    assert.notEqual(refused.status, 200)
    await page.reload()
    await page.getByTestId('accountant-send-back').getByText('ADJ-1').waitFor()
    const changesFile = path.join(files, 'accountant-entries.orvochanges')
    const sent = await invokeOk(page, 'export_accountant_changes', { path: changesFile, passphrase: PASSPHRASE })
    assert.equal(sent.entry_count, 1)

    // Back in the business's books: posted once, and then already there.
    await invoke(page, 'switch_company', { id: business.id }).catch(() => null)
    await restartedInto(page, false)
    const posted = await invokeOk(page, 'import_accountant_changes', { path: changesFile, passphrase: PASSPHRASE })
    assert.equal(posted.length, 1)
    const preview = await invokeOk(page, 'preview_accountant_changes', { path: changesFile, passphrase: PASSPHRASE })
    assert.equal(preview.entries[0].already_imported, true)
    assert.equal(preview.can_import, false)
    const again = await invoke(page, 'import_accountant_changes', { path: changesFile, passphrase: PASSPHRASE })
    assert.match(JSON.stringify(again.body), /Every entry in this file is already in the books\./)
    await page.goto(server.origin + '/settings/accountant-copy')
    await page.getByTestId('accountant-changes-import').waitFor()
    assert.equal(await page.getByTestId('accountant-copy-banner').count(), 0)
  } finally {
    await app.close()
    await rm(files, { recursive: true, force: true })
  }
})
