// The Companies page and the settings page against `velquorn --serve`: creating a company,
// switching to it (the program restarts and the page carries on with the new process), renaming
// and deleting; and settings that are still there after the page is loaded again.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { invoke, invokeOk, openApp, skipWelcome } from './harness.mjs'

// Start-up migrates the new company's database; a sanitizer build needs a while for that.
const RESTART_TIMEOUT_MS = 120_000

const companies = (page) => invokeOk(page, 'list_companies')

/** Answers the page's own message dialog with OK and gives its text. */
async function acknowledge(page) {
  const message = page.getByTestId('app-dialog-message')
  await message.waitFor()
  const text = await message.textContent()
  await page.getByTestId('app-dialog-ok').click()
  return text
}

test('create a company, switch to it across a restart, rename it, delete the other', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page, server } = app
    await page.goto(server.origin + '/settings/companies')
    await skipWelcome(page)
    await page.locator('#main-content').getByRole('heading', { name: 'Companies', exact: true }).waitFor()
    // The shell may list companies elsewhere (its company menu); these are the page's own rows.
    const rows = page.getByTestId('company-list')
    const first = rows.locator('li.company.current')
    await first.waitFor()
    const [original] = await companies(page)
    assert.equal(original.is_active, true)

    // Create: the name is trimmed, and the new company is listed but not opened.
    await page.getByTestId('create-company').click()
    await page.getByTestId('new-company-name').fill('  Second Books  ')
    await page.getByRole('button', { name: 'Create', exact: true }).click()
    const second = rows.locator('li.company', { hasText: 'Second Books' })
    await second.waitFor()
    assert.equal(await second.locator('.badge', { hasText: 'Current' }).count(), 0)
    const created = (await companies(page)).find((c) => c.name === 'Second Books')
    assert.ok(created, 'the new company is listed')
    assert.match(created.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)

    // Switch: the program restarts on the same address with the same access, and the page
    // reloads into the newly opened company.
    await second.getByRole('button', { name: 'Switch to' }).click()
    const dialog = page.locator('.confirm-dialog')
    await dialog.getByText('Velquorn will restart and open Second Books.', { exact: false }).waitFor()
    await dialog.getByRole('button', { name: 'Switch & Restart' }).click()
    await rows
      .locator('li.company.current', { hasText: 'Second Books' })
      .waitFor({ timeout: RESTART_TIMEOUT_MS })
    const settings = await invoke(page, 'get_company_settings')
    assert.equal(settings.status, 200)
    assert.equal(settings.body.company_name, 'Second Books')
    assert.equal(new URL(page.url()).pathname, '/settings/companies')

    // Rename the open company: its own settings carry the new name.
    const current = rows.locator('li.company.current')
    await current.getByRole('button', { name: 'Rename' }).click()
    const field = current.locator('input.rename-input')
    await field.fill('Second Books Ltd')
    await field.press('Enter')
    await rows.locator('li.company.current', { hasText: 'Second Books Ltd' }).waitFor()
    assert.equal((await invoke(page, 'get_company_settings')).body.company_name, 'Second Books Ltd')

    // Delete the company that is no longer open; the open one offers no Delete.
    assert.equal(await current.getByRole('button', { name: 'Delete' }).count(), 0)
    const other = rows
      .locator('li.company', { hasText: original.name })
      .filter({ hasNot: page.locator('.badge-success') })
    await other.getByRole('button', { name: 'Delete' }).click()
    await dialog.getByRole('button', { name: 'Delete' }).click()
    await rows.locator('li.company').nth(1).waitFor({ state: 'detached' })
    const left = await companies(page)
    assert.deepEqual(
      left.map((c) => [c.name, c.is_active]),
      [['Second Books Ltd', true]],
    )
    // The last company can be neither deleted nor left.
    assert.equal(await rows.getByRole('button', { name: 'Delete' }).count(), 0)
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})

test('company settings, wording and tax rates are there again after a reload', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page, server } = app
    await page.goto(server.origin + '/settings')
    await skipWelcome(page)
    await page.locator('#main-content').getByRole('heading', { name: 'Settings', exact: true }).waitFor()
    const company = page.getByTestId('company-form')
    // The stored settings replace the starting copy.
    await page.waitForFunction(() => document.querySelector('#company-name')?.value === 'My Company')

    await company.locator('#company-name').fill('Acme Trading')
    await company.locator('#city').fill('Springfield')
    await company.locator('#state').selectOption('IL')
    await company.getByRole('button', { name: 'Save Changes' }).click()
    assert.equal(await acknowledge(page), 'Settings saved successfully!')

    // A save from another tab sends the whole copy.
    await page.getByRole('tab', { name: 'Invoicing' }).click()
    const invoicing = page.getByTestId('invoicing-form')
    await invoicing.locator('#invoice-prefix').fill('AC-')
    await invoicing.locator('#next-invoice').fill('2001')
    await invoicing.getByText('Your next invoice will be AC-2001.').waitFor()
    await invoicing.getByRole('button', { name: 'Save Changes' }).click()
    assert.equal(await acknowledge(page), 'Settings saved successfully!')

    const wording = page.getByTestId('wording-form')
    await wording.locator('#wording-title').fill('  STATEMENT OF DUES ')
    await wording.locator('#wording-bill_to').fill('')
    await wording.getByRole('button', { name: 'Save Wording' }).click()
    await wording.getByText('Document wording saved.').waitFor()
    assert.equal(await wording.locator('#wording-title').inputValue(), 'STATEMENT OF DUES')
    assert.equal(await wording.locator('#wording-bill_to').inputValue(), 'Bill To')

    await page.getByRole('tab', { name: 'Tax Rates' }).click()
    const rates = page.getByTestId('tax-rates')
    await rates.getByText('No tax rates configured.').waitFor()
    await rates.getByRole('button', { name: 'Add Tax Rate' }).click()
    const dialog = page.getByTestId('tax-rate-dialog')
    await dialog.locator('#tax-rate-name').fill('State Sales Tax')
    await dialog.locator('#tax-rate-rate').fill('6.25')
    await dialog.locator('#tax-rate-default').check()
    await dialog.getByRole('button', { name: 'Save' }).click()
    await dialog.waitFor({ state: 'detached' })
    await rates.getByRole('cell', { name: 'State Sales Tax' }).waitFor()

    await page.reload()
    await page.waitForFunction(() => document.querySelector('#company-name')?.value === 'Acme Trading')
    assert.equal(await page.locator('#city').inputValue(), 'Springfield')
    assert.equal(await page.locator('#state').inputValue(), 'IL')
    await page.getByRole('tab', { name: 'Invoicing' }).click()
    assert.equal(await page.locator('#invoice-prefix').inputValue(), 'AC-')
    assert.equal(await page.locator('#next-invoice').inputValue(), '2001')
    await page.waitForFunction(
      () => document.querySelector('#wording-title')?.value === 'STATEMENT OF DUES',
    )
    await page.getByRole('tab', { name: 'Tax Rates' }).click()
    const row = page.getByTestId('tax-rates').getByRole('row', { name: /State Sales Tax/ })
    assert.match(await row.textContent(), /6\.25%/)
    assert.match(await row.textContent(), /✓/)
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})

test('a non-profit sets up its chart from the settings screen once; a second run changes nothing', async () => {
  const app = await openApp()
  let exitCode
  try {
    const { page, server } = app
    await page.goto(server.origin + '/settings')
    await skipWelcome(page)
    const company = page.getByTestId('company-form')
    await page.waitForFunction(() => document.querySelector('#company-name')?.value === 'My Company')
    await company.locator('#entity-type').selectOption('nonprofit')
    const setUp = company.getByRole('button', { name: 'Set up', exact: true })
    await setUp.click()
    await company.getByText(/^Renamed: Owner Capital → Net Assets Without Donor Restrictions/).waitFor()
    await company.getByText(/^Classes added: Program Services, Management & General, Fundraising$/).waitFor()

    const accounts = await invokeOk(page, 'get_accounts_including_inactive')
    const byNumber = new Map(accounts.map((a) => [a.account_number, a]))
    assert.equal(byNumber.get('4000').name, 'Contributions')
    assert.equal(byNumber.get('1200').is_active, false)
    assert.equal(byNumber.get('4400').name, 'Grants')

    await setUp.click()
    await company.getByText('Nothing to change — your chart is already set up this way.').waitFor()
    assert.equal((await invokeOk(page, 'get_accounts_including_inactive')).length, accounts.length)
    assert.deepEqual(app.errors, [])
  } finally {
    exitCode = await app.close()
  }
  assert.equal(exitCode, 0)
})
