import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import CustomerCreditsView from './CustomerCreditsView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'


function credit(id: number, fields: Record<string, unknown> = {}) {
  return {
    id,
    credit_number: `CC-${id}`,
    customer_id: 3,
    customer_name: 'Acme Supply',
    credit_date: '2025-03-01',
    amount: 50,
    applied_amount: 0,
    refunded_amount: 0,
    refund_date: null,
    status: 'open',
    is_write_off: false,
    voided_at: null,
    ...fields,
  }
}

function core(credits: unknown[], overrides: Record<string, Handler> = {}) {
  return answerFrom(invoke, {
    get_customers: () => [{ id: 3, display_name: 'Acme Supply', email: null }],
    get_accounts: () => [],
    get_invoices: () => [],
    list_customer_credits: () => credits,
    get_bank_accounts: () => [],
    get_products: () => [{ id: 8, name: 'Widget', unit_price: 9.99, is_taxable: true, track_inventory: true }],
    get_services: () => [],
    get_tax_rates: () => [{ id: 2, name: 'County', rate: 8.25, is_active: true, is_default: true }],
    issue_customer_credit: () => 99,
    ...overrides,
  })
}

async function open(path = '/sales/customer-credits'): Promise<VueWrapper> {
  const view = await mountView(path, [{ path: '/sales/customer-credits', component: CustomerCreditsView }])
  return view.wrapper
}

const q = (w: VueWrapper, id: string) => w.findAll(`[data-testid="${id}"]`)
const actions = (row: VueWrapper | ReturnType<VueWrapper['find']>) => row.findAll('button').map((b) => b.text())

setUpViewTests({ now: new Date(2025, 2, 10) })

describe('the customer credits page', () => {
  it('offers each credit only the actions its state allows', async () => {
    core([
      credit(1),
      credit(2, { is_write_off: true, credit_number: 'WO-INV-1', applied_amount: 50, status: 'applied' }),
      credit(3, { applied_amount: 50, status: 'applied' }),
      credit(4, { status: 'void', voided_at: '2025-03-02' }),
      credit(5, { applied_amount: 49.996 }),
    ])
    const w = await open()
    const rows = q(w, 'cc-row')
    expect(actions(rows[0])).toEqual(['Apply', 'Refund', 'PDF', 'Email', 'Void'])
    expect(rows[1].text()).toContain('Bad debt')
    expect(actions(rows[1])).toEqual([])
    expect(actions(rows[2])).toEqual(['PDF', 'Email'])
    expect(actions(rows[3])).toEqual(['PDF'])
    expect(rows[3].find('[data-testid="cc-remaining"]').text()).toBe('$0.00')
    expect(actions(rows[4])).toEqual(['PDF', 'Email'])
  })

  it('sends the itemised total and lets the books number the credit', async () => {
    const calls = core([])
    const w = await open('/sales/customer-credits?customer=3')
    expect(w.text()).toContain('No customer credits yet')
    await w.find('[data-testid="cc-itemise"]').trigger('click')
    await flushPromises()
    const line = () => w.find('[data-testid="cc-lines"] tbody tr')
    await line().find('select').setValue('p:8')
    await line().findAll('input')[1].setValue(3)
    await w.find('[data-testid="cc-lines"]').findAll('button').find((b) => b.text() === '+ Add line')!.trigger('click')
    const second = w.findAll('[data-testid="cc-lines"] tbody tr')[1]
    await second.findAll('input')[0].setValue('Allowance')
    await second.findAll('input')[2].setValue(5)
    expect(w.find('[data-testid="cc-total"]').text()).toBe('$37.44')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'issue_customer_credit')).toHaveLength(1)
    const [sent] = callsOf(calls, 'issue_customer_credit')
    const c = sent.credit as Record<string, unknown>
    expect(c.credit_number).toBeUndefined()
    expect(c.customer_id).toBe(3)
    expect(c.amount).toBe(37.44)
    expect(c.lines).toEqual([
      { product_id: 8, service_id: null, description: 'Widget', quantity: 3, unit_price: 9.99, tax_rate_id: 2, restock: true },
      { product_id: null, service_id: null, description: 'Allowance', quantity: 1, unit_price: 5, tax_rate_id: null, restock: false },
    ])
  })
})
