import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { keysRest, typeOnFakeClock } from '@/testing/typing'
import MileageFormView from './MileageFormView.vue'
import MileageListView from './MileageListView.vue'
import MileageRatesView from './MileageRatesView.vue'
import VehicleListView from './VehicleListView.vue'
import type { MileageEntry, Vehicle } from './types'
import { trip } from './mileageFixtures'
import { q } from '@/testing/byTestid'

setUpViewTests({ now: new Date(2026, 5, 15, 12) })

const routes = [
  { path: '/', component: stand('home') },
  { path: '/mileage', component: MileageListView },
  { path: '/mileage/new', component: MileageFormView },
  { path: '/mileage/:id/edit', component: MileageFormView },
  { path: '/mileage/vehicles', component: VehicleListView },
  { path: '/settings/mileage-rates', component: MileageRatesView },
]
const open = async (path: string) => (await mountView(path, routes, { from: '/' })).wrapper
const inDialog = <T extends Element = HTMLElement>(id: string) => document.querySelector<T>(`[data-testid="${id}"]`)
const allInDialog = (id: string) => [...document.querySelectorAll<HTMLInputElement>(`[data-testid="${id}"]`)]

const summary = { total_entries: 3, total_miles: 30, total_amount: 21, pending_count: 1, approved_count: 2, reimbursed_count: 0 }

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_mileage_entries: () => [trip(3, 'approved', 5), trip(2, 'approved', 2.5), trip(1, 'pending')],
    get_mileage_summary: () => summary,
    get_mileage_summary_by_vehicle: () => [{ group_id: 0, group_name: 'No Vehicle', total_entries: 3, total_miles: 30, total_amount: 21 }],
    get_mileage_summary_by_project: () => [],
    get_mileage_summary_by_customer: () => [],
    get_vehicles: () => [],
    get_bank_accounts: () => [{ id: 4, name: 'Checking', is_active: true }],
    ...overrides,
  })
}

describe('the trip log', () => {
  it('shows the totals, the breakdown and the banner of the approved trips loaded', async () => {
    core()
    const w = await open('/mileage')
    expect(q(w, 'mileage-total-miles')[0].text()).toBe('30.0')
    expect(q(w, 'mileage-pending')[0].text()).toBe('1')
    expect(q(w, 'mileage-breakdown-row')[0].text()).toContain('No Vehicle')
    expect(q(w, 'mileage-payback-banner')[0].text()).toContain('2 approved trips waiting to be paid back \u2014 $7.50.')
    expect(q(w, 'mileage-approve')).toHaveLength(1)
    expect(q(w, 'mileage-reimburse')).toHaveLength(2)
  })

  it('says why the breakdown could not be read in place of its rows, and fetches a grouping with the filter as it stands', async () => {
    const calls = core({
      get_mileage_summary_by_project: () => {
        throw 'Database error: gone'
      },
    })
    const w = await open('/mileage')
    expect(q(w, 'mileage-breakdown-row').length).toBeGreaterThan(0)
    await w.find('#mileage-status').setValue('approved')
    await q(w, 'mileage-group-project')[0].trigger('click')
    await flushPromises()
    expect(q(w, 'mileage-breakdown-error')[0].text()).toBe('Database error: gone')
    expect(q(w, 'mileage-breakdown-row')).toHaveLength(0)
    expect(q(w, 'mileage-breakdown-empty')).toHaveLength(0)
    expect(callsOf(calls, 'get_mileage_summary_by_project')).toEqual([{ filter: { status: 'approved' } }])
    // The trips were loaded with the filter as applied, not as it stands.
    expect(callsOf(calls, 'get_mileage_entries')).toEqual([{ filter: { per_page: 100 } }])
  })

  it('asks for 100 more rows at a time, and Apply Filters starts again from 100', async () => {
    const many = Array.from({ length: 100 }, (_, i) => trip(i + 1, 'pending'))
    const calls = core({ get_mileage_entries: () => many })
    const w = await open('/mileage')
    await q(w, 'mileage-more')[0].trigger('click')
    await flushPromises()
    await q(w, 'mileage-apply')[0].trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_mileage_entries').map((c) => (c.filter as { per_page: number }).per_page)).toEqual([100, 200, 100])
  })

  it('pays back the trip of a row alone, the total following the ticks, and keeps the dialog open on a refusal', async () => {
    let refuse = true
    const calls = core({
      reimburse_mileage_entries: () => {
        if (refuse) throw 'Validation error: Approve the 2026-03-01 trip from Office to Client 1 before reimbursing it.'
        return { journal_entry_id: 9, entries: 2, total: 7.5 }
      },
    })
    const w = await open('/mileage')
    await q(w, 'mileage-reimburse')[1].trigger('click')
    await flushPromises()
    const ticks = allInDialog('mileage-payback-trip')
    expect(ticks.map((t) => t.checked)).toEqual([false, true])
    expect(inDialog('mileage-payback-total')!.textContent).toBe('Total: $2.50')
    ticks[0].click()
    await flushPromises()
    expect(inDialog('mileage-payback-total')!.textContent).toBe('Total: $7.50')
    // One active bank account is chosen for the user.
    expect(inDialog<HTMLSelectElement>('mileage-paid-from')!.value).toBe('4')
    const reference = document.querySelector<HTMLInputElement>('#mileage-reference')!
    reference.value = '   '
    reference.dispatchEvent(new Event('input'))
    inDialog<HTMLButtonElement>('mileage-payback-record')!.click()
    await flushPromises()
    expect(inDialog('mileage-payback-error')!.textContent).toBe(
      'Validation error: Approve the 2026-03-01 trip from Office to Client 1 before reimbursing it.',
    )
    refuse = false
    inDialog<HTMLButtonElement>('mileage-payback-record')!.click()
    await flushPromises()
    expect(callsOf(calls, 'reimburse_mileage_entries').at(-1)).toEqual({
      request: { entry_ids: [2, 3], date: '2026-06-15', bank_account_id: 4, reference: null },
    })
    expect(inDialog('mileage-payback')).toBeNull()
    expect(callsOf(calls, 'get_bank_accounts')).toHaveLength(1)
  })

  it('waits for a choice of bank account when there are two', async () => {
    core({
      get_bank_accounts: () => [
        { id: 4, name: 'Checking', is_active: true },
        { id: 5, name: 'Savings', is_active: true },
        { id: 6, name: 'Old', is_active: false },
      ],
    })
    const w = await open('/mileage')
    await q(w, 'mileage-payback-all')[0].trigger('click')
    await flushPromises()
    expect(allInDialog('mileage-payback-trip').map((t) => t.checked)).toEqual([true, true])
    expect(inDialog<HTMLButtonElement>('mileage-payback-record')!.disabled).toBe(true)
    expect([...document.querySelectorAll('#mileage-paid-from option')].map((o) => o.textContent)).toEqual([
      'Choose a bank account',
      'Checking',
      'Savings',
    ])
  })

  it('shows the undo refusal in the core\u2019s own words', async () => {
    core({
      get_mileage_entries: () => [trip(1, 'reimbursed')],
      undo_mileage_reimbursement: () => {
        throw "Validation error: This trip hasn't been reimbursed."
      },
    })
    const w = await open('/mileage')
    await q(w, 'mileage-undo')[0].trigger('click')
    await flushPromises()
    expect(dialogQueue[0].message).toBe('Undo this reimbursement? The payment is reversed and every trip it paid goes back to approved.')
    settleCurrentDialog(true)
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual(["Validation error: This trip hasn't been reimbursed."])
    settleCurrentDialog(true)
  })
})

describe('the trip form', () => {
  const lists = {
    get_vehicles: () => [{ id: 1, name: 'Car', year: 2024, make: 'Toyota', model: 'Camry', odometer_start: 0, is_active: true }],
    get_customers: () => [{ id: 5, display_name: 'Acme' }],
    get_projects: () => [{ id: 8, name: 'Bridge' }],
    get_accounts: () => [
      { id: 60, account_number: '6900', name: 'Employee Reimbursements', category: 'expense' },
      { id: 10, account_number: '1000', name: 'Cash', category: 'asset' },
    ],
  }

  it('takes the rate in force, works out the amount and creates the trip', async () => {
    const calls = core({
      ...lists,
      get_current_mileage_rate: (a) => ({ id: 2, effective_date: '2026-01-01', rate_per_mile: a.date === '2026-07-02' ? 0.75 : 0.7, rate_type: 'standard' }),
      create_mileage_entry: (a) => ({ ...(a.entry as object), id: 1 }),
    })
    const w = await open('/mileage/new')
    expect(w.find('h1').text()).toBe('New Mileage Entry')
    expect(w.findAll('#trip-vehicle option').map((o) => o.text())).toEqual(['No vehicle selected', 'Car - 2024 Toyota Camry'])
    expect(w.findAll('#trip-account option').map((o) => o.text())).toEqual(['Select expense account', '6900 - Employee Reimbursements'])
    await w.find('#trip-distance').setValue('12.5')
    expect((w.find('#trip-total').element as HTMLInputElement).value).toBe('$8.75')
    await w.find('#trip-from').setValue('Office')
    await w.find('#trip-to').setValue('Site')
    // A later date brings its own rate, replacing what was shown.
    await w.find('#trip-date').setValue('07/02/2026')
    await w.find('#trip-date').trigger('change')
    await w.find('#trip-date').trigger('blur')
    await flushPromises()
    await w.find('form').trigger('submit')
    await flushPromises()
    const [sent] = callsOf(calls, 'create_mileage_entry') as { entry: MileageEntry }[]
    expect(sent.entry).toMatchObject({ entry_date: '2026-07-02', starting_location: 'Office', ending_location: 'Site', distance: 12.5, rate_per_mile: 0.75, status: 'pending' })
    expect(sent.entry.total_amount).toBeCloseTo(9.375, 10)
  })

  it('reports only the failed check and sends nothing', async () => {
    const calls = core({ ...lists, get_current_mileage_rate: () => ({ id: 2, effective_date: '2026-01-01', rate_per_mile: 0.7, rate_type: 'standard' }) })
    const w = await open('/mileage/new')
    await w.find('#trip-from').setValue('Office')
    await w.find('#trip-to').setValue('Site')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(w.findAll('.form-error-banner li').map((li) => li.text())).toEqual(['Distance must be greater than zero'])
    await w.find('#trip-distance').setValue('3')
    expect(w.findAll('.form-error-banner li')).toHaveLength(0)
    expect(callsOf(calls, 'create_mileage_entry')).toHaveLength(0)
  })

  it('keeps the other lists when the projects cannot be read, and loads the trip to edit', async () => {
    core({
      ...lists,
      get_projects: () => {
        throw 'Command get_projects not found'
      },
      get_mileage_entry: () => ({ ...trip(4, 'approved'), is_billable: true, customer_id: 5 }),
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = await open('/mileage/4/edit')
    expect(w.find('h1').text()).toBe('Edit Mileage Entry')
    expect(w.findAll('#trip-project option').map((o) => o.text())).toEqual(['Select project'])
    expect(w.findAll('#trip-customer option').map((o) => o.text())).toEqual(['Select customer', 'Acme'])
    expect((w.find('#trip-status').element as HTMLSelectElement).value).toBe('approved')
    // Unticking billable clears the customer.
    const customer = () => w.find('#trip-customer').element as HTMLSelectElement
    expect(customer().selectedIndex).toBe(1)
    await w.find('#trip-billable').setValue(false)
    expect(customer().selectedIndex).toBe(0)
    expect(customer().disabled).toBe(true)
  })
})

describe('the rate and vehicle screens', () => {
  it('lists a rate of 0.7 as $0.70 and tells a failed save in its own words', async () => {
    core({
      get_mileage_rates: () => [{ id: 2, effective_date: '2026-01-01', rate_per_mile: 0.7, rate_type: 'standard', notes: null }],
      create_mileage_rate: () => {
        throw 'Database error: full'
      },
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = await open('/settings/mileage-rates')
    expect(q(w, 'rate-value')[0].text()).toBe('$0.70')
    await q(w, 'rate-add')[0].trigger('click')
    await flushPromises()
    inDialog<HTMLButtonElement>('rate-save')!.form?.dispatchEvent(new Event('submit'))
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toContain('Failed to save mileage rate. Please try again.')
    while (dialogQueue.length) settleCurrentDialog(true)
  })

  it('lists vehicles as the user asks and tells why one cannot go', async () => {
    typeOnFakeClock()
    const stored: Vehicle[] = [
      { id: 1, name: 'Car', description: null, year: 2024, make: null, model: null, license_plate: null, odometer_start: 12345, is_active: true, created_at: null },
      { id: 2, name: 'Van', description: null, year: null, make: null, model: null, odometer_start: 0, is_active: true, license_plate: '', created_at: null },
    ]
    const calls = core({
      get_vehicles: () => stored,
      delete_vehicle: () => {
        throw 'Database error: FOREIGN KEY constraint failed'
      },
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = await open('/mileage/vehicles')
    expect(q(w, 'vehicle-info').map((c) => c.text())).toEqual(['2024', '-'])
    expect(q(w, 'vehicle-odometer').map((c) => c.text())).toEqual(['12,345 mi', '0 mi'])
    // The search goes once the keys rest, as a person pauses after typing.
    await w.find('#vehicle-search').setValue('v')
    await keysRest()
    await w.find('#vehicle-search').setValue('')
    await keysRest()
    await q(w, 'vehicle-inactive')[0].setValue(true)
    await flushPromises()
    expect(callsOf(calls, 'get_vehicles')).toEqual([
      { filter: { is_active: true } },
      { filter: { search: 'v', is_active: true } },
      { filter: { is_active: true } },
      { filter: {} },
    ])
    await q(w, 'vehicle-delete')[1].trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual(['Failed to delete vehicle. It may be in use by mileage entries.'])
    settleCurrentDialog(true)
  })
})
