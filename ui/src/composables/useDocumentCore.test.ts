// The form core's line arithmetic against the shared table of invoices (tests/data/invoice_totals.json)
// that the core's test creates too: each case is typed into the core line by line as the line
// editor hands lines over, with the discount given before the lines and after them, and the core
// must show, and send, the figures the books store.
import { afterEach, describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { tableCases, tableRateId, tableRates, type TableLine } from '@/testing/invoiceTotalsTable'
import { setUpViewTests } from '@/testing/mountView'
import { usedOnRecordRoute } from '@/testing/recordRoutes'
import { changeLine, chooseLineRate, newInvoice, newLine } from '@/views/invoices/invoiceModel'
import type { InvoiceForm as Invoice, InvoiceLineForm as InvoiceLineItem } from '@/types/invoices'
import { useDocumentCore, useSalesLines, type DocumentCore, type DocumentCoreOptions, type SalesLines } from './useDocumentCore'

const rates = tableRates
const rateId = tableRateId

/** Each cell of a line typed in the editor's order, every change handed to the core as the editor hands it. */
function typeLines(sales: SalesLines, lines: TableLine[]): void {
  for (const l of lines) {
    const at = sales.lines.value.length
    sales.lines.value = [...sales.lines.value, newLine(at)]
    const edit = (change: (line: InvoiceLineItem) => InvoiceLineItem) => sales.setLine(at, change(sales.lines.value[at]))
    edit((line) => changeLine(line, 'description', l.description, rates))
    edit((line) => changeLine(line, 'quantity', l.quantity, rates))
    edit((line) => changeLine(line, 'unit_price', l.unit_price, rates))
    edit((line) => changeLine(line, 'discount_percent', l.discount_percent, rates))
    edit((line) => chooseLineRate(line, rateId(l.rate), rates))
    if (l.typed_tax !== undefined) edit((line) => changeLine(line, 'tax_amount', l.typed_tax!, rates))
  }
}

describe('the form core figures the shared invoices as the books store them', () => {
  describe.each([
    ['the discount given first', true],
    ['the discount given after the lines', false],
  ])('%s', (_, discountFirst) => {
    it.each(tableCases)('$name', (c) => {
      const invoice = ref<Invoice>({ ...newInvoice('2024-06-01'), customer_id: 1, freight_amount: c.freight_amount })
      const sales = useSalesLines(invoice, { freightRate: () => c.expected.freight_tax_rate })
      sales.rates.value = rates
      if (discountFirst) sales.setDiscount(c.discount_percent)
      typeLines(sales, c.lines)
      if (!discountFirst) sales.setDiscount(c.discount_percent)

      const { lines: expectedLines, freight_tax_rate: _answer, ...expected } = c.expected
      expect(sales.figures.value).toEqual({ ...expected, freight_amount: c.freight_amount, late_fee_amount: 0 })
      const sent = sales.priced(invoice.value)
      expect(sent.line_items.map((l) => ({ tax_amount: l.tax_amount, line_total: l.line_total }))).toEqual(expectedLines)
      expect(sent.line_items.some((l) => 'tax_typed' in l)).toBe(false)
      expect([sent.subtotal, sent.discount_amount, sent.tax_amount, sent.total, sent.balance_due]).toEqual([
        expected.subtotal,
        expected.discount_amount,
        expected.tax_amount,
        expected.total,
        expected.balance_due,
      ])
    })
  })

  it('takes up a stored document with its typed taxes standing through a new discount', () => {
    const stored = newInvoice('2024-06-01')
    stored.line_items = [
      { ...newLine(0, 1), quantity: 1, unit_price: 100, tax_amount: 5, line_total: 105 },
      { ...newLine(1, 1), quantity: 1, unit_price: 100, tax_amount: 8.25, line_total: 108.25 },
    ]
    const invoice = ref<Invoice>(newInvoice('2024-06-01'))
    const sales = useSalesLines(invoice)
    sales.rates.value = rates
    invoice.value = sales.opened(stored)
    sales.setDiscount(10)
    // The typed 5.00 stands; the rated line is taxed after its 10.00 share of the discount.
    expect(invoice.value.line_items.map((l) => l.tax_amount)).toEqual([5, 7.43])
  })

  it('keeps what a document line carries beside the editor’s fields', () => {
    const order = ref({ ...newInvoice('2024-06-01'), line_items: [] as (InvoiceLineItem & { quantity_invoiced?: number })[] })
    const sales = useSalesLines(order, { keep: (line) => ({ quantity_invoiced: 0, ...line }) })
    sales.lines.value = [newLine(0), { ...newLine(1), quantity_invoiced: 2 } as InvoiceLineItem]
    expect(order.value.line_items.map((l) => l.quantity_invoiced)).toEqual([0, 2])
  })
})

// ---- Reading, checking and sending -------------------------------------------------------------

setUpViewTests()

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

interface Thing {
  id?: number
  name: string
}

async function coreOn(path: string, options: Partial<DocumentCoreOptions<Thing>> = {}): Promise<DocumentCore<Thing>> {
  const on = await usedOnRecordRoute(path, () =>
    useDocumentCore<Thing>({
      lease: 'things',
      blank: () => ({ name: '' }),
      read: async (id) => ({ id, name: `stored ${id}` }),
      refuse: (t) => (t.name.trim() === '' ? ['Name is required', 'Name must be filled'] : null),
      ...options,
    }),
  )
  wrapper = on.wrapper
  return on.used
}

describe('the form core', () => {
  it('reads the document of the edit route through what the form takes up', async () => {
    const core = await coreOn('/things/4/edit', { opened: (t) => ({ ...t, name: t.name.toUpperCase() }) })
    expect(await core.open()).toBe(true)
    expect(core.doc.value).toEqual({ id: 4, name: 'STORED 4' })
  })

  it('keeps a failed read in its error and the first one in loadError', async () => {
    const core = await coreOn('/things/4/edit', {
      read: async () => {
        throw new Error('no such thing')
      },
    })
    expect(await core.open()).toBe(false)
    expect([core.error.value, core.loadError.value]).toEqual(['no such thing', 'no such thing'])
  })

  it('refuses to send what its check refuses, and sends what it would store once it passes', async () => {
    const core = await coreOn('/things/new', { toSend: (t) => ({ ...t, name: t.name.trim() }) })
    const sent: Thing[] = []
    const send = async (t: Thing, editing: boolean) => {
      sent.push(t)
      return editing ? 'updated' : 'created'
    }
    expect(await core.submit(send)).toBeUndefined()
    expect([core.error.value, core.refusals.value]).toEqual(['Name is required', ['Name is required', 'Name must be filled']])
    core.doc.value.name = '  Widget '
    expect(await core.submit(send)).toBe('created')
    expect(sent).toEqual([{ name: 'Widget' }])
    expect([core.error.value, core.refusals.value]).toEqual([null, []])
  })

  it('keeps a failed send in its error, and sends once at a time', async () => {
    const core = await coreOn('/things/new')
    core.doc.value.name = 'Widget'
    let release: () => void = () => {}
    const first = core.submit(() => new Promise<string>((resolve) => (release = () => resolve('first'))))
    expect(await core.submit(async () => 'second')).toBeUndefined()
    release()
    expect(await first).toBe('first')
    expect(
      await core.submit(async () => {
        throw new Error('The core refused it')
      }),
    ).toBeUndefined()
    await flushPromises()
    expect(core.error.value).toBe('The core refused it')
  })
})
