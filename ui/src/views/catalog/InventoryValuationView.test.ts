import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import InventoryValuationView from './InventoryValuationView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import type { InventoryValuation } from './serviceModel'
import { q } from '@/testing/byTestid'

function valuation(over: Partial<InventoryValuation> = {}): InventoryValuation {
  return {
    as_of_date: '2024-02-29',
    lines: [
      { product_id: 4, sku: 'WID-1', name: 'Widget', quantity: 10, unit_cost: 125, value: 1250 },
      { product_id: 5, sku: null, name: 'Gasket', quantity: -3, unit_cost: 2.5, value: -7.5 },
    ],
    total_value: 1242.5,
    inventory_account: '1200 Inventory Asset',
    ledger_balance: 1000,
    difference: 242.5,
    last_valued_on: null,
    warnings: [],
    blocked: null,
    ...over,
  }
}

const DATE_ERROR = 'Validation error: Choose the date to value the inventory on.'

// The core's answer for each date asked about; an empty date is refused as the core refuses it.
function valuationsByDate(byDate: Record<string, InventoryValuation>): Handler {
  return (args) => {
    const date = String(args.asOfDate ?? '')
    if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) throw DATE_ERROR
    return byDate[date] ?? valuation({ as_of_date: date })
  }
}

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_inventory_valuation: valuationsByDate({}),
    post_inventory_valuation: () => 77,
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/inventory/valuation', [
    { path: '/inventory', component: stand('inventory') },
    { path: '/inventory/valuation', component: InventoryValuationView },
    { path: '/inventory/:id', component: stand('product') },
  ])
  return view.wrapper
}

const text = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`).text()

async function setDate(w: VueWrapper, value: string): Promise<void> {
  const input = w.find('[data-testid="val-date"]')
  await input.setValue(value)
  await input.trigger('blur')
}

async function show(w: VueWrapper): Promise<void> {
  await w.find('[data-testid="val-show"]').trigger('click')
  await flushPromises()
}

setUpViewTests({ now: new Date(2024, 2, 15, 9, 0) })

describe('the inventory valuation', () => {
  it('values the end of last month on opening and shows the figures, lines and total', async () => {
    const calls = core()
    const w = await open()
    expect(callsOf(calls, 'get_inventory_valuation')).toEqual([{ asOfDate: '2024-02-29' }])
    expect((w.find('[data-testid="val-date"]').element as HTMLInputElement).value).toBe('02/29/2024')
    expect(text(w, 'val-total')).toBe('$1,242.50')
    expect(text(w, 'val-books-label')).toBe('1200 Inventory Asset in the books')
    expect(text(w, 'val-books')).toBe('$1,000.00')
    expect(text(w, 'val-difference')).toBe('$242.50')
    expect(w.find('[data-testid="val-difference"]').classes()).not.toContain('record-faint')
    expect(q(w, 'val-warnings')).toHaveLength(0)
    expect(text(w, 'val-post')).toBe('Post inventory adjustment')
    expect(text(w, 'val-explain')).toBe(
      'Posted as an adjusting entry dated Feb 29, 2024: 1200 Inventory Asset against Cost of Goods Sold. Purchases go ' +
        "to Cost of Goods Sold when they're billed, so this is what moves the stock still on the shelf onto the " +
        'balance sheet.',
    )

    const cells = q(w, 'val-line').map((r) => r.findAll('td').map((td) => td.text()))
    expect(cells).toEqual([
      ['Widget', 'WID-1', '10', '$125.00', '$1,250.00'],
      ['Gasket', '—', '-3', '$2.50', '-$7.50'],
    ])
    expect(q(w, 'val-qty').map((c) => c.classes().includes('record-negative'))).toEqual([false, true])
    expect(q(w, 'val-line')[0].find('a').attributes('href')).toBe('/inventory/4')
    expect(text(w, 'val-footer-total')).toBe('$1,242.50')
  })

  it('starts on the last day of December in January', async () => {
    vi.setSystemTime(new Date(2024, 0, 10, 9, 0))
    const calls = core()
    await open()
    expect(callsOf(calls, 'get_inventory_valuation')).toEqual([{ asOfDate: '2023-12-31' }])
  })

  it('shows warnings, the last valuation, and the reason a date is blocked instead of the button', async () => {
    const blocked = 'The books are closed through 2024-03-31. Choose a later date, or reopen the period.'
    core({
      get_inventory_valuation: () =>
        valuation({
          warnings: ['Gasket shows -3 on hand — more was sold than was recorded coming in.'],
          last_valued_on: '2024-01-31',
          blocked,
        }),
    })
    const w = await open()
    expect(q(w, 'val-warnings')[0].findAll('li').map((li) => li.text())).toEqual([
      'Gasket shows -3 on hand — more was sold than was recorded coming in.',
    ])
    expect(text(w, 'val-blocked')).toBe(blocked)
    expect(q(w, 'val-post')).toHaveLength(0)
    expect(text(w, 'val-explain')).toMatch(/balance sheet\. Last valued 2024-01-31\.$/)
  })

  it('says the books already agree when there is nothing to adjust, and lists no stock', async () => {
    core({
      get_inventory_valuation: () =>
        valuation({ lines: [], total_value: 0, ledger_balance: 0, difference: 0 }),
    })
    const w = await open()
    expect(text(w, 'val-settled')).toBe('The books already carry the inventory at this value.')
    expect(q(w, 'val-post')).toHaveLength(0)
    expect(w.find('[data-testid="val-difference"]').classes()).toContain('record-faint')
    expect(text(w, 'val-empty')).toBe('No tracked stock on hand that day.')
  })

  it('shows the core’s date refusal and no figures when the date is cleared', async () => {
    const calls = core()
    const w = await open()
    await setDate(w, '')
    await show(w)
    expect(callsOf(calls, 'get_inventory_valuation')[1]).toEqual({ asOfDate: '' })
    expect(text(w, 'val-error')).toBe(DATE_ERROR)
    expect(q(w, 'val-total')).toHaveLength(0)

    // The next load clears the refusal.
    await setDate(w, '03/31/2024')
    await show(w)
    expect(q(w, 'val-error')).toHaveLength(0)
    expect(text(w, 'val-explain')).toContain('dated Mar 31, 2024')
  })

  it('asks before posting, posts for the date in the field, and shows the fresh valuation', async () => {
    const settled = valuation({ ledger_balance: 1242.5, difference: 0 })
    let posted = false
    const calls = core({
      get_inventory_valuation: (args) => (posted ? { ...settled, as_of_date: String(args.asOfDate) } : valuation()),
      post_inventory_valuation: () => {
        posted = true
        return 77
      },
    })
    const w = await open()
    // The field moves on without "Show": the posting takes the field's date, not the shown one.
    await setDate(w, '03/15/2024')
    await w.find('[data-testid="val-post"]').trigger('click')
    expect(dialogQueue.map((d) => d.message)).toEqual([
      'Post an adjusting entry dated Feb 29, 2024: 1200 Inventory Asset up by $242.50, Cost of Goods Sold the other way?',
    ])
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'post_inventory_valuation')).toEqual([{ asOfDate: '2024-03-15' }])
    expect(text(w, 'val-notice')).toBe('Posted. The balance sheet now carries the inventory at this value.')
    expect(callsOf(calls, 'get_inventory_valuation').at(-1)).toEqual({ asOfDate: '2024-03-15' })
    expect(text(w, 'val-settled')).toBe('The books already carry the inventory at this value.')

    // Showing another date keeps the notice.
    await show(w)
    expect(text(w, 'val-notice')).toBe('Posted. The balance sheet now carries the inventory at this value.')
  })

  it('says down for a write-down and reports nothing posted', async () => {
    const calls = core({
      get_inventory_valuation: () => valuation({ ledger_balance: 1300, difference: -57.5 }),
      post_inventory_valuation: () => null,
    })
    const w = await open()
    await w.find('[data-testid="val-post"]').trigger('click')
    expect(dialogQueue[0].message).toBe(
      'Post an adjusting entry dated Feb 29, 2024: 1200 Inventory Asset down by $57.50, Cost of Goods Sold the other way?',
    )
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'post_inventory_valuation')).toHaveLength(1)
    expect(text(w, 'val-notice')).toBe('Nothing to post — the books already agree.')
  })

  it('posts nothing when the question is declined', async () => {
    const calls = core()
    const w = await open()
    await w.find('[data-testid="val-post"]').trigger('click')
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'post_inventory_valuation')).toHaveLength(0)
    expect(q(w, 'val-notice')).toHaveLength(0)
  })

  it('shows a refused posting in the red box and clears an earlier notice', async () => {
    const refusal =
      'Business rule violation: Inventory was last valued on 2024-03-31. Value it on that day or later — an earlier valuation would change that one\'s figures.'
    let attempts = 0
    const calls = core({
      post_inventory_valuation: () => {
        attempts += 1
        if (attempts === 1) return 77
        throw refusal
      },
    })
    const w = await open()
    await w.find('[data-testid="val-post"]').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(q(w, 'val-notice')).toHaveLength(1)

    await w.find('[data-testid="val-post"]').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(text(w, 'val-error')).toBe(refusal)
    expect(q(w, 'val-notice')).toHaveLength(0)
    expect(callsOf(calls, 'post_inventory_valuation')).toHaveLength(2)
    // The figures stay for the user to look at.
    expect(text(w, 'val-total')).toBe('$1,242.50')
  })

  it('reads Posting… and is disabled while the entry is written', async () => {
    let finish: (v: unknown) => void = () => {}
    core({ post_inventory_valuation: () => new Promise((resolve) => (finish = resolve)) })
    const w = await open()
    await w.find('[data-testid="val-post"]').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(text(w, 'val-post')).toBe('Posting…')
    expect(w.find('[data-testid="val-post"]').attributes('disabled')).toBeDefined()
    finish(77)
    await flushPromises()
    expect(text(w, 'val-post')).toBe('Post inventory adjustment')
  })
})
