import { describe, expect, it } from 'vitest'
import {
  creditTotals,
  prepaymentCheckFileName,
  prepaymentPayeeAddress,
  remaining,
  spreadCreditUses,
} from './creditModel'

describe('creditModel', () => {
  it('totals itemised lines with tax per line', () => {
    expect(
      creditTotals([
        { quantity: 3, price: 9.99, rate: 8.25 },
        { quantity: 1, price: 5, rate: null },
      ]),
    ).toEqual({ subtotal: 34.97, tax: 2.47, total: 37.44 })
    expect(creditTotals([{ quantity: 'x', price: 3, rate: 10 }])).toEqual({ subtotal: 0, tax: 0, total: 0 })
  })

  it('leaves nothing on a void credit and counts missing amounts as 0', () => {
    expect(remaining({ amount: 10, applied_amount: 4, status: 'open' })).toBe(6)
    expect(remaining({ amount: 10, status: 'void' })).toBe(0)
    expect(remaining({ amount: 10, voided_at: '2024-06-01' })).toBe(0)
  })

  it('spreads credits over what the cash leaves owing, oldest invoice first', () => {
    const uses = spreadCreditUses(
      [{ id: 7, amount: 50 }],
      [
        { id: 1, balance_due: 30 },
        { id: 2, balance_due: 40 },
      ],
      { 1: 10 },
    )
    expect(uses).toEqual([
      { credit_id: 7, invoice_id: 1, amount: 20 },
      { credit_id: 7, invoice_id: 2, amount: 30 },
    ])
    expect(spreadCreditUses([{ id: 7, amount: 5 }], [{ id: 1, balance_due: 10 }], { 1: 10 })).toEqual([])
  })
})

describe('the prepayment check', () => {
  it.each([
    [{ address_line1: '1 Main St', address_line2: '', city: 'Austin', state: 'TX', postal_code: '78701' }, '1 Main St\nAustin TX 78701'],
    [{ address_line1: ' ', city: '', state: 'TX', postal_code: null }, 'TX'],
    [{}, null],
  ])('prints the payee address %o as %j', (vendor, expected) => {
    expect(prepaymentPayeeAddress(vendor)).toBe(expected)
  })

  it.each([
    ['1042', 'Harbor  Paper', 'Check 1042 Harbor Paper.pdf'],
    ['', 'Harbor Paper', 'Check Harbor Paper.pdf'],
  ])('names the file for check %j of %j', (reference, company, expected) => {
    expect(prepaymentCheckFileName(reference, company)).toBe(expected)
  })
})
