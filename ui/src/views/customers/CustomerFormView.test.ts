import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { useTerminology } from '@/composables/useTerminology'
import { invoke, isHostedMode } from '@/testing/invokeMock'
import { HostedCommandError } from '@/lib/errors'
import { staleRefusal } from '@/generated/commands'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import CustomerFormView from './CustomerFormView.vue'
import { newCustomerRecord } from './customerForm'
import { customer, type Customer } from './customerFixtures'
import { fill, one, submit } from '@/testing/byTestid'

let router: Router

const rates = [
  { id: 1, name: 'Springfield', rate: 7.25, is_default: true, is_active: true },
  { id: 2, name: 'Old County', rate: 5, is_default: false, is_active: false },
  { id: 3, name: 'Shelbyville', rate: 8, is_default: false, is_active: true },
]

function stored(fields: Partial<Customer> = {}): Customer {
  return customer({
    id: 12,
    customer_number: 'C-012',
    first_name: null,
    last_name: null,
    billing_address_line2: null,
    credit_limit: 5000,
    tax_rate_id: 3,
    notes: 'Prefers e-mail',
    created_at: '2024-01-02 10:00:00',
    updated_at: '2024-01-02 10:00:00',
    ...fields,
  })
}

function core(overrides: Record<string, Handler> = {}, entityType = 'llc'): Call[] {
  const calls = answerFrom(invoke, {
    get_company_settings: () => ({ entity_type: entityType }),
    get_tax_rates: () => rates,
    get_customer: ({ id }) => stored({ id: id as number }),
    get_customers: () => [],
    create_customer: ({ customer }) => ({ ...(customer as Customer), id: 40 }),
    update_customer: ({ customer }) => customer,
    ...overrides,
  })
  void useTerminology().refresh()
  return calls
}

async function open(path: string): Promise<VueWrapper> {
  const view = await mountView(path, [
    { path: '/customers', name: 'customers', component: stand('list') },
    { path: '/customers/new', name: 'customer-new', component: CustomerFormView },
    { path: '/customers/:id/edit', name: 'customer-edit', component: CustomerFormView },
  ])
  router = view.router
  return view.wrapper
}

setUpViewTests()

describe('a new customer', () => {
  it('starts with the usual defaults and sends them with what was typed', async () => {
    const calls = core()
    const w = await open('/customers/new')
    expect(w.get('h1').text()).toBe('New Customer')
    expect(one(w, 'cf-submit').text()).toBe('Create Customer')
    expect((one(w, 'cf-terms').element as HTMLInputElement).value).toBe('30')
    expect((one(w, 'cf-bill-country').element as HTMLInputElement).value).toBe('US')
    expect(w.find('[data-testid="cf-shipping-fields"]').exists()).toBe(false)
    expect(w.find('[data-testid="cf-active"]').exists()).toBe(false)
    // The core's caps on a name and on other texts, as its imports take them.
    expect(['cf-company', 'cf-last', 'cf-bill-1', 'cf-notes'].map((id) => one(w, id).attributes('maxlength'))).toEqual([
      '100',
      '100',
      '4000',
      '4000',
    ])

    await fill(w, { 'cf-company': 'Acme Corp', 'cf-email': 'ap@acme.test', 'cf-bill-state': 'IL' })
    await submit(w)

    // What was typed, over the record a new customer starts from...
    expect(callsOf(calls, 'create_customer')).toEqual([
      { customer: { ...newCustomerRecord(), company_name: 'Acme Corp', email: 'ap@acme.test', billing_state: 'IL' } },
    ])
    // ...which is an active customer on 30 days, billed in the US and shipped to the billing address.
    expect(callsOf(calls, 'create_customer')[0].customer).toMatchObject({
      payment_terms: 30,
      billing_country: 'US',
      shipping_same_as_billing: true,
      tax_exempt: false,
      is_active: true,
    })
    expect(router.currentRoute.value.path).toBe('/customers')
  })

  it('offers the active tax rates, and Tax Exempt locks the choice without dropping it', async () => {
    const calls = core()
    const w = await open('/customers/new')
    const options = one(w, 'cf-tax-rate').findAll('option').map((o) => o.text())
    expect(options).toEqual(['None', 'Springfield (7.25%)', 'Shelbyville (8%)'])

    await one(w, 'cf-tax-rate').setValue('3')
    await one(w, 'cf-tax-exempt').setValue(true)
    expect(one(w, 'cf-tax-rate').attributes('disabled')).toBeDefined()
    await one(w, 'cf-first').setValue('Ann')
    await one(w, 'cf-credit').setValue('2500.5')
    await submit(w)

    const sent = callsOf(calls, 'create_customer')[0].customer as Customer
    expect(sent).toMatchObject({ tax_rate_id: 3, tax_exempt: true, credit_limit: 2500.5 })
  })

  it('shows the shipping fields once goods ship elsewhere', async () => {
    const calls = core()
    const w = await open('/customers/new')
    await one(w, 'cf-ship-same').setValue(false)
    expect(one(w, 'cf-ship-attn').attributes('placeholder')).toBe('Who receives the delivery, if different')
    await fill(w, { 'cf-company': 'Acme Corp', 'cf-ship-attn': 'Dock 4', 'cf-ship-city': 'Shelbyville' })
    await submit(w)
    expect(callsOf(calls, 'create_customer')[0].customer).toMatchObject({
      shipping_same_as_billing: false,
      shipping_contact_name: 'Dock 4',
      shipping_city: 'Shelbyville',
    })
  })

  it.each([
    ['Customer must have a company name, first name, or last name'],
    ['Validation error: Email is not a valid email address'],
    ['Payment terms cannot be negative'],
    ['Validation error: Credit limit cannot be negative'],
    ['Database error: UNIQUE constraint failed: customers.customer_number'],
  ])('shows the refusal "%s" and keeps what was typed', async (refusal) => {
    core({
      create_customer: () => {
        throw refusal
      },
    })
    const w = await open('/customers/new')
    await one(w, 'cf-email').setValue('ap@acme')
    await submit(w)
    expect(w.get('[role="alert"]').text()).toContain(refusal)
    expect((one(w, 'cf-email').element as HTMLInputElement).value).toBe('ap@acme')
    expect(one(w, 'cf-submit').text()).toBe('Create Customer')
    expect(router.currentRoute.value.path).toBe('/customers/new')
  })

  it.each([
    ['cf-terms', '2.5', 'Payment terms must be a whole number of days'],
    ['cf-terms', '99999999999', 'Payment terms must be a whole number of days'],
  ])('refuses %s of %s before sending', async (field, value, text) => {
    const calls = core()
    const w = await open('/customers/new')
    await one(w, 'cf-company').setValue('Acme Corp')
    await one(w, field).setValue(value)
    await submit(w)
    expect(w.get('[role="alert"]').text()).toContain(text)
    expect(callsOf(calls, 'create_customer')).toHaveLength(0)
  })

  it('leaves out terms and credit limit that were cleared', async () => {
    const calls = core()
    const w = await open('/customers/new')
    await one(w, 'cf-company').setValue('Acme Corp')
    await one(w, 'cf-terms').setValue('')
    await submit(w)
    const sent = callsOf(calls, 'create_customer')[0].customer as Record<string, unknown>
    expect('payment_terms' in sent).toBe(false)
    expect('credit_limit' in sent).toBe(false)
    expect('tax_rate_id' in sent).toBe(false)
  })

  it('reads "Saving..." and cannot be sent twice while the core works', async () => {
    let finish: (c: Customer) => void = () => {}
    const calls = core({ create_customer: () => new Promise((resolve) => (finish = resolve)) })
    const w = await open('/customers/new')
    await one(w, 'cf-company').setValue('Acme Corp')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(one(w, 'cf-submit').text()).toBe('Saving...')
    expect(one(w, 'cf-submit').attributes('disabled')).toBeDefined()
    await w.get('form').trigger('submit')
    expect(callsOf(calls, 'create_customer')).toHaveLength(1)
    finish(stored())
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/customers')
  })

  it('uses the words of a non-profit in its heading only', async () => {
    core({}, 'nonprofit')
    const w = await open('/customers/new')
    await flushPromises()
    expect(w.get('h1').text()).toBe('New Donor')
    expect(one(w, 'cf-submit').text()).toBe('Create Customer')
  })
})

describe('editing a customer', () => {
  it('sends the whole record back, fields without a control included', async () => {
    const calls = core()
    const w = await open('/customers/12/edit')
    expect(callsOf(calls, 'get_customer')).toEqual([{ id: 12 }])
    expect(w.get('h1').text()).toBe('Edit Customer')
    expect(one(w, 'cf-submit').text()).toBe('Update Customer')
    expect((one(w, 'cf-company').element as HTMLInputElement).value).toBe('Acme Corp')
    expect((one(w, 'cf-terms').element as HTMLInputElement).value).toBe('15')
    expect((one(w, 'cf-credit').element as HTMLInputElement).value).toBe('5000')
    expect((one(w, 'cf-tax-rate').element as HTMLSelectElement).value).toBe('3')

    await one(w, 'cf-phone').setValue('555-0100')
    await one(w, 'cf-active').setValue(false)
    await one(w, 'cf-credit').setValue('')
    await submit(w)

    const { credit_limit: _dropped, ...rest } = stored()
    // The version read comes back with the change, so one made meanwhile elsewhere is refused.
    expect(callsOf(calls, 'update_customer')).toEqual([{ customer: { ...rest, phone: '555-0100', is_active: false }, expectedRowVersion: 1 }])
    expect(router.currentRoute.value.path).toBe('/customers')
  })

  it('keeps an inactive tax rate that the customer still has', async () => {
    core({ get_customer: () => stored({ tax_rate_id: 2 }) })
    const w = await open('/customers/12/edit')
    const select = one(w, 'cf-tax-rate')
    expect(select.findAll('option').map((o) => o.text())).toEqual([
      'None',
      'Springfield (7.25%)',
      'Shelbyville (8%)',
      'Old County (inactive) (5%)',
    ])
    expect((select.element as HTMLSelectElement).value).toBe('2')
  })

  it('says so when the customer cannot be loaded', async () => {
    core({
      get_customer: () => {
        throw 'Not found: Customer 99 not found'
      },
    })
    const w = await open('/customers/99/edit')
    expect(one(w, 'customer-load-error').text()).toBe('Not found: Customer 99 not found')
    expect(w.find('form').exists()).toBe(false)
  })
})

describe('saving over a record someone else saved', () => {
  const STALE =
    'This record changed while you were editing — someone else saved it first. Reload to see the latest before saving again.'

  it.each([
    [false, 4],
    [true, 4],
  ])('sends the version it read, hosted or not (hosted: %s)', async (hosted, sent) => {
    isHostedMode.mockReturnValue(hosted)
    try {
      const calls = core({ get_customer: ({ id }) => ({ ...stored({ id: id as number }), row_version: 4 }) })
      const w = await open('/customers/12/edit')
      await submit(w)
      expect(callsOf(calls, 'update_customer')[0].expectedRowVersion).toBe(sent)
    } finally {
      isHostedMode.mockReturnValue(false)
    }
  })

  it.each([true, false])('shows the refusal with Reload, which reads the record again and saves over the new version (hosted: %s)', async (hosted) => {
    isHostedMode.mockReturnValue(hosted)
    try {
      let version = 4
      let refuse = true
      const calls = core({
        get_customer: ({ id }) => ({ ...stored({ id: id as number, notes: `v${version}` }), row_version: version }),
        update_customer: ({ customer }) => {
          // The host says so by its code; this machine's core rejects with the words themselves.
          if (refuse) throw hosted ? new HostedCommandError('stale', STALE) : staleRefusal
          return customer
        },
      })
      const w = await open('/customers/12/edit')
      version = 5
      await submit(w)
      expect(one(w, 'edit-stale-notice').text()).toContain(STALE)
      expect(router.currentRoute.value.path).toBe('/customers/12/edit')

      refuse = false
      await one(w, 'edit-stale-notice').get('button').trigger('click')
      await flushPromises()
      expect(w.find('[data-testid="edit-stale-notice"]').exists()).toBe(false)
      expect(callsOf(calls, 'get_customer')).toHaveLength(2)
      await submit(w)
      expect(callsOf(calls, 'update_customer').map((a) => a.expectedRowVersion)).toEqual([4, 5])
      expect((callsOf(calls, 'update_customer')[1].customer as Customer).notes).toBe('v5')
      expect(router.currentRoute.value.path).toBe('/customers')
    } finally {
      isHostedMode.mockReturnValue(false)
    }
  })
})
