/**
 * The shared table of invoices (tests/data/invoice_totals.json), which the core's test creates
 * through the books and the page's tests type into the form's arithmetic: both must give its
 * figures. Its rates get the ids 1, 2, 3 … in the order the table lists them.
 */
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import type { LineRate } from '@/views/invoices/invoiceModel'

export interface TableLine {
  description: string
  quantity: number
  unit_price: number
  discount_percent: number
  rate: string | null
  typed_tax?: number
  /** The line sells a service saved with this taxable flag, picked from it; `rate` is where it starts. */
  service?: { taxable: boolean }
}

export interface TableCase {
  name: string
  invoice_rate: string | null
  currency?: { code: string; exchange_rate: number }
  discount_percent: number
  freight_amount: number
  /** The customer's payment terms in days, and the due date of an invoice dated 2024-06-01. */
  due?: { terms: number; date: string }
  /** What an invoice in another currency leaves owing in the company's currency. */
  home_balance_due?: number
  lines: TableLine[]
  expected: {
    freight_tax_rate: number | null
    lines: { tax_amount: number; line_total: number }[]
    subtotal: number
    discount_amount: number
    freight_tax: number
    tax_amount: number
    total: number
    balance_due: number
  }
}

const doc = JSON.parse(readFileSync(resolve(__dirname, '../../../tests/data/invoice_totals.json'), 'utf8')) as {
  rates: Record<string, { name: string; rate: number }>
  cases: TableCase[]
}

const keys = Object.keys(doc.rates)

export const tableCases: TableCase[] = doc.cases
export const tableRates: LineRate[] = keys.map((key, n) => ({ id: n + 1, name: doc.rates[key].name, rate: doc.rates[key].rate }))

/** The id of a rate the table names, or null for none. */
export const tableRateId = (key: string | null): number | null => (key === null ? null : keys.indexOf(key) + 1)
