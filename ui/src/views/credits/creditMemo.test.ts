import { describe, expect, it } from 'vitest'
import { blankDraft, blankLine, memoTotals, pickCreditItem, refuseMemo, type CreditMemoChoices, type CreditMemoLine } from './creditMemo'

const choices: CreditMemoChoices = {
  groups: ['Products', 'Services'],
  items: [
    { value: 'p:8', label: 'Widget', group: 'Products', description: 'Widget', price: 9.99, taxable: true, restockable: true },
    { value: 'p:9', label: 'Gift card', group: 'Products', description: 'Gift card', price: 25, taxable: false, restockable: false },
    { value: 's:3', label: 'Repair', group: 'Services', description: 'Repair', price: 60, taxable: null, restockable: false },
  ],
  rates: [
    { id: 1, name: 'City', rate: 2 },
    { id: 2, name: 'County', rate: 8.25, is_default: true },
  ],
}

const line = (fields: Partial<CreditMemoLine>): CreditMemoLine => ({ ...blankLine(), ...fields })

describe('a credit memo line filled from its item', () => {
  it.each([
    ['a taxable product takes the default rate and restocks', 'p:8', 1, { unit_price: 9.99, tax_rate_id: 2, restock: true }],
    ['an untaxed product drops the tax it had', 'p:9', 1, { unit_price: 25, tax_rate_id: null, restock: false }],
    ['a service keeps the tax the line had', 's:3', 1, { unit_price: 60, tax_rate_id: 1, restock: false }],
    ['an item no longer listed leaves the line alone', 'p:77', 1, { unit_price: 0, tax_rate_id: 1, restock: false }],
  ])('%s', (_, item, rate, expected) => {
    const l = line({ item, tax_rate_id: rate })
    pickCreditItem(l, choices)
    expect({ unit_price: l.unit_price, tax_rate_id: l.tax_rate_id, restock: l.restock }).toEqual(expected)
  })
})

describe('a new credit memo line', () => {
  // as an invoice line starts: on the default rate, or none where there is none to start on
  it.each<[string, CreditMemoChoices['rates'], number | null]>([
    ['starts on the default rate', choices.rates, 2],
    ['starts on no tax when no rate is the default', [{ id: 1, name: 'City', rate: 2 }], null],
    ['starts on no tax when there are no rates', [], null],
  ])('%s', (_, rates, expected) => {
    expect(blankLine(rates).tax_rate_id).toBe(expected)
  })
})

describe('what a credit memo comes to, and when it may be recorded', () => {
  const lines = [line({ quantity: 3, unit_price: 9.99, tax_rate_id: 2 }), line({ quantity: 1, unit_price: 5 })]

  it('gives tax back only where the kind does, each line rounded on its own', () => {
    expect(memoTotals(lines, choices.rates, true)).toEqual({ subtotal: 34.97, tax: 2.47, total: 37.44 })
    expect(memoTotals(lines, choices.rates, false)).toEqual({ subtotal: 34.97, tax: 0, total: 34.97 })
  })

  it.each([
    ['no party', { party_id: null, amount: 10 }, 'Choose a customer.'],
    ['one amount of nothing', { amount: 0 }, 'Enter an amount above zero.'],
    ['one amount', { amount: 10 }, null],
    ['itemised without lines', { itemised: true, lines: [] }, 'Add a line.'],
    ['a line without a description', { itemised: true, lines: [line({ quantity: 1, unit_price: 5 })] }, 'Every line needs a description and a quantity above zero.'],
    ['a line of no quantity', { itemised: true, lines: [line({ description: 'x', quantity: 0, unit_price: 5 })] }, 'Every line needs a description and a quantity above zero.'],
    ['lines that come to nothing', { itemised: true, lines: [line({ description: 'x', quantity: 1, unit_price: 0 })] }, 'The credit must come to more than zero.'],
    ['lines that come to something', { itemised: true, lines: [line({ description: 'x', quantity: 2, unit_price: 5 })] }, null],
  ])('%s', (_, fields, expected) => {
    const draft = { ...blankDraft(3, '2025-03-10'), ...fields }
    expect(refuseMemo(draft, memoTotals(draft.lines, choices.rates, true), 'Customer')).toBe(expected)
  })
})
