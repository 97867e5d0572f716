// @vitest-environment node
// The invoice form's figures against the shared table of invoices (tests/data/invoice_totals.json)
// that the core's test creates too: each case is typed line by line the way the line editor types
// it, and the form must show, and send, the figures the books store.
import { describe, expect, it } from 'vitest'
import { tableCases, tableRateId, tableRates, type TableCase } from '@/testing/invoiceTotalsTable'
import { nextTick, ref } from 'vue'
import { useDueDate } from '@/composables/useDueDate'
import { outstandingOf } from '@/stores/invoices'
import { changeLine, chooseLineRate, invoiceFigures, newInvoice, newLine, pickLineItem, taxLines, withFigures } from './invoiceModel'
import type { Invoice } from './types'

const rates = tableRates
const rateId = tableRateId

/**
 * The case as typed into the form: each cell in the editor's order, then the rate, then a typed
 * tax, the editor taxing every line after the invoice's discount as each line is done.
 */
function typed(c: TableCase): Invoice {
  const invoice = newInvoice('2024-06-01')
  invoice.customer_id = 1
  invoice.tax_rate_id = rateId(c.invoice_rate)
  invoice.discount_percent = c.discount_percent
  invoice.freight_amount = c.freight_amount
  if (c.currency) {
    invoice.currency_code = c.currency.code
    invoice.exchange_rate = c.currency.exchange_rate
  }
  for (const [n, l] of c.lines.entries()) {
    let line = newLine(n, invoice.tax_rate_id)
    if (l.service) {
      // Picked from the service list: where its rate starts is the table's.
      const item = { kind: 'service' as const, id: n + 1, name: l.description, default_price: l.unit_price, is_taxable: l.service.taxable }
      line = pickLineItem(line, item, rates, invoice.tax_rate_id)
      expect(line.tax_rate_id, `line ${n + 1} starts on its rate`).toBe(rateId(l.rate))
    } else {
      line = changeLine(line, 'description', l.description, rates)
    }
    line = changeLine(line, 'quantity', l.quantity, rates)
    line = changeLine(line, 'unit_price', l.unit_price, rates)
    line = changeLine(line, 'discount_percent', l.discount_percent, rates)
    if (!l.service) line = chooseLineRate(line, rateId(l.rate), rates)
    if (l.typed_tax !== undefined) line = changeLine(line, 'tax_amount', l.typed_tax, rates)
    invoice.line_items = taxLines([...invoice.line_items, line], c.discount_percent, rates)
  }
  return invoice
}

describe('the invoice form figures the shared invoices as the books store them', () => {
  it.each(tableCases)('$name', (c) => {
    const invoice = typed(c)
    const freightRate = c.expected.freight_tax_rate
    const { lines: expectedLines, freight_tax_rate: _answer, ...expected } = c.expected
    expect(invoiceFigures(invoice, freightRate)).toEqual({
      ...expected,
      freight_amount: c.freight_amount,
      late_fee_amount: 0,
    })
    // What the form sends is what is stored, line by line.
    const sent = withFigures(invoice, freightRate)
    expect(sent.line_items.map((l) => ({ tax_amount: l.tax_amount, line_total: l.line_total }))).toEqual(expectedLines)
    expect([sent.subtotal, sent.discount_amount, sent.tax_amount, sent.total]).toEqual([
      expected.subtotal,
      expected.discount_amount,
      expected.tax_amount,
      expected.total,
    ])
  })
})

describe('the shared invoices\' due dates and what they leave owing in the company\'s currency', () => {
  it.each(tableCases.filter((c) => c.due))('$name: due from its date and the customer\'s terms', async (c) => {
    const invoice = ref(typed(c))
    const terms = ref<number | null>(30)
    useDueDate({
      date: () => invoice.value.invoice_date,
      due: () => invoice.value.due_date,
      setDue: (d) => (invoice.value.due_date = d),
      terms: () => terms.value,
    }).apply()
    terms.value = c.due!.terms
    await nextTick()
    expect(invoice.value.due_date).toBe(c.due!.date)
  })

  it.each(tableCases.filter((c) => c.home_balance_due !== undefined))('$name: owing at its own rate', (c) => {
    const row = { status: 'sent', balance_due: c.expected.balance_due, exchange_rate: c.currency!.exchange_rate }
    expect(outstandingOf([row as Parameters<typeof outstandingOf>[0][number]])).toBe(c.home_balance_due)
  })
})
