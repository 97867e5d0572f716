import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { addLine, pickProduct } from '@/testing/lineItemsForm'
import InvoiceFormView from './InvoiceFormView.vue'
import { newInvoice } from './invoiceModel'
import type { Invoice } from './types'
import { one } from '@/testing/byTestid'


let router: Router

const notFound = (name: string) => () => {
  throw `Command ${name} not found`
}

function stored(fields: Partial<Invoice> = {}): Invoice {
  return {
    ...newInvoice('2026-02-01'),
    id: 12,
    invoice_number: 'INV-1012',
    customer_id: 1,
    due_date: '2026-02-20',
    status: 'sent',
    line_items: [
      {
        id: 40,
        invoice_id: 12,
        line_order: 1,
        description: 'Consulting',
        quantity: 2,
        unit_price: 50,
        discount_percent: 0,
        tax_rate_id: null,
        attributes: [],
        location_id: 3,
        tax_amount: 0,
        line_total: 100,
      },
    ],
    ...fields,
  }
}

/** A core with two customers; Beta's terms are 15 days and it is tax exempt. */
function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_customers: () => [
      { id: 1, display_name: 'Acme Corp' },
      { id: 2, display_name: 'Beta LLC' },
    ],
    get_currencies: () => [
      { code: 'USD', name: 'US Dollar' },
      { code: 'EUR', name: 'Euro' },
    ],
    get_company_settings: () => ({ currency_code: 'USD' }),
    get_tax_rates: () => [
      { id: 7, name: 'County', rate: 8.25, is_active: true },
      { id: 8, name: 'Old', rate: 4, is_active: false },
    ],
    get_projects: notFound('get_projects'),
    get_customer: ({ id }) =>
      id === 2
        ? { id: 2, payment_terms: 15, tax_rate_id: 7, tax_exempt: true }
        : { id: 1, payment_terms: null, tax_rate_id: null, tax_exempt: false },
    freight_tax_rate: () => null,
    get_exchange_rate_for_date: () => null,
    get_services: () => [],
    get_products: () => [],
    get_classes: notFound('get_classes'),
    get_locations: notFound('get_locations'),
    get_invoice: () => stored(),
    get_invoices: () => [],
    create_invoice: ({ invoice }) => ({ ...(invoice as Invoice), id: 30 }),
    update_invoice: ({ invoice }) => invoice,
    set_customer_payment_terms: () => null,
    ...overrides,
  })
}

async function open(path = '/invoices/new'): Promise<VueWrapper> {
  const form = { component: InvoiceFormView }
  const view = await mountView(
    path,
    [
      { path: '/invoices', name: 'invoices', component: stand('list') },
      { path: '/invoices/new', name: 'invoice-new', ...form },
      { path: '/invoices/:id/edit', name: 'invoice-edit', ...form },
    ],
    { from: '/invoices' },
  )
  router = view.router
  return view.wrapper
}

const value = (w: VueWrapper, id: string) => (one(w, id).element as HTMLInputElement).value

async function setDate(w: VueWrapper, id: string, text: string): Promise<void> {
  await one(w, id).setValue(text)
  await one(w, id).trigger('blur')
  await flushPromises()
}

setUpViewTests({ now: new Date(2026, 2, 10, 12) })

describe('a new invoice', () => {
  it('takes the chosen customer’s terms and rate, and sends the worked-out figures', async () => {
    const calls = core()
    const w = await open()
    expect(value(w, 'if-date')).toBe('03/10/2026')
    expect(value(w, 'if-due')).toBe('04/09/2026')

    await one(w, 'if-customer').setValue('2')
    await flushPromises()
    expect(value(w, 'if-due')).toBe('03/25/2026')
    expect(value(w, 'if-tax-rate')).toBe('7')
    expect(one(w, 'if-remember').element.parentElement!.textContent).toContain('Remember Beta LLC as Net 15 for future invoices')
    expect(callsOf(calls, 'freight_tax_rate').at(-1)).toEqual({ customerId: 2, taxRateId: 7 })

    await addLine(w, 'Widgets', '3', '40')
    await addLine(w, 'Setup', '1', '30')
    await one(w, 'if-discount').setValue('10')
    await one(w, 'if-submit').trigger('submit')
    await flushPromises()

    const [sent] = callsOf(calls, 'create_invoice')
    const invoice = sent.invoice as Invoice
    expect(sent.timeEntryIds).toBeUndefined()
    expect(invoice).toMatchObject({
      invoice_number: '',
      customer_id: 2,
      tax_rate_id: 7,
      invoice_date: '2026-03-10',
      due_date: '2026-03-25',
      status: 'draft',
      currency_code: 'USD',
      subtotal: 150,
      discount_percent: 10,
      discount_amount: 15,
      total: 135,
      balance_due: 135,
    })
    expect(invoice.line_items.map((l) => [l.line_order, l.description, l.line_total])).toEqual([
      [1, 'Widgets', 120],
      [2, 'Setup', 30],
    ])
    expect(callsOf(calls, 'set_customer_payment_terms')).toEqual([{ customerId: 2, terms: 15 }])
    expect(router.currentRoute.value.name).toBe('invoices')
  })

  it.each([
    ['no customer', false, 'Please select a customer'],
    ['no lines', true, 'Please add at least one line item'],
  ])('with %s is not sent', async (_, chooseCustomer, message) => {
    const calls = core()
    const w = await open()
    if (chooseCustomer) {
      await one(w, 'if-customer').setValue('1')
      await flushPromises()
    }
    await one(w, 'if-submit').trigger('submit')
    await flushPromises()
    expect(w.text()).toContain(message)
    expect(callsOf(calls, 'create_invoice')).toEqual([])
  })

  it('moves the due date with the invoice date under set terms, not under custom ones', async () => {
    core()
    const w = await open()
    await one(w, 'if-terms').setValue('7')
    expect(value(w, 'if-due')).toBe('03/17/2026')
    await setDate(w, 'if-date', '03/20/2026')
    expect(value(w, 'if-due')).toBe('03/27/2026')
    await one(w, 'if-terms').setValue('')
    await setDate(w, 'if-date', '04/01/2026')
    expect(value(w, 'if-due')).toBe('03/27/2026')
    expect(w.find('[data-testid="if-remember"]').exists()).toBe(false)
  })

  it('shows the figures the core will store: discount on the subtotal, freight and its tax, and the total', async () => {
    const calls = core({ freight_tax_rate: ({ customerId }) => (customerId === 1 ? 8.25 : null) })
    const w = await open()
    await one(w, 'if-customer').setValue('1')
    await flushPromises()
    await addLine(w, 'Consulting', '2', '60')
    await w.findAll('[data-testid="lie-rate"]')[0].setValue('7')
    await addLine(w, 'Set-up', '1', '35')
    await one(w, 'if-discount').setValue('10')
    await one(w, 'if-freight').setValue('10')
    await flushPromises()
    // 155.00 less 15.50, freight 10.00, tax 8.91 on the consulting after its 12.00 share of the
    // discount, and 0.83 on the freight.
    expect(one(w, 'if-subtotal').text()).toBe('$155.00')
    expect(one(w, 'if-discount-amount').text()).toBe('-$15.50')
    expect(one(w, 'if-freight-amount').text()).toBe('$10.00')
    expect(one(w, 'if-tax').text()).toBe('$9.74')
    expect(one(w, 'if-total').text()).toBe('$159.24')
    expect(w.find('[data-testid="lie-grand-total"]').exists()).toBe(false)
    await one(w, 'if-submit').trigger('submit')
    await flushPromises()
    const [sent] = callsOf(calls, 'create_invoice')
    expect(sent.invoice).toMatchObject({ subtotal: 155, discount_amount: 15.5, tax_amount: 9.74, total: 159.24 })
    // The rated line is taxed on what is left of it after its share of the discount; the page's
    // own mark of a typed tax is never sent.
    const sentLines = (sent.invoice as Invoice).line_items
    expect(sentLines.map((l) => l.tax_amount)).toEqual([8.91, 0])
    expect(sentLines.some((l) => 'tax_typed' in l)).toBe(false)
  })

  it('starts lines at the invoice’s rate when taxable, and at none when not or for a tax-exempt customer', async () => {
    core({
      get_products: () => [
        { id: 5, name: 'Shelf', sku: 'SH', unit_price: 40, is_taxable: true, is_service: false, is_active: true },
        { id: 6, name: 'Gift card', sku: 'GC', unit_price: 25, is_taxable: false, is_service: false, is_active: true },
      ],
      get_customer: ({ id }) =>
        id === 2
          ? { id: 2, payment_terms: 15, tax_rate_id: 7, tax_exempt: true }
          : { id: 1, payment_terms: null, tax_rate_id: 7, tax_exempt: false },
    })
    const w = await open()
    const pick = (index: number, name: string) => pickProduct(w, index, name)
    const rates = () => w.findAll('[data-testid="lie-rate"]').map((r) => (r.element as HTMLSelectElement).value)
    await one(w, 'if-customer').setValue('1')
    await flushPromises()
    await one(w, 'lie-add').trigger('click')
    await one(w, 'lie-add').trigger('click')
    expect(rates()).toEqual(['7', '7'])
    await pick(0, 'Shelf')
    await pick(1, 'Gift card')
    expect(rates()).toEqual(['7', ''])
    expect(w.findAll('[data-testid="lie-tax"]').map((t) => (t.element as HTMLInputElement).value)).toEqual(['3.3', '0'])

    await one(w, 'if-customer').setValue('2')
    await flushPromises()
    await one(w, 'lie-add').trigger('click')
    await pick(2, 'Shelf')
    expect(rates()[2]).toBe('')
  })

  it('warns when a tax-exempt customer is charged tax', async () => {
    core()
    const w = await open()
    await one(w, 'if-customer').setValue('2')
    await flushPromises()
    await addLine(w, 'Widgets', '1', '100')
    expect(w.find('[data-testid="if-exempt-warning"]').exists()).toBe(false)
    await w.findAll('[data-testid="lie-rate"]')[0].setValue('7')
    expect(one(w, 'if-exempt-warning').text()).toContain('This customer is marked tax exempt, but this invoice charges sales tax.')
  })

  it('in another currency says whether a rate is on file, and takes it', async () => {
    core({
      get_exchange_rate_for_date: ({ date }) => (date === '2026-03-10' ? { rate: 1.0825 } : null),
    })
    const w = await open()
    await one(w, 'if-currency').setValue('EUR')
    await flushPromises()
    expect(one(w, 'if-rate-note').text()).toBe(
      'Converted at 1.082500 USD per EUR for the ledger. Totals below are in EUR.',
    )
    await setDate(w, 'if-date', '03/11/2026')
    expect(one(w, 'if-rate-note').text()).toBe(
      'No EUR to USD rate on file for this date — add one under Settings → Currencies, or this invoice cannot be saved.',
    )
  })

  it('keeps a currency picked while the company settings are still being read, and looks up its rate', async () => {
    let settingsRead: (settings: { currency_code: string }) => void = () => {}
    const calls = core({
      get_company_settings: () => new Promise((resolve) => (settingsRead = resolve)),
      get_exchange_rate_for_date: () => ({ rate: 1.0825 }),
    })
    const w = await open()
    await one(w, 'if-currency').setValue('EUR')
    settingsRead({ currency_code: 'USD' })
    await flushPromises()
    expect(value(w, 'if-currency')).toBe('EUR')
    expect(callsOf(calls, 'get_exchange_rate_for_date')).toHaveLength(1)
    expect(one(w, 'if-rate-note').text()).toBe(
      'Converted at 1.082500 USD per EUR for the ledger. Totals below are in EUR.',
    )
  })

  it('bills the time carried in from time tracking, once, under its project', async () => {
    sessionStorage.setItem(
      'timeEntryInvoiceData',
      JSON.stringify({
        customer_id: 1,
        project_id: 7,
        line_items: [{ ...stored().line_items[0], id: null, location_id: null }],
        time_entry_ids: [4, 'x', 9],
      }),
    )
    const calls = core()
    const w = await open()
    expect(sessionStorage.getItem('timeEntryInvoiceData')).toBeNull()
    expect(value(w, 'if-customer')).toBe('1')
    await one(w, 'if-submit').trigger('submit')
    await flushPromises()
    const [sent] = callsOf(calls, 'create_invoice')
    expect(sent.timeEntryIds).toEqual([4, 9])
    expect((sent.invoice as Invoice).project_id).toBe(7)
    expect((sent.invoice as Invoice).line_items.map((l) => l.description)).toEqual(['Consulting'])
  })

  it('keeps the form and shows the refusal when the core will not save', async () => {
    core({
      create_invoice: () => {
        throw 'Validation error: Line item 1 quantity must be greater than zero'
      },
    })
    const w = await open()
    await one(w, 'if-customer').setValue('1')
    await flushPromises()
    await addLine(w, 'Widgets', '0', '5')
    await one(w, 'if-submit').trigger('submit')
    await flushPromises()
    expect(w.text()).toContain('Validation error: Line item 1 quantity must be greater than zero')
    expect(router.currentRoute.value.name).toBe('invoice-new')
  })

  it('opens when the neighbouring lists cannot be read, logging only those failures', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    core({
      get_currencies: notFound('get_currencies'),
      get_tax_rates: notFound('get_tax_rates'),
      freight_tax_rate: notFound('freight_tax_rate'),
    })
    const w = await open()
    expect(w.findAll('#if-customer option').map((o) => o.text())).toEqual(['Select a customer', 'Acme Corp', 'Beta LLC'])
    expect(w.findAll('#if-currency option').map((o) => o.text())).toEqual(['USD - USD'])
    expect(errors.mock.calls.every((c) => /Command \w+ not found/.test(String(c[1])))).toBe(true)
    expect(errors.mock.calls.map((c) => c[0])).toContain('Failed to load projects:')
    errors.mockRestore()
  })
})

describe('editing an invoice', () => {
  it('keeps the stored dates and rate when the customer changes, and saves the whole invoice', async () => {
    const calls = core()
    const w = await open('/invoices/12/edit')
    expect(value(w, 'if-number')).toBe('INV-1012')
    expect(value(w, 'if-due')).toBe('02/20/2026')
    await one(w, 'if-customer').setValue('2')
    await flushPromises()
    // Read for its tax exemption only: the stored terms and rate stay.
    expect(value(w, 'if-due')).toBe('02/20/2026')
    expect(value(w, 'if-tax-rate')).toBe('')

    await one(w, 'if-terms').setValue('0')
    await one(w, 'if-submit').trigger('submit')
    await flushPromises()
    const [sent] = callsOf(calls, 'update_invoice')
    expect(sent.invoice).toMatchObject({ id: 12, invoice_number: 'INV-1012', customer_id: 2, due_date: '2026-02-01', status: 'sent' })
    // The lines kept the location they were stored at.
    expect((sent.invoice as Invoice).line_items[0]).toMatchObject({ id: 40, location_id: 3 })
    expect(callsOf(calls, 'set_customer_payment_terms')).toEqual([{ customerId: 2, terms: 0 }])
    expect(callsOf(calls, 'create_invoice')).toEqual([])
  })

  it('shows why an invoice cannot be opened', async () => {
    core({
      get_invoice: () => {
        throw 'Not found: Invoice 12 not found'
      },
    })
    const w = await open('/invoices/12/edit')
    expect(one(w, 'invoice-load-error').text()).toBe('Not found: Invoice 12 not found')
  })
})
