/** The recurring-invoice screens' rules: schedule wording, the due mark, the template and its totals. */
import { invoiceFigures, newLine, taxLines } from '@/views/invoices/invoiceModel'
import type { InvoiceTemplate, RecurringInvoiceInput, TemplateLine } from './types'

const PLURALS: Record<string, string> = {
  weekly: 'weeks',
  biweekly: 'bi-weeks',
  monthly: 'months',
  quarterly: 'quarters',
  yearly: 'years',
}

/** "Monthly" for an interval of 1, otherwise "Every 3 months" ("bi-weeks" for biweekly). */
export function scheduleWording(frequency: string, interval: number): string {
  if (interval === 1) return frequency.charAt(0).toUpperCase() + frequency.slice(1)
  return `Every ${interval} ${PLURALS[frequency] ?? frequency}`
}

/** Due on the page: the next run date on or before today (text comparison). */
export function isDueOn(nextRunDate: string, today: string): boolean {
  return nextRunDate <= today
}

export function emptyLine(): TemplateLine {
  return { description: '', quantity: 1, unit_price: 0 }
}

export function newTemplate(): InvoiceTemplate {
  return { line_items: [emptyLine()], notes: '', terms: '', footer: '', discount_percent: 0 }
}

export function newSchedule(today: string): RecurringInvoiceInput {
  return {
    customer_id: 0,
    frequency: 'monthly',
    interval_count: 1,
    start_date: today,
    end_date: null,
    next_run_date: today,
    template_data: '',
    auto_send: false,
    is_active: true,
  }
}

/** The stored template, or the new-form template when the text does not read as one. */
export function readTemplate(text: string): InvoiceTemplate {
  try {
    const parsed = JSON.parse(text) as Partial<InvoiceTemplate> | null
    if (!parsed || typeof parsed !== 'object' || !Array.isArray(parsed.line_items)) return newTemplate()
    return {
      line_items: parsed.line_items.map((l) => ({ ...l })),
      notes: parsed.notes ?? '',
      terms: parsed.terms ?? '',
      footer: parsed.footer ?? '',
      discount_percent: typeof parsed.discount_percent === 'number' ? parsed.discount_percent : 0,
      tax_rate_id: parsed.tax_rate_id ?? null,
    }
  } catch {
    return newTemplate()
  }
}

export interface TemplateTotals {
  subtotal: number
  discount: number
  tax: number
  total: number
}

/**
 * The totals of the invoice the template issues, to cents: its lines under the template's rate,
 * each taxed as the invoice editor taxes it, after its share of the discount. A rate id not among
 * the rates taxes nothing.
 */
export function templateTotals(t: InvoiceTemplate, rates: readonly { id: number; rate: number }[]): TemplateTotals {
  const lines = t.line_items.map((l, n) => ({
    ...newLine(n, t.tax_rate_id ?? null),
    description: l.description,
    quantity: l.quantity,
    unit_price: l.unit_price,
  }))
  const lineRates = rates.map((r) => ({ ...r, name: '' }))
  const f = invoiceFigures(
    { line_items: taxLines(lines, t.discount_percent, lineRates), discount_percent: t.discount_percent, freight_amount: 0, amount_paid: 0, late_fee_amount: 0 },
    null,
  )
  return { subtotal: f.subtotal, discount: f.discount_amount, tax: f.tax_amount, total: f.total }
}

/** Picking "svc:{id}" or "prod:{id}" for a line; anything else changes nothing. */
export function pickItem(
  line: TemplateLine,
  value: string,
  services: readonly { id: number; name: string; default_price: number }[],
  products: readonly { id: number; name: string; unit_price: number }[],
): void {
  const [kind, idText] = value.split(':')
  const id = Number(idText)
  if (kind === 'svc') {
    const s = services.find((x) => x.id === id)
    if (!s) return
    line.description = s.name
    line.unit_price = s.default_price
    line.service_id = s.id
    delete line.product_id
  } else if (kind === 'prod') {
    const p = products.find((x) => x.id === id)
    if (!p) return
    line.description = p.name
    line.unit_price = p.unit_price
    line.product_id = p.id
    delete line.service_id
  }
}

/** Whether the template has a line worth saving. */
export function hasLine(t: InvoiceTemplate): boolean {
  return t.line_items.some((l) => l.description.trim() !== '')
}

/** The record the form sends: the schedule with the template as text and an empty end date as none. */
export function recordToSend(schedule: RecurringInvoiceInput, template: InvoiceTemplate): RecurringInvoiceInput {
  return { ...schedule, end_date: schedule.end_date ? schedule.end_date : null, template_data: JSON.stringify(template) }
}
