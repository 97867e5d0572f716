import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import AppHeader from './AppHeader.vue'

import { invoke } from '@/testing/invokeMock'
import { nextNavigation, routerWithoutScreens } from '@/testing/navigation'

function iso(daysFromToday: number): string {
  return new Date(Date.now() + daysFromToday * 86_400_000).toISOString().slice(0, 10)
}

const invoices = Array.from({ length: 7 }, (_, i) => ({
  id: i + 1,
  invoice_number: `INV-${i + 1}`,
  customer_name: `Customer ${i + 1}`,
  due_date: iso(-(i + 2)),
  balance_due: 100 * (i + 1),
}))

const bills = [
  ...Array.from({ length: 4 }, (_, i) => ({
    id: i + 1,
    bill_number: `B-${i + 1}`,
    vendor_name: `Vendor ${i + 1}`,
    status: 'unpaid',
    due_date: iso(-(i + 1)),
    balance_due: 50,
  })),
  { id: 10, bill_number: 'B-10', vendor_name: 'Paid Co', status: 'paid', due_date: iso(-30), balance_due: 0 },
  { id: 11, bill_number: 'B-11', vendor_name: 'Void Co', status: 'void', due_date: iso(-30), balance_due: 0 },
  { id: 12, bill_number: 'B-12', vendor_name: 'Today Co', status: 'unpaid', due_date: iso(0), balance_due: 5 },
]

function answer(replies: Record<string, unknown>) {
  invoke.mockImplementation(async (name: string) => {
    if (!(name in replies)) throw `Command ${name} not found`
    const reply = replies[name]
    if (reply instanceof Error) throw reply.message
    return reply
  })
}

let wrapper: VueWrapper | null = null

async function mountHeader(path = '/') {
  const router = routerWithoutScreens()
  await router.push(path)
  wrapper = mount(AppHeader, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router }
}

beforeEach(() => {
  invoke.mockReset()
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('AppHeader', () => {
  it('shows the route title, or the product name on an unknown path', async () => {
    answer({ get_invoices: [], get_bills: [], get_pending_receipts_count: 0 })
    const { wrapper: w, router } = await mountHeader('/invoices/new')
    expect(w.get('[data-testid="header-title"]').text()).toBe('New Invoice')
    await router.push('/nowhere')
    expect(w.get('[data-testid="header-title"]').text()).toBe('Velquorn')
  })

  it('sends the three checks together with their arguments', async () => {
    answer({ get_invoices: [], get_bills: [], get_pending_receipts_count: 0 })
    await mountHeader()
    expect(invoke.mock.calls).toEqual([
      ['get_invoices', { filter: { overdue_only: true } }],
      ['get_bills', { filter: {} }],
      ['get_pending_receipts_count'],
    ])
  })

  it('counts 7 invoices, 4 overdue bills and pending receipts as 12, lists 5 invoices and all bills', async () => {
    answer({ get_invoices: invoices, get_bills: bills, get_pending_receipts_count: 2 })
    const { wrapper: w, router } = await mountHeader()
    expect(w.get('[data-testid="notifications-badge"]').text()).toBe('9+')

    await w.get('[data-testid="notifications-button"]').trigger('click')
    await flushPromises()
    const panel = w.get('[data-testid="notifications-panel"]')
    expect(panel.text()).toContain('Notifications')
    expect(panel.text()).toContain('12 items need attention')

    const invoiceRows = panel.findAll('[data-testid="overdue-invoices"] button')
    expect(invoiceRows.slice(0, 5).map((r) => r.get('.row-title').text())).toEqual([
      'INV-1 - Customer 1',
      'INV-2 - Customer 2',
      'INV-3 - Customer 3',
      'INV-4 - Customer 4',
      'INV-5 - Customer 5',
    ])
    expect(invoiceRows).toHaveLength(6)
    expect(invoiceRows[5].text()).toBe('View all 7 overdue invoices')
    expect(invoiceRows[0].find('.row-sub').text()).toBe('$100.00 · 2 days overdue')

    const billRows = panel.findAll('[data-testid="overdue-bills"] button')
    expect(billRows.map((r) => r.text())).not.toContain('View all')
    expect(billRows).toHaveLength(4)
    expect(billRows[0].find('.row-sub').text()).toBe('$50.00 · 1 day overdue')

    const receipts = panel.get('[data-testid="pending-receipts"]')
    expect(receipts.text()).toContain('2 pending receipts')
    expect(receipts.text()).toContain('Waiting for review')

    const landed = nextNavigation(router)
    await invoiceRows[5].trigger('click')
    await landed
    expect(router.currentRoute.value.path).toBe('/invoices')
    expect(w.find('[data-testid="notifications-panel"]').exists()).toBe(false)
  })

  it('opens a record from its row and closes the panel on a click outside', async () => {
    answer({ get_invoices: invoices.slice(0, 1), get_bills: bills.slice(0, 1), get_pending_receipts_count: 0 })
    const { wrapper: w, router } = await mountHeader()
    expect(w.get('[data-testid="notifications-badge"]').text()).toBe('2')

    await w.get('[data-testid="notifications-button"]').trigger('click')
    await flushPromises()
    const landed = nextNavigation(router)
    await w.get('[data-testid="overdue-bills"] button').trigger('click')
    await landed
    expect(router.currentRoute.value.path).toBe('/bills/1')

    await w.get('[data-testid="notifications-button"]').trigger('click')
    expect(w.find('[data-testid="notifications-panel"]').exists()).toBe(true)
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    await flushPromises()
    expect(w.find('[data-testid="notifications-panel"]').exists()).toBe(false)
  })

  it('shows "All caught up!" and no badge when nothing needs attention', async () => {
    answer({ get_invoices: [], get_bills: bills.slice(4), get_pending_receipts_count: 0 })
    const { wrapper: w } = await mountHeader()
    expect(w.find('[data-testid="notifications-badge"]').exists()).toBe(false)
    await w.get('[data-testid="notifications-button"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="notifications-panel"]').text()).toContain('All caught up!')
  })

  it('keeps the old lists and logs when one of the checks fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    answer({ get_invoices: invoices.slice(0, 3), get_bills: [], get_pending_receipts_count: 1 })
    const { wrapper: w } = await mountHeader()
    expect(w.get('[data-testid="notifications-badge"]').text()).toBe('4')

    answer({ get_invoices: [], get_bills: [] }) // the receipts command is missing
    await w.get('[data-testid="notifications-button"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="notifications-badge"]').text()).toBe('4')
    expect(warn).toHaveBeenCalledWith('Failed to load notifications:', 'Command get_pending_receipts_count not found')
  })

  it('checks again every 300 seconds while shown, and stops when it goes away', async () => {
    vi.useFakeTimers()
    answer({ get_invoices: [], get_bills: [], get_pending_receipts_count: 0 })
    const { wrapper: w } = await mountHeader()
    const calls = () => invoke.mock.calls.filter(([n]) => n === 'get_invoices').length
    expect(calls()).toBe(1)
    await vi.advanceTimersByTimeAsync(299_000)
    expect(calls()).toBe(1)
    await vi.advanceTimersByTimeAsync(1_000)
    expect(calls()).toBe(2)
    w.unmount()
    wrapper = null
    await vi.advanceTimersByTimeAsync(600_000)
    expect(calls()).toBe(2)
  })
})
