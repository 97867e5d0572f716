import { describe, expect, it } from 'vitest'
import { layOut, type ComparativeReport } from './comparative'

function report(columns: number, sections: ComparativeReport['sections'], subtotals: Record<string, number[]> = {}): ComparativeReport {
  return {
    columns: Array.from({ length: columns }, (_, i) => ({ label: `C${i + 1}`, start: '2025-01-01', end: '2025-01-31' })),
    sections,
    subtotals,
    basis: 'accrual',
    class_id: null,
  }
}

const line = (number: string, name: string, values: number[]) => ({ account_number: number, account_name: name, values, total: 0 })

describe('the comparative layout', () => {
  it.each([
    ['two columns against last year: change and %', 'profit-loss', 'prior_year', 2, ['Account', 'C1', 'C2', 'Change', '%']],
    ['two columns by month: a total', 'profit-loss', 'months', 2, ['Account', 'C1', 'C2', 'Total']],
    ['three months: a total', 'profit-loss', 'months', 3, ['Account', 'C1', 'C2', 'C3', 'Total']],
    ['one column: nothing more', 'profit-loss', 'months', 1, ['Account', 'C1']],
    ['a balance sheet beside a year ago: change and %', 'balance-sheet', 'months', 2, ['Account', 'C1', 'C2', 'Change', '%']],
    ['a balance sheet beside two years: nothing more', 'balance-sheet', 'months', 3, ['Account', 'C1', 'C2', 'C3']],
  ] as const)('%s', (_, kind, mode, n, headers) => {
    expect(layOut(report(n, []), kind, mode).headers).toEqual(headers)
  })

  it('computes change and percent per row, and leaves % empty against a zero column', () => {
    const shown = layOut(
      report(2, [
        { key: 'income', title: 'Income', lines: [line('4000', 'Sales', [150.255, 100]), line('4100', 'Fees', [20, 0.004])], totals: [170.26, 100] },
        { key: 'cogs', title: 'Cost of Goods Sold', lines: [], totals: [0, 0] },
        { key: 'expenses', title: 'Expenses', lines: [line('6000', 'Rent', [50, -40])], totals: [50, -40] },
        { key: 'other_income', title: 'Other Income', lines: [], totals: [0, 0] },
      ], { gross_profit: [170.26, 100], net_operating_income: [120.26, 140], net_income: [120.26, 140] }),
      'profit-loss',
      'prior_period',
    )
    expect(shown.rows.map((r) => [r.label, ...r.values])).toEqual([
      ['Income'],
      ['4000 Sales', 150.255, 100, 50.26, '50.3%'],
      ['4100 Fees', 20, 0.004, 20, ''],
      ['Total Income', 170.26, 100, 70.26, '70.3%'],
      ['Expenses'],
      ['6000 Rent', 50, -40, 90, '225.0%'],
      ['Total Expenses', 50, -40, 90, '225.0%'],
      ['Net Operating Income', 120.26, 140, -19.74, '-14.1%'],
      ['Net Income', 120.26, 140, -19.74, '-14.1%'],
    ])
  })

  it('keeps an empty income section but leaves out other empty sections', () => {
    const shown = layOut(
      report(1, [
        { key: 'income', title: 'Income', lines: [], totals: [0] },
        { key: 'expenses', title: 'Expenses', lines: [], totals: [0] },
      ]),
      'profit-loss',
      'months',
    )
    expect(shown.rows.map((r) => r.label)).toEqual(['Income', 'Total Income', 'Net Operating Income', 'Net Income'])
  })
})
