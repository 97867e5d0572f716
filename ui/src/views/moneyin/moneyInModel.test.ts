import { describe, expect, it } from 'vitest'
import { depositFigures, methodWord, receiptWhere, spreadOldestFirst, type PayableInvoice } from './moneyInModel'

const inv = (id: number, balance: number, foreign: string | null = null): PayableInvoice => ({
  id,
  invoice_number: `INV-${id}`,
  invoice_date: '2024-06-01',
  due_date: '2024-07-01',
  total: balance,
  balance_due: balance,
  foreign_currency: foreign,
})

describe('spreadOldestFirst', () => {
  it.each([
    [150, [inv(1, 100), inv(2, 80)], { 1: 100, 2: 50 }],
    [500, [inv(1, 100), inv(2, 80)], { 1: 100, 2: 80 }],
    [60, [inv(1, 100, 'EUR'), inv(2, 80)], { 1: 0, 2: 60 }],
    [0.1 + 0.2, [inv(1, 0.3)], { 1: 0.3 }],
  ])('%s over the invoices', (amount, invoices, expected) => {
    expect(spreadOldestFirst(amount, invoices)).toEqual(expected)
  })
})

describe('the words and figures', () => {
  it.each([
    ['check', 'Check'],
    ['credit_card', 'Card'],
    ['bank_transfer', 'Transfer'],
    [null, ''],
    ['barter', 'barter'],
  ])('method %s reads %s', (m, word) => expect(methodWord(m)).toBe(word))

  it.each([
    [{ voided_at: 'x', bank_account_name: 'Chk', deposit_number: 'DEP-1' }, 'Voided'],
    [{ bank_account_name: 'Chk', deposit_number: 'DEP-1' }, 'Chk'],
    [{ deposit_number: 'DEP-1' }, 'DEP-1'],
    [{}, 'Waiting for deposit'],
  ])('a receipt %j is %s', (r, where) => expect(receiptWhere(r)).toBe(where))

  it('leaves fees at or below zero out of the total', () => {
    expect(depositFigures([100, 50.25], [{ amount: 2.5 }, { amount: -1 }, { amount: null }])).toEqual({
      gross: 150.25,
      fees: 2.5,
      net: 147.75,
    })
  })
})
