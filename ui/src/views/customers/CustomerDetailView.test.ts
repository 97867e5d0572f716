import { afterAll, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import CustomerDetailView from './CustomerDetailView.vue'
import { customerFeatures } from './customerFeatures'
import type { CustomerContact as ContactRecord, CustomerListRow } from '@/generated/commands'
import type { Owned } from '@/lib/invoke'
import { customer } from './customerFixtures'

type CustomerContact = Owned<ContactRecord>
import { q, one } from '@/testing/byTestid'
import { answer } from '@/testing/questions'

// The page reads the build's switches when it renders, so each test sets them on the switches
// themselves; the build's own values come back after the file, for the files after it.
const buildFeatures = { ...customerFeatures }
afterAll(() => {
  Object.assign(customerFeatures, buildFeatures)
})

function setFeatures(on: boolean): void {
  Object.assign(customerFeatures, {
    invoices: on,
    estimates: on,
    salesOrders: on,
    payments: on,
    receivePayment: on,
    statements: on,
  })
}

let router: Router

function contact(id: number, name: string, fields: Partial<CustomerContact> = {}): CustomerContact {
  return { id, customer_id: 5, name, title: null, email: null, phone: null, notes: null, is_primary: false, created_at: null, updated_at: null, ...fields }
}

const listRow = (id: number, name: string): CustomerListRow => ({
  id,
  customer_number: null,
  display_name: name,
  email: null,
  phone: null,
  balance_due: 0,
  is_active: true,
})

/** A core whose contact commands keep the one-primary rule, as the services do. */
function core(overrides: Record<string, Handler> = {}, contacts: CustomerContact[] = []): Call[] {
  let nextId = 100
  const sorted = () =>
    [...contacts].sort((a, b) => Number(b.is_primary) - Number(a.is_primary) || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
  return answerFrom(invoke, {
    get_customer: ({ id }) => customer({ id: id as number }),
    get_customer_contacts: () => sorted(),
    create_customer_contact: ({ contact: c }) => {
      const sent = c as CustomerContact
      if (sent.is_primary) contacts.forEach((x) => (x.is_primary = false))
      contacts.push({ ...contact(++nextId, sent.name), ...sent, id: nextId })
      return nextId
    },
    update_customer_contact: ({ contact: c }) => {
      const sent = c as CustomerContact
      if (sent.is_primary) contacts.forEach((x) => (x.is_primary = false))
      Object.assign(contacts.find((x) => x.id === sent.id)!, sent)
      return null
    },
    delete_customer_contact: ({ id }) => {
      contacts.splice(
        contacts.findIndex((x) => x.id === id),
        1,
      )
      return null
    },
    get_customers: () => [listRow(5, 'Acme Corp'), listRow(6, 'ACME Corporation'), listRow(7, 'Beta LLC')],
    get_invoices: () => [],
    get_estimates: () => [],
    get_sales_orders: () => [],
    get_customer_payments: () => [],
    ...overrides,
  })
}

async function open(path = '/customers/5'): Promise<VueWrapper> {
  const view = await mountView(path, [
    { path: '/customers', component: stand('list') },
    { path: '/customers/:id', component: CustomerDetailView },
    { path: '/customers/:id/edit', component: stand('edit') },
    { path: '/invoices/:id', component: stand('invoice') },
    { path: '/:rest(.*)*', component: stand('other') },
  ])
  router = view.router
  return view.wrapper
}

const messages = () => dialogQueue.map((d) => d.message)
const cellsOf = (w: VueWrapper, id: string) => q(w, id).map((r) => r.findAll('td').map((c) => c.text()))

setUpViewTests()

beforeEach(() => {
  setFeatures(false)
})

describe('the customer page', () => {
  it('shows the customer and asks nothing of parts not built yet', async () => {
    const calls = core()
    const w = await open()
    expect(one(w, 'customer-name').text()).toBe('Acme Corp')
    expect(one(w, 'customer-number').text()).toBe('C-005')
    expect(one(w, 'customer-contact-info').text()).toBe('Contact InformationEmailap@acme.testMobile555-0199')
    expect((one(w, 'customer-billing').get('.customer-lines').element as HTMLElement).textContent).toBe(
      '1 Main St\nSuite 2\nSpringfield, IL 62701\nUS',
    )
    expect(one(w, 'customer-terms-text').text()).toBe('Net 15 days')
    expect(one(w, 'customer-notes').element.textContent).toBe('Call first\nDock at back')

    expect(calls.map((c) => c.name).sort()).toEqual(['get_customer', 'get_customer_contacts', 'list_customer_credits'])
    for (const id of ['customer-figures', 'customer-invoices', 'customer-estimates', 'customer-sales-orders', 'customer-payments', 'customer-receive-payment', 'customer-statement']) {
      expect(q(w, id), id).toHaveLength(0)
    }
  })

  it.each([
    [{ company_name: null, first_name: null, last_name: 'Lee' }, 'Lee'],
    [{ company_name: '', first_name: 'Ann', last_name: 'Lee' }, 'Ann Lee'],
    [{ company_name: null, first_name: null, last_name: null }, 'Unknown'],
  ])('names a customer without a company by its person: %o', async (names, heading) => {
    core({ get_customer: () => customer(names) })
    const w = await open()
    expect(one(w, 'customer-name').text()).toBe(heading)
  })

  it.each([
    [0, 'Net 0 days'],
    [null, 'Net 30 days'],
  ])('shows terms of %s as %s', async (terms, text) => {
    core({ get_customer: () => customer({ payment_terms: terms }) })
    const w = await open()
    expect(one(w, 'customer-terms-text').text()).toBe(text)
  })

  it('shows a separate shipping address', async () => {
    core({
      get_customer: () =>
        customer({ shipping_same_as_billing: false, shipping_contact_name: 'Dock 4', shipping_address_line1: '9 Mill Rd', shipping_city: 'Shelbyville', shipping_state: 'IL' }),
    })
    const w = await open()
    expect(one(w, 'customer-shipping').element.textContent).toBe('Attn: Dock 4\n9 Mill Rd\nShelbyville, IL')
  })

  it('says so when the customer does not exist', async () => {
    core({
      get_customer: () => {
        throw 'Not found: Customer 9 not found'
      },
    })
    const w = await open('/customers/9')
    expect(one(w, 'customer-detail-error').text()).toBe('Not found: Customer 9 not found')
  })

  it('deletes after asking, and shows the refusal alone', async () => {
    let refuse = true
    const calls = core({
      delete_customer: () => {
        if (refuse) throw 'Validation error: Cannot delete customer with existing history. Deactivate it instead.'
        return null
      },
    })
    const w = await open()
    await one(w, 'customer-delete').trigger('click')
    expect(messages()).toEqual(['Are you sure you want to delete this customer?'])
    await answer(false)
    expect(callsOf(calls, 'delete_customer')).toHaveLength(0)

    await one(w, 'customer-delete').trigger('click')
    await answer(true)
    expect(messages()).toEqual(['Validation error: Cannot delete customer with existing history. Deactivate it instead.'])
    expect(router.currentRoute.value.path).toBe('/customers/5')
    settleCurrentDialog(true)

    refuse = false
    await one(w, 'customer-delete').trigger('click')
    await answer(true)
    expect(callsOf(calls, 'delete_customer')).toEqual([{ id: 5 }, { id: 5 }])
    expect(router.currentRoute.value.path).toBe('/customers')
  })
})

describe('the document sections, once their commands exist', () => {
  const invoices = [
    { id: 1, invoice_number: 'INV-1', invoice_date: '2025-01-05', due_date: '2025-02-04', status: 'paid', total: 100, balance_due: 0 },
    { id: 2, invoice_number: 'INV-2', invoice_date: '2025-02-01', due_date: null, status: 'partial', total: 300, balance_due: 120 },
    { id: 3, invoice_number: 'INV-3', invoice_date: '2025-03-01', due_date: '2025-03-31', status: 'overdue', total: 50, balance_due: 50 },
    { id: 4, invoice_number: 'INV-4', invoice_date: '2025-03-02', due_date: '2025-04-01', status: 'draft', total: 999, balance_due: 999 },
    { id: 5, invoice_number: 'INV-5', invoice_date: '2025-03-03', due_date: '2025-04-02', status: 'void', total: 77, balance_due: 0 },
  ]
  const payments = [
    { id: 1, invoice_id: 1, invoice_number: 'INV-1', payment_date: '2025-01-20', payment_method: 'check', reference_number: '1001', amount: 100, voided_at: null },
    { id: 2, invoice_id: 2, invoice_number: 'INV-2', payment_date: '2025-02-10', payment_method: null, reference_number: null, amount: 180, voided_at: null },
    { id: 3, invoice_id: 5, invoice_number: 'INV-5', payment_date: '2025-03-04', payment_method: 'cash', reference_number: null, amount: 77, voided_at: '2025-03-05 09:00:00' },
  ]

  beforeEach(() => setFeatures(true))

  it('loads the four lists by customer and figures the totals from them', async () => {
    const calls = core({
      get_invoices: () => invoices,
      get_customer_payments: () => payments,
      get_estimates: () => [{ id: 8, estimate_number: 'EST-8', estimate_date: '2025-01-05', expiry_date: null, status: 'accepted', total: 40 }],
      get_sales_orders: () => [
        { id: 9, order_number: 'SO-0009', order_date: '2025-01-06', expected_date: '2025-01-20', status: 'partially_invoiced', total: 500, uninvoiced_total: 200 },
        { id: 10, order_number: 'SO-0010', order_date: '2025-01-07', expected_date: null, status: 'invoiced', total: 80, uninvoiced_total: 0.004 },
      ],
    })
    const w = await open()
    expect(callsOf(calls, 'get_invoices')).toEqual([{ filter: { customer_id: 5 } }])
    expect(callsOf(calls, 'get_estimates')).toEqual([{ filter: { customer_id: 5 } }])
    expect(callsOf(calls, 'get_sales_orders')).toEqual([{ filter: { customer_id: 5 } }])
    expect(callsOf(calls, 'get_customer_payments')).toEqual([{ customerId: 5 }])

    // Drafts and voids are left out; paid invoices count as invoiced but not as owed.
    expect(one(w, 'figure-outstanding').text()).toBe('$170.00')
    expect(one(w, 'figure-outstanding').classes()).toContain('customer-owing')
    expect(one(w, 'figure-invoiced').text()).toBe('$450.00')
    expect(one(w, 'figure-paid').text()).toBe('$280.00')
    expect(one(w, 'figure-open').text()).toBe('2')

    expect(one(w, 'customer-invoices').get('h2').text()).toBe('Invoices (5)')
    expect(cellsOf(w, 'invoice-row').slice(0, 2)).toEqual([
      ['INV-1', 'Jan 5, 2025', 'Feb 4, 2025', 'Paid', '$100.00', '$0.00'],
      ['INV-2', 'Feb 1, 2025', '—', 'Partial', '$300.00', '$120.00'],
    ])
    const badge = (id: string, i: number) => q(w, id)[i].get('.badge').classes()
    expect([0, 1, 2, 3, 4].map((i) => badge('invoice-row', i))).toEqual([
      ['badge', 'badge-success'],
      ['badge', 'badge-warning'],
      ['badge', 'badge-danger'],
      ['badge'],
      ['badge'],
    ])
    expect(cellsOf(w, 'estimate-row')).toEqual([['EST-8', 'Jan 5, 2025', '—', 'Accepted', '$40.00']])
    expect(cellsOf(w, 'sales-order-row')[0]).toEqual(['SO-0009', 'Jan 6, 2025', 'Jan 20, 2025', 'Partially invoiced', '$500.00', '$200.00'])
    expect(badge('sales-order-row', 0)).toEqual(['badge', 'badge-info'])
    expect(q(w, 'sales-order-row').map((r) => r.findAll('td')[5].classes().includes('customer-pending'))).toEqual([true, false])

    expect(cellsOf(w, 'payment-row')).toEqual([
      ['Jan 20, 2025', 'INV-1', 'check', '1001', '$100.00'],
      ['Feb 10, 2025', 'INV-2', '—', '—', '$180.00'],
      ['Mar 4, 2025', 'INV-5', 'cash Reversed by void', '—', '$77.00'],
    ])
    expect(q(w, 'payment-row')[2].findAll('td')[4].classes()).toContain('customer-reversed')

    expect(one(w, 'customer-receive-payment').attributes('href')).toBe('/sales/receive-payment?customer=5')
    expect(one(w, 'customer-statement').attributes('href')).toBe('/sales/statements?customer=5')

    await q(w, 'payment-row')[1].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/invoices/2')
  })

  it('says a list is empty only once every list has answered, and a failing list stays empty', async () => {
    let release: (rows: unknown[]) => void = () => {}
    core({
      get_invoices: () => {
        throw 'Database error: no such table: invoices'
      },
      get_estimates: () => new Promise((resolve) => (release = resolve)),
    })
    const w = await open()
    expect(one(w, 'customer-invoices').text()).not.toContain('No invoices for this customer yet.')
    release([])
    await flushPromises()
    expect(one(w, 'customer-invoices').text()).toContain('No invoices for this customer yet.')
    expect(one(w, 'customer-estimates').text()).toContain('No estimates for this customer yet.')
    expect(one(w, 'customer-sales-orders').text()).toContain('No sales orders for this customer yet.')
    expect(one(w, 'customer-payments').text()).toContain('No payments recorded for this customer yet.')
    expect(one(w, 'figure-outstanding').text()).toBe('$0.00')
  })
})

describe('the contacts card', () => {
  async function addContact(w: VueWrapper, fields: Record<string, string>) {
    await one(w, 'contact-add').trigger('click')
    for (const [field, value] of Object.entries(fields)) await one(w, `contact-${field}`).setValue(value)
    await one(w, 'contact-dialog').get('form').trigger('submit')
    await flushPromises()
  }

  it('makes the first contact primary and leaves it so when a second is added', async () => {
    const contacts: CustomerContact[] = []
    const calls = core({}, contacts)
    const w = await open()
    expect(one(w, 'contacts-empty').text()).toBe(
      'No additional contacts. Add the people at this company who place orders — each can have their own email and phone.',
    )

    await addContact(w, { name: '  Zoe Park  ', email: 'zoe@acme.test' })
    await addContact(w, { name: 'Al Brown', title: 'Buyer', phone: '555-0101' })

    expect(callsOf(calls, 'create_customer_contact')).toEqual([
      { contact: { customer_id: 5, name: 'Zoe Park', title: null, email: 'zoe@acme.test', phone: null, notes: null, is_primary: true } },
      { contact: { customer_id: 5, name: 'Al Brown', title: 'Buyer', email: null, phone: '555-0101', notes: null, is_primary: false } },
    ])
    expect(cellsOf(w, 'contact-row').map((r) => r.slice(0, 3))).toEqual([
      ['Zoe Park Primary', 'zoe@acme.test', '—'],
      ['Al Brown Buyer', '—', '555-0101'],
    ])
    expect(q(w, 'contact-row')[0].find('[data-testid="contact-make-primary"]').exists()).toBe(false)
  })

  it('moves the primary mark with Make primary', async () => {
    const contacts = [contact(1, 'Zoe Park', { is_primary: true, email: 'zoe@acme.test' }), contact(2, 'Al Brown')]
    const calls = core({}, contacts)
    const w = await open()
    await q(w, 'contact-row')[1].get('[data-testid="contact-make-primary"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'update_customer_contact')).toEqual([{ contact: { ...contact(2, 'Al Brown'), is_primary: true } }])
    expect(q(w, 'contact-primary-badge')).toHaveLength(1)
    expect(cellsOf(w, 'contact-row').map((r) => r[0])).toEqual(['Al Brown Primary', 'Zoe Park'])
  })

  it('edits a contact, sending the whole record with the changes', async () => {
    const stored = contact(1, 'Zoe Park', { is_primary: true, email: 'zoe@acme.test', notes: 'Mornings', created_at: '2024-05-01 08:00:00' })
    const calls = core({}, [stored])
    const w = await open()
    await one(w, 'contact-edit').trigger('click')
    expect(one(w, 'contact-dialog').get('h2').text()).toBe('Edit Contact')
    expect((one(w, 'contact-notes').element as HTMLTextAreaElement).value).toBe('Mornings')
    await one(w, 'contact-title').setValue('Owner')
    await one(w, 'contact-email').setValue('')
    await one(w, 'contact-dialog').get('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'update_customer_contact')).toEqual([
      {
        contact: {
          ...contact(1, 'Zoe Park'),
          created_at: '2024-05-01 08:00:00',
          title: 'Owner',
          email: null,
          notes: 'Mornings',
          is_primary: true,
        },
      },
    ])
    expect(q(w, 'contact-dialog')).toHaveLength(0)
  })

  it('asks before removing a contact', async () => {
    const calls = core({}, [contact(1, 'Zoe Park', { is_primary: true })])
    const w = await open()
    await one(w, 'contact-remove').trigger('click')
    expect(messages()).toEqual(["Remove Zoe Park from this customer's contacts?"])
    await answer(false)
    expect(callsOf(calls, 'delete_customer_contact')).toHaveLength(0)
    await one(w, 'contact-remove').trigger('click')
    await answer(true)
    expect(callsOf(calls, 'delete_customer_contact')).toEqual([{ id: 1 }])
    expect(q(w, 'contacts-empty')).toHaveLength(1)
  })

  it('refuses a blank name without asking the core', async () => {
    const calls = core()
    const w = await open()
    await addContact(w, { name: '   ' })
    expect(one(w, 'contact-error').text()).toBe('A contact needs a name')
    expect(callsOf(calls, 'create_customer_contact')).toHaveLength(0)
  })

  it.each([
    ['add', 'create_customer_contact', 'Could not add the contact: Database error: FOREIGN KEY constraint failed'],
    ['make primary', 'update_customer_contact', 'Could not update the contact: Database error: FOREIGN KEY constraint failed'],
    ['remove', 'delete_customer_contact', 'Could not remove the contact: Database error: FOREIGN KEY constraint failed'],
  ])('reports a failed %s', async (action, command, text) => {
    core(
      {
        [command]: () => {
          throw 'Database error: FOREIGN KEY constraint failed'
        },
      },
      [contact(1, 'Zoe Park', { is_primary: true }), contact(2, 'Al Brown')],
    )
    const w = await open()
    if (action === 'add') {
      await addContact(w, { name: 'Kim' })
      // The dialog stays open with what was typed.
      expect(one(w, 'contact-error').text()).toBe(text)
      expect((one(w, 'contact-name').element as HTMLInputElement).value).toBe('Kim')
    } else if (action === 'make primary') {
      await one(w, 'contact-make-primary').trigger('click')
      await flushPromises()
      expect(messages()).toEqual([text])
    } else {
      await q(w, 'contact-remove')[0].trigger('click')
      await answer(true)
      expect(messages()).toEqual([text])
    }
  })
})

describe('merging a duplicate', () => {
  async function openMerge(w: VueWrapper) {
    await one(w, 'customer-merge').trigger('click')
    await flushPromises()
    return one(w, 'merge-dialog')
  }

  it('offers the other customers, previews what moves and merges the duplicate in', async () => {
    let merged = false
    const calls = core({
      preview_customer_merge: ({ loserId }) =>
        loserId === 6
          ? [
              ['invoices', 3],
              ['time_entries', 2],
              ['customer_contacts', 1],
            ]
          : [],
      merge_customers: () => {
        merged = true
        return null
      },
      get_customer_contacts: () => (merged ? [contact(9, 'Moved Person')] : []),
    })
    const w = await open()
    const dialog = await openMerge(w)
    expect(dialog.get('h2').text()).toBe('Merge a duplicate into this customer')
    expect(one(w, 'merge-explanation').text()).toBe(
      'This record is kept, with its details as they are. Everything belonging to the duplicate — invoices, estimates, orders, credits, contacts — moves onto it, and the duplicate is deactivated with a note pointing here. It is not deleted, so an old printed document can still be traced back.',
    )
    expect(callsOf(calls, 'get_customers')).toEqual([{ filter: { per_page: 50 } }])
    expect(one(w, 'merge-choice').findAll('option').map((o) => o.text())).toEqual(['Choose a customer…', 'ACME Corporation', 'Beta LLC'])
    expect(one(w, 'merge-confirm').attributes('disabled')).toBeDefined()

    await one(w, 'merge-choice').setValue('6')
    await flushPromises()
    expect(callsOf(calls, 'preview_customer_merge')).toEqual([{ loserId: 6 }])
    expect(one(w, 'merge-preview').text()).toContain('What will move:')
    expect(q(w, 'merge-preview-line').map((l) => l.text())).toEqual(['3 × invoices', '2 × time entries', '1 × customer contacts'])

    await one(w, 'merge-confirm').trigger('click')
    expect(messages()).toEqual(['Merge “ACME Corporation” into this customer? The duplicate is deactivated, not deleted.'])
    await answer(false)
    expect(callsOf(calls, 'merge_customers')).toHaveLength(0)

    await one(w, 'merge-confirm').trigger('click')
    await answer(true)
    expect(callsOf(calls, 'merge_customers')).toEqual([{ survivorId: 5, loserId: 6 }])
    expect(q(w, 'merge-dialog')).toHaveLength(0)
    // The duplicate's contacts are here now, and the customer was read again.
    expect(callsOf(calls, 'get_customer')).toHaveLength(2)
    expect(cellsOf(w, 'contact-row').map((r) => r[0])).toEqual(['Moved Person'])
  })

  it('says when the duplicate has nothing to move, and shows a failed preview or merge in the dialog', async () => {
    core({
      preview_customer_merge: ({ loserId }) => {
        if (loserId === 7) throw 'Database error: no such table: bank_rules'
        return []
      },
      merge_customers: () => {
        throw 'Validation error: ACME Corporation has a document dated 2024-12-31, inside the period closed through 2024-12-31.'
      },
    })
    const w = await open()
    await openMerge(w)
    await one(w, 'merge-choice').setValue('7')
    await flushPromises()
    expect(one(w, 'merge-preview-error').text()).toBe('Database error: no such table: bank_rules')

    await one(w, 'merge-choice').setValue('6')
    await flushPromises()
    expect(q(w, 'merge-preview-error')).toHaveLength(0)
    expect(one(w, 'merge-preview').text()).toBe('That customer has no transactions — merging simply deactivates it.')

    await one(w, 'merge-confirm').trigger('click')
    await answer(true)
    expect(one(w, 'merge-error').text()).toBe(
      'Validation error: ACME Corporation has a document dated 2024-12-31, inside the period closed through 2024-12-31.',
    )
    expect(one(w, 'merge-confirm').text()).toBe('Merge')
    expect(q(w, 'merge-dialog')).toHaveLength(1)
  })

  it('can keep the chosen customer instead, merging this one into it', async () => {
    const calls = core({ preview_customer_merge: () => [['customer_contacts', 2]], merge_customers: () => null })
    const w = await open()
    await openMerge(w)
    await one(w, 'merge-choice').setValue('7')
    await flushPromises()
    await one(w, 'merge-keep-chosen').setValue(true)
    await flushPromises()
    expect(one(w, 'merge-dialog').get('h2').text()).toBe('Merge this customer into another')
    expect(callsOf(calls, 'preview_customer_merge')).toEqual([{ loserId: 7 }, { loserId: 5 }])

    await one(w, 'merge-confirm').trigger('click')
    expect(messages()).toEqual(['Merge this customer into “Beta LLC”? This customer is deactivated, not deleted.'])
    await answer(true)
    expect(callsOf(calls, 'merge_customers')).toEqual([{ survivorId: 7, loserId: 5 }])
    expect(router.currentRoute.value.path).toBe('/customers/7')
    await flushPromises()
    expect(callsOf(calls, 'get_customer').at(-1)).toEqual({ id: 7 })
  })

  it('searches the customers through the core', async () => {
    const calls = core({ get_customers: ({ filter }) => ((filter as { search?: string }).search === 'beta' ? [listRow(7, 'Beta LLC')] : []) })
    const w = await open()
    await openMerge(w)
    await one(w, 'merge-search').setValue('beta')
    await one(w, 'merge-search').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(callsOf(calls, 'get_customers').at(-1)).toEqual({ filter: { per_page: 50, search: 'beta' } })
    expect(one(w, 'merge-choice').findAll('option').map((o) => o.text())).toEqual(['Choose a customer…', 'Beta LLC'])
  })
})
