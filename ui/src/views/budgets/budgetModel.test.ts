import { describe, expect, it } from 'vitest'
import { barColour, budgetKinds, datesForType, groupReportLines, longPeriod, shortPeriod, varianceAnalysis, yearChoices } from './budgetModel'
import type { BudgetVsActualLine } from './types'

function line(account_category: string, variance: number, extra: Partial<BudgetVsActualLine> = {}): BudgetVsActualLine {
  return {
    account_id: 1,
    account_number: '6000',
    account_name: `${account_category} ${variance}`,
    account_category,
    budgeted_amount: 100,
    actual_amount: 100 - variance,
    variance,
    variance_percent: variance,
    is_over_budget: variance < -0.005,
    is_income: account_category === 'revenue',
    ...extra,
  }
}

describe('budget figures', () => {
  it.each([
    { stored: [], year: 2026, expected: [2027, 2026] },
    { stored: [2024, 2027], year: 2026, expected: [2027, 2026, 2024] },
    { stored: null, year: 2026, expected: [2027, 2026, 2025] },
  ])('offers the years $expected for $stored', ({ stored, year, expected }) => {
    expect(yearChoices(stored, year)).toEqual(expected)
  })

  it.each([
    ['annual', { start: '2027-01-01', end: '2027-12-31' }],
    ['quarterly', { start: '2027-01-01', end: '2027-03-31' }],
    ['monthly', { start: '2027-01-01', end: '2027-01-31' }],
    ['project', null],
  ])('gives a %s budget of 2027 its dates', (type, dates) => {
    expect(datesForType(type, 2027)).toEqual(dates)
  })

  it('shows a period as its calendar dates', () => {
    expect(shortPeriod('2026-01-01', '2026-12-31')).toBe('Jan 1 - Dec 31, 2026')
    expect(longPeriod('2026-01-01', '2026-12-31')).toBe('January 1, 2026 - December 31, 2026')
  })

  it.each([
    { percent: 85, income: false, colour: 'yellow' },
    { percent: 101, income: false, colour: 'red' },
    { percent: 80, income: false, colour: 'green' },
    { percent: 85, income: true, colour: 'yellow' },
    { percent: 70, income: true, colour: 'red' },
    { percent: 100, income: true, colour: 'green' },
  ])('colours a line at $percent % (income $income) $colour', ({ percent, income, colour }) => {
    expect(barColour(percent, income)).toBe(colour)
  })

  it('tells income-only and mixed budgets apart', () => {
    expect(budgetKinds([])).toEqual({ incomeOnly: false, mixed: false })
    expect(budgetKinds([{ is_income: true }])).toEqual({ incomeOnly: true, mixed: false })
    expect(budgetKinds([{ is_income: true }, { is_income: false }])).toEqual({ incomeOnly: false, mixed: true })
  })

  it('groups the report by category, the five known ones first and others alphabetically', () => {
    const groups = groupReportLines([
      line('zeta', 1),
      line('expense', -10),
      line('Revenue', 5),
      line('', 2),
      line('asset', 0),
      line('expense', 20),
    ])
    expect(groups.map((g) => g.title)).toEqual(['Asset', 'Revenue', 'Expense', 'Other', 'Zeta'])
    const expense = groups[2]
    expect(expense.variance).toBe(10)
    expect(expense.percent).toBe(5)
  })

  it('lists the unfavourable lines most negative first and at most five favourable ones', () => {
    const lines = [line('expense', -3), line('expense', -9), line('expense', 0)]
    for (const v of [1, 6, 2, 5, 3, 4]) lines.push(line('expense', v))
    const { unfavorable, favorable } = varianceAnalysis(lines)
    expect(unfavorable.map((l) => l.variance)).toEqual([-9, -3])
    expect(favorable.map((l) => l.variance)).toEqual([6, 5, 4, 3, 2])
  })
})
