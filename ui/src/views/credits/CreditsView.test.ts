import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import CreditsView from './CreditsView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import { q } from '@/testing/byTestid'
import { settleCurrentDialog } from '@/stores/dialogs'
import { heldAnswer } from '@/testing/heldAnswer'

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

const routes = [
  { path: '/sales/customer-credits', component: CreditsView, props: { party: 'customer' } },
  { path: '/expenses/vendor-credits', component: CreditsView, props: { party: 'vendor' } },
]

async function open(path = '/sales/customer-credits'): Promise<VueWrapper> {
  const view = await mountView(path, routes)
  return view.wrapper
}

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
    expect(rows[1].text()).toContain('Written off')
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
    // The added line starts on the default rate, as an invoice line does: 0.41 of tax on its 5.00.
    expect(w.find('[data-testid="cc-total"]').text()).toBe('$37.85')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'issue_customer_credit')).toHaveLength(1)
    const [sent] = callsOf(calls, 'issue_customer_credit')
    const c = sent.credit as Record<string, unknown>
    expect(c.credit_number).toBeUndefined()
    expect(c.customer_id).toBe(3)
    expect(c.amount).toBe(37.85)
    expect(c.lines).toEqual([
      { product_id: 8, service_id: null, description: 'Widget', quantity: 3, unit_price: 9.99, tax_rate_id: 2, restock: true },
      { product_id: null, service_id: null, description: 'Allowance', quantity: 1, unit_price: 5, tax_rate_id: 2, restock: false },
    ])
  })
})

function vendorCredit(id: number, fields: Record<string, unknown> = {}) {
  return {
    id,
    credit_number: `VC-${id}`,
    vendor_id: 4,
    vendor_name: 'Harbor Paper',
    credit_date: '2025-03-01',
    amount: 80,
    applied_amount: 0,
    refunded_amount: 0,
    status: 'open',
    lines: [],
    is_prepayment: false,
    reference_number: null,
    voided_at: null,
    ...fields,
  }
}

function vendorCore(credits: unknown[], overrides: Record<string, Handler> = {}) {
  return answerFrom(invoke, {
    get_vendors: () => [{ id: 4, company_name: 'Harbor Paper' }],
    get_accounts: () => [],
    get_bills: () => [
      { id: 11, bill_number: 'B-11', vendor_id: 4, balance_due: 120, status: 'unpaid' },
      { id: 12, bill_number: 'B-12', vendor_id: 9, balance_due: 50, status: 'unpaid' },
      { id: 13, bill_number: 'B-13', vendor_id: 4, balance_due: 0, status: 'paid' },
    ],
    list_vendor_credits: () => credits,
    get_bank_accounts: () => [
      { id: 21, name: 'Operating', account_type: 'checking' },
      { id: 22, name: 'Savings', account_type: 'savings' },
    ],
    get_products: () => [],
    apply_vendor_credit: () => null,
    refund_vendor_credit: () => null,
    ...overrides,
  })
}

describe('the vendor credits page', () => {
  it('shows prepayments and returned goods, and voids only an untouched prepayment', async () => {
    vendorCore([
      vendorCredit(1, { lines: [{ description: 'Paper', quantity: 2 }] }),
      vendorCredit(2, { is_prepayment: true, reference_number: '1042' }),
      vendorCredit(3, { is_prepayment: true, applied_amount: 30 }),
      vendorCredit(4, { applied_amount: 80, status: 'applied' }),
    ])
    const w = await open('/expenses/vendor-credits')
    expect(w.find('h1').text()).toBe('Vendor Credits')
    const rows = q(w, 'vc-row')
    expect(rows[0].text()).toContain('2 × Paper')
    expect(actions(rows[0])).toEqual(['Apply', 'Refund'])
    expect(rows[1].text()).toContain('Prepayment · #1042')
    expect(actions(rows[1])).toEqual(['Apply', 'Refund', 'Void'])
    expect(actions(rows[2])).toEqual(['Apply', 'Refund'])
    expect(rows[2].find('[data-testid="vc-remaining"]').text()).toBe('$50.00')
    expect(actions(rows[3])).toEqual([])
  })

  it('records an itemised vendor credit at the goods\' cost and keeps one line', async () => {
    const calls = vendorCore([], {
      get_products: () => [
        { id: 5, name: 'Paper', sku: 'PA-1', cost_price: 4.5, is_service: false },
        { id: 6, name: 'Delivery', cost_price: 9, is_service: true },
      ],
      issue_vendor_credit: () => 7,
    })
    const w = await open('/expenses/vendor-credits?vendor=4')
    await w.find('[data-testid="vc-itemised"]').setValue(true)
    await flushPromises()
    const line = () => w.find('[data-testid="vc-lines"] tbody tr')
    expect(line().find('select').findAll('option').map((o) => o.text())).toEqual(['—', 'PA-1 - Paper'])
    expect(line().find('button').exists()).toBe(false)
    await line().find('select').setValue('p:5')
    await line().findAll('input')[1].setValue(4)
    expect(w.find('[data-testid="vc-total"]').text()).toBe('$18.00')
    await w.findAll('form')[1].trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'issue_vendor_credit')).toEqual([
      {
        credit: {
          vendor_id: 4,
          credit_date: '2025-03-10',
          amount: 18,
          expense_account_id: null,
          notes: null,
          lines: [{ product_id: 5, description: 'Paper', quantity: 4, unit_cost: 4.5 }],
        },
      },
    ])
  })

  it('starts again with the vendor\'s credits when the screen goes from customers to vendors', async () => {
    core([credit(1)])
    const { wrapper: w, router } = await mountView('/sales/customer-credits', routes)
    expect(q(w, 'cc-row')).toHaveLength(1)
    vendorCore([vendorCredit(7), vendorCredit(8)])
    await router.push('/expenses/vendor-credits')
    await flushPromises()
    expect(w.find('[data-testid="vendor-credits"]').exists()).toBe(true)
    expect(q(w, 'cc-row')).toHaveLength(0)
    expect(q(w, 'vc-row').map((r) => r.text().slice(0, 4))).toEqual(['VC-7', 'VC-8'])
    expect(w.find('[data-testid="vc-record"]').exists()).toBe(true)
  })
})

describe('the credits read again', () => {
  it('a read that fails after a good one says why in place of the credits', async () => {
    let fail = false
    core([], {
      list_customer_credits: () => (fail ? Promise.reject('Database error: busy') : [credit(1), credit(2)]),
      void_customer_credit: () => null,
    })
    const w = await open()
    expect(q(w, 'cc-row')).toHaveLength(2)
    fail = true
    await q(w, 'cc-void')[0].trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(w.get('[data-testid="cc-error"]').text()).toBe('Failed to load customer credits: Database error: busy')
    expect(q(w, 'cc-row')).toHaveLength(0)
  })

  it('keeps the vendor credits when the customers answer late, after the screen moved on', async () => {
    const late = heldAnswer()
    core([], { list_customer_credits: () => late.hold([credit(1)]) })
    const { wrapper: w, router } = await mountView('/sales/customer-credits', routes)
    vendorCore([vendorCredit(7)])
    await router.push('/expenses/vendor-credits')
    await late.releaseLast()
    expect(q(w, 'vc-row').map((r) => r.text().slice(0, 4))).toEqual(['VC-7'])
  })
})

describe('applying and refunding a credit, for each kind', () => {
  const cases = [
    {
      kind: 'customer',
      path: '/sales/customer-credits',
      prefix: 'cc',
      answer: () =>
        core([credit(1, { applied_amount: 10 })], {
          get_invoices: () => [
            { id: 31, customer_id: 3, invoice_number: 'INV-31', balance_due: 70, status: 'sent' },
            { id: 32, customer_id: 5, invoice_number: 'INV-32', balance_due: 70, status: 'sent' },
            { id: 33, customer_id: 3, invoice_number: 'INV-33', balance_due: 70, status: 'void' },
          ],
          get_bank_accounts: () => [
            { id: 21, name: 'Card clearing', account_type: 'credit_card' },
            { id: 22, name: 'Operating', account_type: 'checking' },
          ],
          apply_customer_credit: () => null,
          refund_customer_credit: () => null,
        }),
      documents: ['INV-31 — $70.00 due'],
      document: 31,
      applied: ['apply_customer_credit', { creditId: 1, invoiceId: 31, amount: 40 }],
      refunded: [
        'refund_customer_credit',
        {
          refund: {
            credit_id: 1,
            amount: 40,
            refund_date: '2025-03-10',
            bank_account_id: 22,
            method: 'credit_card',
            reference: null,
          },
        },
      ],
      refundFields: ['Refunded by', 'From account', 'Date', 'Reference', 'Amount'],
    },
    {
      kind: 'vendor',
      path: '/expenses/vendor-credits',
      prefix: 'vc',
      answer: () => vendorCore([vendorCredit(1, { applied_amount: 40 })]),
      documents: ['B-11 — $120.00 due'],
      document: 11,
      applied: ['apply_vendor_credit', { creditId: 1, billId: 11, amount: 40 }],
      refunded: ['refund_vendor_credit', { creditId: 1, amount: 40, refundDate: '2025-03-10', bankAccountId: 21 }],
      refundFields: ['Refunded to', 'Date', 'Amount'],
    },
  ] as const

  it.each(cases)('sends the $kind command with what is left on the credit', async (c) => {
    const calls = c.answer()
    const w = await open(c.path)
    await w.find(`[data-testid="${c.prefix}-apply"]`).trigger('click')
    const select = w.find(`[data-testid="${c.prefix}-apply-${c.kind === 'customer' ? 'invoice' : 'bill'}"]`)
    expect(select.findAll('option').slice(1).map((o) => o.text())).toEqual(c.documents)
    await select.setValue(c.document)
    await w.find(`[data-testid="${c.prefix}-apply-confirm"]`).trigger('click')
    await flushPromises()
    expect(callsOf(calls, c.applied[0])).toEqual([c.applied[1]])

    await w.find(`[data-testid="${c.prefix}-refund"]`).trigger('click')
    const panel = w.find(`[data-testid="${c.prefix}-refund-record"]`).element.closest('td')!
    expect([...panel.querySelectorAll('label')].map((l) => l.textContent!.trim())).toEqual(c.refundFields)
    await w.find(`[data-testid="${c.prefix}-refund-record"]`).trigger('click')
    await flushPromises()
    expect(callsOf(calls, c.refunded[0])).toEqual([c.refunded[1]])
  })
})
