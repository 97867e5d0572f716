import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import FixedAssetsView from './FixedAssetsView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { heldAnswer } from '@/testing/heldAnswer'
import { methodLabel, newAsset, runMessage, undoMessage, type FixedAsset } from './fixedAssets'
import { one, q } from '@/testing/byTestid'

const ACCOUNTS = [
  { id: 15, account_number: '1500', name: 'Equipment', account_type_id: 4, category: 'asset', is_active: true },
  { id: 16, account_number: '1510', name: 'Accumulated Depreciation', account_type_id: 4, category: 'asset', is_active: true },
  { id: 17, account_number: '1520', name: 'Old Equipment', account_type_id: 4, category: 'asset', is_active: false },
  { id: 66, account_number: '6600', name: 'Depreciation Expense', account_type_id: 15, category: 'expense', is_active: true },
  { id: 10, account_number: '1010', name: 'Checking', account_type_id: 1, category: 'asset', is_active: true },
]
const BANKS = [
  { id: 1, name: 'Old bank', ledger_account_id: 11, is_active: false },
  { id: 2, name: 'Operating', ledger_account_id: 10, is_active: true },
]

/** A stored asset: the new-asset defaults of the screen's accounts, bought in January 2024 for 1,200. */
function asset(id: number, fields: Partial<FixedAsset> = {}): FixedAsset {
  return {
    ...newAsset(ACCOUNTS, '2024-01-15'),
    id,
    name: `Asset ${id}`,
    description: null,
    cost: 1200,
    disposed_date: null,
    disposal_proceeds: null,
    notes: null,
    book_value: 1200,
    depreciated_through: null,
    ...fields,
  }
}

const MONTHS = [
  { period_end: '2024-06-30', amount: 20, accumulated: 20, book_value: 980, posted: true },
  { period_end: '2024-07-31', amount: 20, accumulated: 40, book_value: 960, posted: false },
]

function core(list: FixedAsset[], overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_accounts: () => ACCOUNTS,
    get_bank_accounts: () => BANKS,
    list_fixed_assets: () => list,
    get_depreciation_schedule: () => MONTHS,
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/ledger/fixed-assets', [
    { path: '/ledger/fixed-assets', component: FixedAssetsView },
    { path: '/ledger/accounts', component: stand('accounts') },
  ])
  await flushPromises()
  return view.wrapper
}

setUpViewTests({ now: new Date(2024, 5, 15, 9, 0) })

describe('the fixed asset screen', () => {
  it('starts empty, posting through the end of last month', async () => {
    core([])
    const w = await open()
    expect(one(w, 'fa-empty').text()).toBe('No fixed assets yet.')
    expect((one(w, 'fa-through').element as HTMLInputElement).value).toBe('05/31/2024')
    expect(q(w, 'fa-form')).toHaveLength(0)
  })

  it('lists each asset with its figures and the actions its state allows', async () => {
    core([
      asset(1, { name: 'Van', depreciated_through: '2024-05-31', accumulated: 100, book_value: 1100 }),
      asset(2, { name: 'Lathe', useful_life_months: 30, method: 'declining_balance' }),
      asset(3, { name: 'Lot', status: 'disposed', disposed_date: '2024-04-02', method: 'none' }),
    ])
    const w = await open()
    const rows = q(w, 'fa-row')
    expect(rows).toHaveLength(3)
    expect(rows[0].get('[data-testid="fa-through-cell"]').text()).toBe('2024-05-31')
    expect(rows[0].get('[data-testid="fa-book-value"]').text()).toBe('$1,100.00')
    expect(rows[0].findAll('[data-testid="fa-delete"]')).toHaveLength(0)
    expect(rows[1].get('[data-testid="fa-through-cell"]').text()).toBe('—')
    expect(rows[1].findAll('[data-testid="fa-delete"]')).toHaveLength(1)
    expect(rows[1].get('[data-testid="fa-method-label"]').text()).toBe('Declining balance, 2.5 years')
    expect(rows[2].classes()).toContain('fa-disposed')
    expect(rows[2].get('[data-testid="fa-through-cell"]').text()).toBe('Disposed 2024-04-02')
    expect(rows[2].findAll('button').map((b) => b.text())).toEqual(['Lot', 'Undo disposal'])
  })

  it('adds an asset with the usual accounts, previews it, and saves the life in months', async () => {
    const calls = core([], { save_fixed_asset: () => 5 })
    const w = await open()
    await one(w, 'fa-add').trigger('click')
    expect(one(w, 'fa-form').find('h2').text()).toBe('New asset')
    // Only active fixed-asset accounts for the asset; expense accounts for the expense.
    expect(one(w, 'fa-asset-account').findAll('option').map((o) => o.text())).toEqual([
      '1500 - Equipment',
      '1510 - Accumulated Depreciation',
    ])
    expect(one(w, 'fa-expense-account').findAll('option').map((o) => o.text())).toEqual(['6600 - Depreciation Expense'])
    await flushPromises()
    expect(callsOf(calls, 'get_depreciation_schedule')).toHaveLength(0)  // no cost yet

    await one(w, 'fa-name').setValue('Press')
    await one(w, 'fa-cost').setValue('1000')
    await one(w, 'fa-cost').trigger('blur')
    await one(w, 'fa-life').setValue('2.5')
    await flushPromises()
    const asked = callsOf(calls, 'get_depreciation_schedule').at(-1)?.asset as FixedAsset
    expect(asked.useful_life_months).toBe(30)
    expect(one(w, 'fa-preview').text()).toBe('$20.00 a month from 2024-06-30, ending 2024-07-31 at $960.00.')

    await one(w, 'fa-method').setValue('none')
    await flushPromises()
    expect(q(w, 'fa-life')).toHaveLength(0)
    expect(q(w, 'fa-preview')).toHaveLength(0)
    await one(w, 'fa-method').setValue('straight_line')
    await flushPromises()

    await one(w, 'fa-form').trigger('submit')
    await flushPromises()
    const saved = callsOf(calls, 'save_fixed_asset')[0].asset as FixedAsset
    expect(saved).toMatchObject({
      name: 'Press',
      cost: 1000,
      useful_life_months: 30,
      depreciation_start: null,
      asset_account_id: 15,
      accumulated_account_id: 16,
      expense_account_id: 66,
      acquired_date: '2024-06-15',
      in_service_date: '2024-06-15',
      method: 'straight_line',
    })
    expect(q(w, 'fa-form')).toHaveLength(0)
    expect(callsOf(calls, 'list_fixed_assets')).toHaveLength(2)
  })

  it('offers a new asset only once the accounts it starts with are read', async () => {
    // An asset added before the accounts came had none chosen, and its save was refused.
    const accounts = heldAnswer()
    const calls = core([], { get_accounts: () => accounts.hold(ACCOUNTS), save_fixed_asset: () => 5 })
    const w = await open()
    expect((one(w, 'fa-add').element as HTMLButtonElement).disabled).toBe(true)
    expect(q(w, 'fa-empty')).toHaveLength(0)
    expect(one(w, 'fa-loading').text()).toBe('Loading...')

    await accounts.releaseLast()
    expect(one(w, 'fa-empty').text()).toBe('No fixed assets yet.')
    await one(w, 'fa-add').trigger('click')
    await one(w, 'fa-name').setValue('Van')
    await one(w, 'fa-form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'save_fixed_asset')[0].asset).toMatchObject({ asset_account_id: 15, accumulated_account_id: 16, expense_account_id: 66 })
  })

  it('saves a land parcel with no life, and keeps the form open with the core refusal', async () => {
    const calls = core([], {
      save_fixed_asset: () => {
        throw 'Validation error: Give the asset a name'
      },
    })
    const w = await open()
    await one(w, 'fa-add').trigger('click')
    await one(w, 'fa-method').setValue('none')
    await one(w, 'fa-form').trigger('submit')
    await flushPromises()
    expect((callsOf(calls, 'save_fixed_asset')[0].asset as FixedAsset).useful_life_months).toBe(0)
    expect(one(w, 'fa-error').text()).toBe('Validation error: Give the asset a name')
    expect(q(w, 'fa-form')).toHaveLength(1)
  })

  it('posts depreciation and words the run', async () => {
    let run = { entries: [{ period_end: '2024-04-30', journal_entry_id: 3, amount: 20, assets: 1 }, { period_end: '2024-05-31', journal_entry_id: 4, amount: 20, assets: 1 }], total: 40 }
    const calls = core([asset(1)], { post_depreciation: () => run })
    const w = await open()
    await one(w, 'fa-post').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'post_depreciation')).toEqual([{ throughDate: '2024-05-31' }])
    expect(one(w, 'fa-message').text()).toBe('Posted $40.00 of depreciation for 2 months, through 2024-05-31.')
    run = { entries: [], total: 0 }
    await one(w, 'fa-post').trigger('click')
    await flushPromises()
    expect(one(w, 'fa-message').text()).toBe('Depreciation is already posted through 2024-05-31.')
  })

  it('asks before taking back the last month', async () => {
    let reply: string | null = '2024-05-31'
    const calls = core([asset(1)], { undo_last_depreciation: () => reply })
    const w = await open()
    await one(w, 'fa-undo-month').trigger('click')
    expect(dialogQueue[0].message).toBe('Take back the most recent month of depreciation, for every asset?')
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'undo_last_depreciation')).toHaveLength(0)
    await one(w, 'fa-undo-month').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(one(w, 'fa-message').text()).toBe('Depreciation for the month ending 2024-05-31 was taken back.')
    reply = null
    await one(w, 'fa-undo-month').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(one(w, 'fa-message').text()).toBe('No depreciation has been posted.')
  })

  it('shows one schedule at a time and hides it on a second click', async () => {
    const calls = core([asset(1, { name: 'Van' }), asset(2, { name: 'Lathe' })])
    const w = await open()
    const names = () => q(w, 'fa-name')
    await names()[0].trigger('click')
    await flushPromises()
    expect(q(w, 'fa-schedule')).toHaveLength(1)
    expect(q(w, 'fa-schedule-month').map((r) => r.findAll('td').map((c) => c.text()))).toEqual([
      ['2024-06-30', '$20.00', '$20.00', '$980.00', 'Posted'],
      ['2024-07-31', '$20.00', '$40.00', '$960.00', ''],
    ])
    expect((callsOf(calls, 'get_depreciation_schedule')[0].asset as FixedAsset).name).toBe('Van')
    await names()[1].trigger('click')
    await flushPromises()
    expect(q(w, 'fa-schedule')).toHaveLength(1)
    expect((callsOf(calls, 'get_depreciation_schedule')[1].asset as FixedAsset).name).toBe('Lathe')
    await names()[1].trigger('click')
    await flushPromises()
    expect(q(w, 'fa-schedule')).toHaveLength(0)
  })

  it('disposes with the money account only when money came in, and undoes it', async () => {
    const calls = core([asset(7, { name: 'Van' })], { dispose_fixed_asset: () => 99, undo_asset_disposal: () => null })
    const w = await open()
    await one(w, 'fa-dispose').trigger('click')
    await flushPromises()
    expect(document.body.textContent).toContain('Sell or dispose of Van')
    const dialog = () => document.body.querySelector('[data-testid="fa-dispose-dialog"]') as HTMLElement
    expect(dialog().querySelector('[data-testid="fa-proceeds-account"]')).toBeNull()
    const confirm = () => dialog().querySelector('[data-testid="fa-dispose-confirm"]') as HTMLButtonElement
    confirm().click()
    await flushPromises()
    expect(callsOf(calls, 'dispose_fixed_asset')[0]).toEqual({
      request: { asset_id: 7, date: '2024-06-15', proceeds: 0, proceeds_account_id: null },
    })
    expect(one(w, 'fa-message').text()).toBe('Van was taken off the books.')

    await one(w, 'fa-dispose').trigger('click')
    await flushPromises()
    const proceeds = dialog().querySelector('[data-testid="fa-proceeds"]') as HTMLInputElement
    proceeds.value = '500'
    proceeds.dispatchEvent(new Event('input'))
    proceeds.dispatchEvent(new Event('blur'))
    await flushPromises()
    const account = dialog().querySelector('[data-testid="fa-proceeds-account"]') as HTMLSelectElement
    expect(account.value).toBe('10')  // the first active bank's ledger account
    confirm().click()
    await flushPromises()
    expect(callsOf(calls, 'dispose_fixed_asset')[1]).toEqual({
      request: { asset_id: 7, date: '2024-06-15', proceeds: 500, proceeds_account_id: 10 },
    })
  })

  it('asks before undoing a disposal and before deleting', async () => {
    const calls = core([asset(3, { name: 'Lot', status: 'disposed', disposed_date: '2024-04-02' }), asset(4, { name: 'Desk' })], {
      undo_asset_disposal: () => null,
      delete_fixed_asset: () => null,
    })
    const w = await open()
    await one(w, 'fa-undo-disposal').trigger('click')
    expect(dialogQueue[0].message).toBe('Put Lot back in service? The disposal entry comes off.')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'undo_asset_disposal')).toEqual([{ assetId: 3 }])
    await one(w, 'fa-delete').trigger('click')
    expect(dialogQueue[0].message).toBe('Delete Desk? Nothing has been posted for it.')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_fixed_asset')).toEqual([{ id: 4 }])
  })
})

describe('the fixed asset words', () => {
  it.each([
    [{ method: 'none', useful_life_months: 0 }, 'Not depreciated'],
    [{ method: 'straight_line', useful_life_months: 60 }, 'Straight line, 5 years'],
    [{ method: 'straight_line', useful_life_months: 30 }, 'Straight line, 2.5 years'],
    [{ method: 'declining_balance', useful_life_months: 7 }, 'Declining balance, 0.6 years'],
  ])('labels %o as %s', (a, label) => {
    expect(methodLabel(a)).toBe(label)
  })

  it('words a one-month run and an undo with nothing posted', () => {
    expect(runMessage({ entries: [{ period_end: '2024-01-31', journal_entry_id: 1, amount: 5, assets: 1 }], total: 5 }, '2024-02-10')).toBe(
      'Posted $5.00 of depreciation for 1 month, through 2024-01-31.',
    )
    expect(undoMessage(null)).toBe('No depreciation has been posted.')
  })
})
