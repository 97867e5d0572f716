import { describe, expect, it } from 'vitest'
import { isDueOn, newSchedule, newTemplate, pickItem, readTemplate, recordToSend, scheduleWording, templateTotals } from './recurringInvoiceModel'

describe('schedule wording of the list and detail', () => {
  it.each([
    ['biweekly', 1, 'Biweekly'],
    ['monthly', 2, 'Every 2 months'],
    ['biweekly', 3, 'Every 3 bi-weeks'],
    ['sometimes', 2, 'Every 2 sometimes'],
  ])('%s ×%i', (frequency, n, expected) => {
    expect(scheduleWording(frequency, n)).toBe(expected)
  })

  it('marks a template due today but not one due tomorrow', () => {
    expect(isDueOn('2025-02-03', '2025-02-03')).toBe(true)
    expect(isDueOn('2025-02-04', '2025-02-03')).toBe(false)
  })
})

describe('the template', () => {
  it('totals lines, discount and the chosen rate as the issued invoice will', () => {
    const t = { ...newTemplate(), discount_percent: 10, tax_rate_id: 7 }
    t.line_items = [
      { description: 'Hours', quantity: 2, unit_price: 50 },
      { description: 'Travel', quantity: 1, unit_price: 25 },
    ]
    // As the issue will be: 90.00 and 22.50 after their shares of the discount, taxed 7.43 and 1.86.
    expect(templateTotals(t, [{ id: 7, rate: 8.25 }])).toEqual({ subtotal: 125, discount: 12.5, tax: 9.29, total: 121.79 })
    expect(templateTotals(t, [{ id: 8, rate: 8.25 }]).tax).toBe(0)
    // 120.00 at 8.25% is 129.90 to the cent.
    const single = { ...newTemplate(), tax_rate_id: 7, line_items: [{ description: 'Retainer', quantity: 1, unit_price: 120 }] }
    expect(templateTotals(single, [{ id: 7, rate: 8.25 }])).toEqual({ subtotal: 120, discount: 0, tax: 9.9, total: 129.9 })
  })

  it('reads a stored template and falls back to a new one on bad text', () => {
    expect(readTemplate('{"line_items": [{"description": "A", "quantity": 1, "unit_price": 2}], "discount_percent": 5, "footer": "F"}')).toEqual({
      line_items: [{ description: 'A', quantity: 1, unit_price: 2 }],
      notes: '',
      terms: '',
      footer: 'F',
      discount_percent: 5,
      tax_rate_id: null,
    })
    expect(readTemplate('not json')).toEqual(newTemplate())
    expect(readTemplate('{"notes": "x"}')).toEqual(newTemplate())
  })

  it('fills a line from a service or a product and ignores the heading', () => {
    const line = { description: '', quantity: 1, unit_price: 0 } as ReturnType<typeof newTemplate>['line_items'][number]
    const services = [{ id: 3, name: 'Setup', default_price: 80 }]
    const products = [{ id: 4, name: 'Cable', unit_price: 12 }]
    pickItem(line, 'svc:3', services, products)
    expect(line).toEqual({ description: 'Setup', quantity: 1, unit_price: 80, service_id: 3 })
    pickItem(line, 'prod:4', services, products)
    expect(line).toEqual({ description: 'Cable', quantity: 1, unit_price: 12, product_id: 4 })
    pickItem(line, '', services, products)
    expect(line.description).toBe('Cable')
  })

  it('sends a new form as a monthly active template starting today, an empty end date as none', () => {
    const sent = recordToSend({ ...newSchedule('2025-02-03'), customer_id: 5, end_date: '' }, newTemplate())
    expect(sent).toMatchObject({ customer_id: 5, frequency: 'monthly', interval_count: 1, start_date: '2025-02-03',
      next_run_date: '2025-02-03', end_date: null, is_active: true, auto_send: false })
    expect(JSON.parse(sent.template_data).discount_percent).toBe(0)
  })
})
