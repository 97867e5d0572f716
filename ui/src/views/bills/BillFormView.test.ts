import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import BillFormView from './BillFormView.vue'

setUpViewTests({ now: new Date(2026, 2, 10, 12) })

const base: Record<string, Handler> = {}
function core(): void {
  Object.assign(base, {
    get_classes: () => [],
    get_vendors: () => [
      { id: 1, company_name: 'Acme Paper' },
      { id: 2, company_name: 'Metro Power' },
    ],
    get_accounts: () => [
      { id: 60, account_number: '6000', name: 'Office Supplies', category: 'expense' },
      { id: 61, account_number: '6100', name: 'Utilities', category: 'expense' },
    ],
    get_currencies: () => [],
    get_products: () => [],
    get_locations: () => [],
    get_next_bill_number: () => 'BILL-0007',
    get_vendor: ({ id }: Record<string, unknown>) => (id === 2 ? { id: 2, payment_terms: 15, default_expense_account_id: 61 } : { id: 1, payment_terms: null, default_expense_account_id: null }),
  } satisfies Record<string, Handler>)
  answerFrom(invoke, base)
}

// The core's answers with some added.
function answerFromWith(extra: Record<string, Handler>) {
  return answerFrom(invoke, { ...base, ...extra })
}

const accountsOf = (w: VueWrapper) => w.findAll('[data-testid="bf-line-account"]').map((s) => (s.element as HTMLSelectElement).value)

describe('a new bill', () => {
  it('starts its lines on the vendor’s usual expense account, and leaves a chosen one alone', async () => {
    core()
    const { wrapper: w } = await mountView('/bills/new', [
      { path: '/bills', component: stand('list') },
      { path: '/bills/new', name: 'bill-new', component: BillFormView },
    ])
    await flushPromises()
    expect(accountsOf(w)).toEqual(['0'])
    await w.get('[data-testid="bf-line-account"]').setValue('60')
    await w.get('[data-testid="bf-add-line"]').trigger('click')
    await w.get('[data-testid="bf-vendor"]').setValue('2')
    await flushPromises()
    // The blank line takes Utilities; the one given Office Supplies keeps it.
    expect(accountsOf(w)).toEqual(['60', '61'])
    await w.get('[data-testid="bf-add-line"]').trigger('click')
    expect(accountsOf(w)).toEqual(['60', '61', '61'])
  })
})

describe('a new bill\'s due date', () => {
  const value = (w: VueWrapper, id: string) => (w.get(`[data-testid="${id}"]`).element as HTMLInputElement).value

  // Entered on 03/10: the vendor's 15 days count from the bill's own date, and follow it while it
  // is entered, until a due date is typed by hand.
  it.each<[string, [string, string][], string]>([
    ['the vendor first, then the date', [['bf-vendor', '2'], ['bf-date', '2026-03-01']], '2026-03-16'],
    ['the date first, then the vendor', [['bf-date', '2026-03-01'], ['bf-vendor', '2']], '2026-03-16'],
    ['no vendor terms: thirty days from the date', [['bf-date', '2026-02-01']], '2026-03-03'],
    ['a due date typed by hand stays', [['bf-vendor', '2'], ['bf-due', '2026-04-30'], ['bf-date', '2026-03-01']], '2026-04-30'],
    ['a vendor chosen after typing brings its terms', [['bf-due', '2026-04-30'], ['bf-date', '2026-03-01'], ['bf-vendor', '2']], '2026-03-16'],
  ])('%s', async (_, steps, expected) => {
    core()
    const { wrapper: w } = await mountView('/bills/new', [{ path: '/bills/new', name: 'bill-new', component: BillFormView }])
    await flushPromises()
    expect(value(w, 'bf-due')).toBe('2026-04-09')
    for (const [id, typed] of steps) {
      await w.get(`[data-testid="${id}"]`).setValue(typed)
      await flushPromises()
    }
    expect(value(w, 'bf-due')).toBe(expected)
  })
})

describe('a bill made from a receipt', () => {
  it('takes the vendor by name in any case, the date and one line at the amount, then marks the receipt processed', async () => {
    core()
    const calls = answerFromWith({ create_bill: () => 41, mark_receipt_processed: () => null, get_bills: () => [] })
    const { wrapper: w, router } = await mountView('/bills/new?receipt_id=5&vendor_name=metro%20POWER&amount=19.99&date=2026-03-01', [
      { path: '/bills', component: stand('list') },
      { path: '/bills/new', name: 'bill-new', component: BillFormView },
    ])
    await flushPromises()
    expect((w.get('[data-testid="bf-vendor"]').element as HTMLSelectElement).value).toBe('2')
    expect((w.get('[data-testid="bf-date"]').element as HTMLInputElement).value).toBe('2026-03-01')
    expect((w.get('[data-testid="bf-line-description"]').element as HTMLInputElement).value).toBe('Receipt from metro POWER')
    expect(w.get('[data-testid="bf-total"]').text()).toBe('$19.99')
    expect(accountsOf(w)).toEqual(['61'])
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'mark_receipt_processed')).toEqual([{ receiptId: 5, billId: 41 }])
    expect(router.currentRoute.value.path).toBe('/bills')
  })

  it('takes the vendor the scan read inside a longer name, and the account its category names', async () => {
    core()
    const { wrapper: w } = await mountView('/bills/new?receipt_id=5&vendor_name=METRO%20POWER%20%2312&amount=8&category=office%20supplies', [
      { path: '/bills/new', component: BillFormView },
    ])
    await flushPromises()
    expect((w.get('[data-testid="bf-vendor"]').element as HTMLSelectElement).value).toBe('2')
    // Office Supplies, not the vendor's usual Utilities.
    expect(accountsOf(w)).toEqual(['60'])
  })

  it.each([
    ['receipt_id=5&amount=3', 'Receipt expense', '0', '$3.00'],
    ['receipt_id=6&vendor_name=Nobody', '', '0', '$0.00'],
    ['receipt_id=6&vendor_name=Acme%20Paper&amount=0', '', '1', '$0.00'],
  ])('from %s the line reads "%s", the vendor is %s and the total %s', async (query, line, vendor, total) => {
    core()
    const { wrapper: w } = await mountView(`/bills/new?${query}`, [{ path: '/bills/new', component: BillFormView }])
    await flushPromises()
    expect((w.get('[data-testid="bf-line-description"]').element as HTMLInputElement).value).toBe(line)
    expect((w.get('[data-testid="bf-vendor"]').element as HTMLSelectElement).value).toBe(vendor)
    expect(w.get('[data-testid="bf-total"]').text()).toBe(total)
  })
})

describe('a new bill the address hands other values while it is open', () => {
  it('copies the bill the latest address names, takes a receipt after it, and starts blank on a plain new bill', async () => {
    core()
    const late: Record<number, (bill: unknown) => void> = {}
    const stored = (id: number, number: string, vendor: number, description: string) => ({
      id, bill_number: number, vendor_id: vendor, currency_code: 'USD', tax_amount: 0, notes: '', bill_date: '2026-01-05', due_date: '2026-02-04',
      subtotal: 5, total: 5, line_items: [{ id: id * 10, account_id: 60, description, quantity: 1, unit_price: 5, line_total: 5 }],
    })
    const calls = answerFromWith({
      get_bill: ({ id }) => new Promise((resolve) => (late[id as number] = resolve)),
      create_bill: () => 41,
      mark_receipt_processed: () => null,
      get_bills: () => [],
    })
    const { wrapper: w, router } = await mountView('/bills/new?copy=3', [
      { path: '/bills', component: stand('list') },
      { path: '/bills/new', component: BillFormView },
    ])
    const go = async (path: string) => {
      await router.push(path)
      await flushPromises()
    }
    const shown = () => [
      w.get('h1').text(),
      (w.get('[data-testid="bf-vendor"]').element as HTMLSelectElement).value,
      (w.get('[data-testid="bf-line-description"]').element as HTMLInputElement).value,
    ]
    await flushPromises()
    await go('/bills/new?copy=4')
    late[4](stored(4, 'BILL-0004', 2, 'Power'))
    await flushPromises()
    late[3](stored(3, 'BILL-0003', 1, 'Paper'))
    await flushPromises()
    expect(shown()).toEqual(['Copy of Bill', '2', 'Power'])

    await go('/bills/new?receipt_id=5&vendor_name=Acme%20Paper&amount=7')
    expect(shown()).toEqual(['New Bill', '1', 'Receipt from Acme Paper'])

    await go('/bills/new?vendor=2')
    expect(shown()).toEqual(['New Bill', '2', ''])
    await w.get('[data-testid="bf-line-account"]').setValue('61')
    await w.get('[data-testid="bf-line-description"]').setValue('Power')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect([callsOf(calls, 'create_bill').length, callsOf(calls, 'mark_receipt_processed')]).toEqual([1, []])
  })
})
