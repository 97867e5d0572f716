import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call } from '@/testing/commandCore'
import { addLine, salesFormLookups } from '@/testing/lineItemsForm'
import EstimateFormView from './EstimateFormView.vue'
import type { Estimate } from './types'
import { one } from '@/testing/byTestid'

function core(): Call[] {
  return answerFrom(invoke, {
    ...salesFormLookups,
    create_estimate: ({ estimate }) => ({ ...(estimate as Estimate), id: 30 }),
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView(
    '/estimates/new',
    [
      { path: '/estimates', name: 'estimates', component: stand('list') },
      { path: '/estimates/new', name: 'estimate-new', component: EstimateFormView },
      { path: '/estimates/:id', name: 'estimate-detail', component: stand('detail') },
    ],
    { from: '/estimates' },
  )
  return view.wrapper
}


setUpViewTests({ now: new Date(2026, 2, 10, 12) })

describe('a discounted estimate', () => {
  // The case of tests/sales_orders/discounted_tax_test.cpp, where the core stores these figures
  // and the invoice converted from the estimate carries them.
  it('taxes a line after its share of the discount, and shows and sends what the core stores', async () => {
    const calls = core()
    const w = await open()
    await one(w, 'ef-customer').setValue('1')
    await flushPromises()
    await addLine(w, 'Panels', '3', '41.17')
    await w.findAll('[data-testid="lie-rate"]')[0].setValue('7')
    await addLine(w, 'Set-up', '1', '35')
    await w.findAll('[data-testid="lie-rate"]')[1].setValue('')
    // The discount typed after the lines re-figures the tax already on them.
    await one(w, 'ef-discount').setValue('10')
    await flushPromises()
    // 158.51 less 15.85; the taxed line keeps 111.16 after its 12.35 share, taxed 9.17 (not 10.19).
    expect(one(w, 'ef-subtotal').text()).toContain('$158.51')
    expect(w.text()).toContain('Discount: -$15.85')
    expect(w.text()).toContain('Tax: $9.17')
    expect(one(w, 'ef-total').text()).toContain('$151.83')
    await one(w, 'ef-save').trigger('click')
    await flushPromises()
    const [sent] = callsOf(calls, 'create_estimate')
    const estimate = sent.estimate as Estimate
    expect(estimate).toMatchObject({ subtotal: 158.51, discount_amount: 15.85, tax_amount: 9.17, total: 151.83 })
    expect(estimate.line_items.map((l) => l.tax_amount)).toEqual([9.17, 0])
    expect(estimate.line_items.some((l) => 'tax_typed' in l)).toBe(false)
  })
})

describe('a new estimate\'s "Valid until"', () => {
  const valid = (w: VueWrapper) => (one(w, 'ef-expiry').element as HTMLInputElement).value

  // Entered on 03/10: thirty days from the estimate's own date, following it until typed by hand.
  it.each<[string, [string, string][], string]>([
    ['as opened', [], '2026-04-09'],
    ['dated back to the 1st', [['ef-date', '2026-03-01']], '2026-03-31'],
    ['dated twice', [['ef-date', '2026-03-01'], ['ef-date', '2026-02-01']], '2026-03-03'],
    ['typed by hand, then dated', [['ef-expiry', '2026-06-30'], ['ef-date', '2026-03-01']], '2026-06-30'],
  ])('%s', async (_, steps, expected) => {
    core()
    const w = await open()
    await flushPromises()
    for (const [id, typed] of steps) {
      await one(w, id).setValue(typed)
      await flushPromises()
    }
    expect(valid(w)).toBe(expected)
  })
})
