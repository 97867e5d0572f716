// The Export & Backup screen against a real `velquorn --serve`: the JSON export and one table's
// CSV downloaded and read back; a schedule saved and a backup made now; "Create Backup"
// downloaded, sent back up through "Restore Backup" and seen after a restart of the program on the
// same folder; and an index damaged on purpose found by "Run Check", rebuilt into a downloaded
// file and cleared by "Repair Indexes".
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { readFile, readdir, rm } from 'node:fs/promises'
import path from 'node:path'
import { test } from 'node:test'
import { promisify } from 'node:util'
import {
  accessibilityLog,
  checkAccessibility,
  chooseFiles,
  invokeOk,
  keepBrowserFiles,
  navigate,
  newDataFolder,
  reportAccessibility,
  testid,
  withApp,
  withDataFolder,
} from './harness.mjs'

const run = promisify(execFile)
const today = () => new Date().toISOString().slice(0, 10)

/** Gives the company a name, so the first-run set-up stays away on every start. */
async function nameCompany(page) {
  const settings = await invokeOk(page, 'get_company_settings')
  await invokeOk(page, 'update_company_settings', { settings: { ...settings, company_name: 'Export Test Books' } })
  await page.reload()
  await page.waitForSelector('.app-sidebar')
}

async function companyFile(appdata) {
  const found = (await readdir(appdata, { recursive: true })).filter((f) => path.basename(f) === 'accounting.db')
  assert.equal(found.length, 1, found.join(', '))
  return path.join(appdata, found[0])
}

const customerNames = async (page) =>
  (await invokeOk(page, 'get_customers', { filter: {} })).map((c) => c.display_name).sort()

const textOf = (page, id) => page.locator(testid(id)).innerText()

test('the JSON export and a table as CSV download and read back', async () => {
  await withDataFolder('velquorn-e2e-export-', async (appdata) => {
    const files = await newDataFolder('velquorn-e2e-export-files-')
    try {
      await withApp(appdata, async ({ page, context }) => {
        await nameCompany(page)
        await invokeOk(page, 'create_customer', { customer: { company_name: 'Acme, "Quoted" Supply' } })
        await invokeOk(page, 'create_customer', { customer: { company_name: '=SUM(A1:A9)' } })
        const downloads = keepBrowserFiles(context, files)
        await navigate(page, '/settings/export')
        await page.waitForSelector(`${testid('export-table')}[data-table="customers"]`)

        await page.click(testid('export-json'))
        const document = JSON.parse(await readFile(await downloads.file(`velquorn-export-${today()}.json`), 'utf8'))
        assert.deepEqual(Object.keys(document).slice(0, 3), ['version', 'app_version', 'exported_at'])
        assert.match(document.exported_at, /\+00:00$/)
        assert.deepEqual(document.customers.map((c) => c.company_name).sort(), ['=SUM(A1:A9)', 'Acme, "Quoted" Supply'])
        for (const never of ['users', 'email_settings', 'payment_settings', 'app_settings']) assert.equal(document[never], undefined, never)
        assert.match(await textOf(page, 'export-note'), /^Exported to /)

        await page.click(`${testid('export-table')}[data-table="customers"]`)
        const csv = await readFile(await downloads.file(`customers-${today()}.csv`), 'utf8')
        const lines = csv.split('\n')
        assert.ok(lines[0].startsWith('id,'), lines[0])
        // The header, two rows, and nothing after the last line feed.
        assert.equal(lines.length, 4, csv)
        assert.equal(lines[3], '')
        assert.ok(csv.includes('"Acme, ""Quoted"" Supply"'), csv)
        assert.ok(csv.includes(",'=SUM(A1:A9),"), csv)
        assert.match(await textOf(page, 'export-note'), /^Customers exported to /)
      })
    } finally {
      await rm(files, { recursive: true, force: true })
    }
  })
})

test('a backup made from the page downloads, and the page restores it at the next start', async () => {
  await withDataFolder('velquorn-e2e-export-', async (appdata) => {
    const files = await newDataFolder('velquorn-e2e-export-files-')
    try {
      await withApp(appdata, async ({ page, context }) => {
        await nameCompany(page)
        await invokeOk(page, 'create_customer', { customer: { company_name: 'In the Backup' } })
        const downloads = keepBrowserFiles(context, files)
        await navigate(page, '/settings/export')
        await page.waitForSelector(testid('schedule-save'))
        await page.check(testid('schedule-enabled'))
        await page.click(testid('schedule-save'))
        await page.waitForSelector(`${testid('schedule-success')}:has-text("Saved. The next backup is made when it comes due.")`)

        await page.click(testid('schedule-now'))
        await page.waitForSelector(`${testid('schedule-success')}:has-text("Backed up and verified: ")`)
        const schedule = await invokeOk(page, 'get_backup_schedule')
        assert.equal(schedule.enabled, true)
        assert.equal(schedule.backups.length, 1)
        assert.ok((await textOf(page, 'schedule-success')).endsWith(schedule.backups[0].path))
        await page.waitForSelector(`${testid('schedule-backups')} li`)

        // "Create Backup" in a browser: the verified copy arrives as a download.
        const name = `velquorn-backup-${today()}.db`
        await page.click(testid('create-backup'))
        const backup = await downloads.file(name)
        await page.waitForSelector(`${testid('backup-done')}:has-text("${name}")`)
        const { stdout: check } = await run('sqlite3', [backup, 'PRAGMA integrity_check; SELECT company_name FROM customers;'])
        assert.deepEqual(check.trim().split('\n'), ['ok', 'In the Backup'])

        await invokeOk(page, 'create_customer', { customer: { company_name: 'After the Backup' } })
        assert.deepEqual(await customerNames(page), ['After the Backup', 'In the Backup'])
        // "Restore Backup": asked, then the browser's own chooser sends the downloaded file up.
        await page.click(testid('restore-backup'))
        await chooseFiles(page, () => page.click(testid('app-dialog-ok')), [backup])
        await page.waitForSelector(testid('restore-done'))
      })
      await withApp(appdata, async ({ page }) => {
        await page.waitForSelector('.app-sidebar')
        assert.deepEqual(await customerNames(page), ['In the Backup'])
      })
    } finally {
      await rm(files, { recursive: true, force: true })
    }
  })
})

test('an index pointed at another column is found by Run Check, rebuilt into a download and cleared by Repair Indexes', async (t) => {
  const a11y = accessibilityLog()
  const files = await newDataFolder('velquorn-e2e-export-files-')
  try {
    await withDataFolder('velquorn-e2e-export-', async (appdata) => {
      await withApp(appdata, async ({ page }) => {
        await nameCompany(page)
        for (const [name, email] of [['Alder Co', 'a@example.test'], ['Birch Ltd', 'b@example.test']])
          await invokeOk(page, 'create_customer', { customer: { company_name: name, email } })
      })
      const file = await companyFile(appdata)
      await run('sqlite3', [
        file,
        "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE INDEX idx_customers_email ON customers (company_name)' WHERE name = 'idx_customers_email';",
      ])
      await withApp(appdata, async ({ page, context }) => {
        await page.waitForSelector('.app-sidebar')
        await navigate(page, '/settings/export')
        await page.click(testid('run-check'))
        await page.waitForSelector(testid('health-damage'))
        assert.match(await textOf(page, 'health-damage'), /SQLite reported \d+ problems? with this file\./)
        await page.waitForSelector(testid('schedule-save'))
        a11y.add('export & backup, damage found', await checkAccessibility(page))

        // "Rebuild" in a browser: the fresh file arrives as a download and passes the check.
        const downloads = keepBrowserFiles(context, files)
        await page.click(testid('rebuild'))
        const rebuilt = await downloads.file(`velquorn-rebuilt-${today()}.db`)
        await page.waitForSelector(testid('rebuild-report'))
        assert.match(await textOf(page, 'rebuild-report'), new RegExp(`velquorn-rebuilt-${today()}\\.db`))
        const { stdout } = await run('sqlite3', [rebuilt, 'PRAGMA integrity_check; SELECT company_name FROM customers ORDER BY 1;'])
        assert.deepEqual(stdout.trim().split('\n'), ['ok', 'Alder Co', 'Birch Ltd'])

        await page.click(testid('repair-indexes'))
        await page.waitForSelector(testid('health-ok'))
        assert.equal(await page.locator(testid('database-health-banner')).count(), 0)
        assert.deepEqual(await customerNames(page), ['Alder Co', 'Birch Ltd'])
      })
    })
  } finally {
    await rm(files, { recursive: true, force: true })
  }
  reportAccessibility(t, a11y)
})
