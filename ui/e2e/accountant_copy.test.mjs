// The accountant's copy against `velquorn --serve`, through the page's own buttons: the business
// makes a copy (a download), the copy is chosen in the browser and opened (the program restarts
// into it on the same port), the page shows the review-only banner, the accountant's journal entry
// goes back in a changes file (a download), and after switching back to the business's books the
// file is chosen, looked over and posted once, and then shows as already there.
import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { test } from 'node:test'
import { chooseFiles, invoke, invokeOk, keepBrowserFiles, navigate, openApp, skipWelcome, until } from './harness.mjs'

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
    // A named company, so the first-run set-up stays away after each reload and restart.
    const own = await invokeOk(page, 'get_company_settings')
    await invokeOk(page, 'update_company_settings', { settings: { ...own, company_name: 'Copy Test Books' } })
    const [business] = await invokeOk(page, 'list_companies')
    const downloads = keepBrowserFiles(app.context, files)
    await navigate(page, '/settings/accountant-copy')
    await page.getByTestId('passphrase').fill(PASSPHRASE)
    await page.getByTestId('create-copy').click()
    const copyFile = await downloads.file('accountant-copy.orvoaccountant')
    await page.getByTestId('created').getByText('Sealed ✓ accountant-copy.orvoaccountant').waitFor()

    // Opening restarts the program into the copy.
    await chooseFiles(page, () => page.getByRole('button', { name: 'Choose…', exact: true }).click(), [copyFile])
    await page.getByTestId('peeked').waitFor()
    await page.getByTestId('open-passphrase').fill(PASSPHRASE)
    await page.getByTestId('open-copy').click()
    // The page waits for the restarted program and loads afresh into the copy by itself: a mark
    // left on the window before is gone once the banner shows.
    await page.evaluate(() => (window.beforeRestart = true))
    await page.getByRole('button', { name: 'Open & Restart' }).click()
    await page.getByTestId('accountant-copy-banner').waitFor({ timeout: RESTART_TIMEOUT_MS })
    assert.equal(await page.evaluate(() => window.beforeRestart), undefined, 'the page was not loaded afresh')
    assert.equal(new URL(page.url()).pathname, '/settings/accountant-copy')
    await page.getByTestId('accountant-send-back').waitFor()
    const settings = await restartedInto(page, true)
    assert.match(settings.accountant_copy_of, / exported \d{4}-\d\d-\d\d \d\d:\d\d$/)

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
    await page.getByTestId('send-back-passphrase').fill(PASSPHRASE)
    await page.getByTestId('send-back').click()
    const changesFile = await downloads.file('accountant-entries.orvochanges')
    await page.getByTestId('accountant-send-back').getByText('accountant-entries.orvochanges').waitFor()

    // Back in the business's books: chosen, looked over, posted once, and then already there.
    await invoke(page, 'switch_company', { id: business.id }).catch(() => null)
    await restartedInto(page, false)
    await page.goto(server.origin + '/settings/accountant-copy')
    const changes = page.getByTestId('accountant-changes-import')
    await chooseFiles(page, () => changes.getByRole('button', { name: 'Choose the file…' }).click(), [changesFile])
    await page.getByTestId('changes-passphrase').fill(PASSPHRASE)
    await page.getByTestId('changes-preview').click()
    await page.getByTestId('changes-import').click()
    await changes.getByText('Posted 1 entry from your accountant.').waitFor()
    await changes.getByText('already in your books').waitFor()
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
