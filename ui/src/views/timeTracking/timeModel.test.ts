import { describe, expect, it } from 'vitest'
import {
  billingBadge, formatDuration, formatElapsed, formatHours, invoiceLines, sharedCustomer, statusBadge, timerElapsed,
  type ActiveTimer, type TimeEntry,
} from './timeModel'

function entry(over: Partial<TimeEntry>): TimeEntry {
  return {
    id: 1, project_id: null, customer_id: null, employee_id: null, entry_date: '2025-03-04', start_time: null,
    end_time: null, duration_minutes: 60, description: null, is_billable: true, is_billed: false, hourly_rate: null,
    invoice_id: null, invoice_line_item_id: null, project_name: null, customer_name: null, employee_name: null,
    created_at: null, updated_at: null, ...over,
  }
}

function timer(over: Partial<ActiveTimer>): ActiveTimer {
  return {
    id: 1, project_id: null, employee_id: null, description: null, status: 'running',
    started_at: '2025-03-04 09:00:00', paused_at: null, total_paused_seconds: 0, is_billable: true,
    created_at: null, project_name: null, employee_name: null, elapsed_seconds: 0, ...over,
  }
}

describe('the display rules', () => {
  it.each([
    [135, '2h 15m'],
    [60, '1h 0m'],
    [45, '45m'],
    [0, '0m'],
  ])('%i minutes show as %s', (m, text) => expect(formatDuration(m)).toBe(text))

  it.each([
    [null, '0h'],
    [12.5, '12.5h'],
    [0, '0.0h'],
  ])('hours %s show as %s', (h, text) => expect(formatHours(h)).toBe(text))

  it.each([
    ['active', 'Active', 'success'],
    ['on_hold', 'On Hold', 'warning'],
    ['completed', 'Completed', 'info'],
    ['cancelled', 'Cancelled', 'muted'],
    ['archived', 'Archived', 'muted'],
  ])('status %s is labelled %s in %s', (s, label, tone) => expect(statusBadge(s)).toEqual({ label, tone }))

  it.each([
    [{ is_billable: true, is_billed: true }, 'Billed'],
    [{ is_billable: false, is_billed: true }, 'Billed'],
    [{ is_billable: true, is_billed: false }, 'Unbilled'],
    [{ is_billable: false, is_billed: false }, 'Non-billable'],
  ])('billing %o shows %s', (flags, label) => expect(billingBadge(flags).label).toBe(label))

  it.each([
    [3725, '01:02:05'],
    [0, '00:00:00'],
    [360000, '100:00:00'],
  ])('%i seconds of a timer show as %s', (s, text) => expect(formatElapsed(s)).toBe(text))
})

describe('invoice lines from time entries', () => {
  const fifty = entry({ id: 7, duration_minutes: 50, hourly_rate: 100, description: 'Design', project_name: 'Site' })

  it('price exact hours on the project and entry screens and the rounded quantity on the timer', () => {
    const [exact] = invoiceLines([fifty], { withProject: false, fromRounded: false })
    expect(exact).toMatchObject({ line_order: 1, quantity: 0.83, unit_price: 100, line_total: 83.33 })
    expect(exact.description).toBe('Design — (50m on 2025-03-04)')
    const [rounded] = invoiceLines([fifty], { withProject: true, fromRounded: true })
    expect(rounded).toMatchObject({ quantity: 0.83, line_total: 83, discount_percent: 0, tax_amount: 0 })
    expect(rounded.description).toBe('Site — Design — (50m)')
  })

  it('give an entry without a rate a price and total of 0 and leave out empty parts', () => {
    const lines = invoiceLines([fifty, entry({ id: 8, duration_minutes: 135 })], { withProject: true, fromRounded: false })
    expect(lines[1]).toMatchObject({ line_order: 2, quantity: 2.25, unit_price: 0, line_total: 0, description: '(2h 15m)' })
  })

  it('carry a customer only when the entries with one share it', () => {
    expect(sharedCustomer([entry({ customer_id: 3 }), entry({ customer_id: null }), entry({ customer_id: 3 })])).toBe(3)
    expect(sharedCustomer([entry({ customer_id: 3 }), entry({ customer_id: 4 })])).toBeNull()
    expect(sharedCustomer([entry({ customer_id: null })])).toBeNull()
  })
})

describe('a timer on the page clock', () => {
  const tenUtc = Date.parse('2025-03-04T10:00:00Z')
  it.each([
    ['a stored UTC start with 300 paused seconds', timer({ total_paused_seconds: 300 }), 3300],
    ['an ISO start with its zone', timer({ started_at: '2025-03-04T10:00:00+01:00' }), 3600],
    ['a start ahead of the clock', timer({ started_at: '2025-03-04 11:00:00' }), 0],
    ['a paused timer shows the core figure', timer({ status: 'paused', elapsed_seconds: 42 }), 42],
  ])('%s', (_what, t, seconds) => expect(timerElapsed(t, tenUtc)).toBe(seconds))
})
