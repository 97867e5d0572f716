import { describe, expect, it } from 'vitest'
import {
  chosenRows, emailQuestion, focusCustomer, lastMonth, mailableIds, suggestedFileName, thisMonth, visibleRows,
  type StatementCustomer,
} from './statementsModel'

function row(id: number, name: string, closing: number, email: string | null = null): StatementCustomer {
  return {
    customer_id: id,
    customer_name: name,
    email,
    opening_balance: 0,
    closing_balance: closing,
    activity: 1,
    past_due_30: 0,
  }
}

const rows = [row(1, 'Acme', 50, 'a@x.org'), row(2, 'Beta', 0.004, 'b@x.org'), row(3, 'Cito', -12.5), row(4, 'Dune', 9)]

describe('statement periods', () => {
  it.each([
    [new Date(2025, 2, 15), '2025-02-01', '2025-02-28', '2025-03-01', '2025-03-15'],
    [new Date(2024, 0, 1), '2023-12-01', '2023-12-31', '2024-01-01', '2024-01-01'],
    [new Date(2024, 2, 31), '2024-02-01', '2024-02-29', '2024-03-01', '2024-03-31'],
  ])('on %s', (today, lastFrom, lastTo, thisFrom, thisTo) => {
    expect(lastMonth(today)).toEqual({ from: lastFrom, to: lastTo })
    expect(thisMonth(today)).toEqual({ from: thisFrom, to: thisTo })
  })
})

describe('rows shown and chosen', () => {
  it('hides customers who owe nothing while only owing is on, and a focus shows only its customer', () => {
    expect(visibleRows(rows, null, true).map((r) => r.customer_id)).toEqual([1, 4])
    expect(visibleRows(rows, null, false).map((r) => r.customer_id)).toEqual([1, 2, 3, 4])
    expect(visibleRows(rows, 3, false).map((r) => r.customer_id)).toEqual([3])
  })

  it('never counts a hidden row as chosen, and mails only rows with an address', () => {
    const selected = new Set([1, 2, 4])
    const chosen = chosenRows(visibleRows(rows, null, true), selected)
    expect(chosen.map((r) => r.customer_id)).toEqual([1, 4])
    expect(mailableIds(chosen)).toEqual([1])
  })

  it('names the file after the one customer or the period end', () => {
    expect(suggestedFileName([rows[0]], '2025-03-31')).toBe('Statement-Acme-2025-03-31.pdf')
    expect(suggestedFileName([rows[0], rows[3]], '2025-03-31')).toBe('Statements-2025-03-31.pdf')
  })

  it('asks with the count', () => {
    expect(emailQuestion(1, '2025-03-01', '2025-03-31')).toBe('Email 1 statement for 2025-03-01 to 2025-03-31?')
    expect(emailQuestion(3, '2025-03-01', '2025-03-31')).toBe('Email 3 statements for 2025-03-01 to 2025-03-31?')
  })

  it.each([
    ['12', 12],
    [['7', '8'], 7],
    ['x', null],
    [undefined, null],
    ['-1', null],
  ])('reads the customer query %j', (query, expected) => {
    expect(focusCustomer(query)).toBe(expected)
  })
})
