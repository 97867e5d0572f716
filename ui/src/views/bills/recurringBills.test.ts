import { describe, expect, it } from 'vitest'
import {
  amountEditor,
  dueBannerText,
  editCopy,
  makeRecurringForm,
  suggestedDueDays,
  suggestedName,
  templateFromBill,
  updatedTemplate,
  type RecurringBill,
} from './recurringBills'
import type { Bill, BillLineItem } from './types'

function line(description: string, quantity: number, unit_price: number, extra: Partial<BillLineItem> = {}): BillLineItem {
  return { account_id: 64, description, quantity, unit_price, line_total: quantity * unit_price, line_order: 9, ...extra }
}

function bill(extra: Partial<Bill> = {}): Bill {
  return {
    id: 5,
    bill_number: 'BILL-0005',
    vendor_id: 3,
    vendor_name: 'Acme Property',
    currency_code: 'USD',
    exchange_rate: 1,
    bill_date: '2025-01-31',
    due_date: '2025-02-14',
    status: 'unpaid',
    subtotal: 1200,
    tax_amount: 0,
    total: 1200,
    amount_paid: 0,
    balance_due: 1200,
    reference_number: '',
    notes: 'Suite 4',
    line_items: [line('Office rent', 1, 1200, { class_id: 2 }), line('Parking', 2, 50)],
    ...extra,
  }
}

function template(lines: BillLineItem[], extra: Partial<RecurringBill> = {}): RecurringBill {
  return {
    id: 1, name: 'Rent', vendor_id: 3, frequency: 'monthly', interval_count: 1, next_run_date: '2025-02-28',
    end_date: null, due_days: null, reference_number: null, notes: null, tax_amount: 0, lines, is_active: true, ...extra,
  }
}

describe('what Make recurring suggests', () => {
  it.each([
    ['Acme Property', 'Office rent', 'Acme Property — Office rent'],
    ['', 'Office rent', 'Office rent'],
    ['Acme Property', undefined, 'Acme Property'],
    ['A'.repeat(70), 'B'.repeat(20), `${'A'.repeat(70)} — ${'B'.repeat(7)}`],
  ])('names %s / %s', (vendor, first, expected) => {
    expect(suggestedName(vendor, first)).toBe(expected)
  })

  it.each([
    ['2025-01-15', '2025-02-14', 30],
    ['2025-03-01', '2025-03-31', 30],
    ['2025-02-14', '2025-01-15', 0],
    ['2025-01-15', '', 30],
    ['01/15/2025', '2025-02-14', 30],
  ])('days from %s to %s', (from, to, days) => {
    expect(suggestedDueDays(from, to)).toBe(days)
  })

  it('starts monthly from the bill date and copies the bill into the template', () => {
    const form = makeRecurringForm(bill())
    expect(form).toEqual({
      name: 'Acme Property — Office rent',
      frequency: 'monthly',
      interval: 1,
      next_run_date: '2025-02-28',
      end_date: '',
      due_days: 14,
    })
    const made = templateFromBill(bill(), { ...form, name: '  Rent ', interval: '', end_date: '' })
    expect(made.name).toBe('Rent')
    expect(made.interval_count).toBe(1)
    expect(made.end_date).toBeNull()
    expect(made.reference_number).toBeNull()
    expect(made.notes).toBe('Suite 4')
    expect(made.lines.map((l) => [l.line_order, l.class_id, l.location_id])).toEqual([
      [0, 2, null],
      [1, null, null],
    ])
  })
})

describe('the edit row', () => {
  it('sends a cleared end date as none and recomputes each line to the cent, halves upward', () => {
    const copy = editCopy(template([line('Rent', 3, 33.335)], { end_date: '2025-12-31' }))
    copy.end_date = ''
    const sent = updatedTemplate(copy)
    expect(sent.end_date).toBeNull()
    expect(sent.lines[0].line_total).toBe(100.01)
    expect(editCopy(template([line('Rent', 1, 5)])).end_date).toBe('')
  })

  it.each([
    [[line('Rent', 2, 600)], 'Unit price', true],
    [[line('Rent', 1, 1200)], 'Amount', true],
    [[line('a', 1, 1), line('b', 1, 1), line('c', 1, 1)], 'Amount', false],
  ])('labels the amount of %#', (lines, label, editable) => {
    const editor = amountEditor(template(lines))
    expect([editor.label, editor.editable]).toEqual([label, editable])
    if (!editable) expect(editor.text).toBe('3 lines — make a revised bill recurring to change them')
  })

  it('counts due bills in the banner', () => {
    expect(dueBannerText(1)).toBe('1 recurring bill due')
    expect(dueBannerText(2)).toBe('2 recurring bills due')
  })
})
