import { describe, expect, it } from 'vitest'
import {
  PAY_RUN_COLUMNS, applyTrackedHours, emptyAllocation, inputFromRow, listFigures, localTaxTotals, printableChecks,
  reclassStart, rowFromItem, runTotals, supplementalStartsOn, taxSummary, validCheckNumber, visibleColumns,
} from './payRunModel'
import { paycheck, payRun } from './payRunFixtures'
import type { PayrollLocalTax, PayRunSummary } from './types'

describe('the editor columns', () => {
  it('keeps the fixed order and labels, and a hidden column still shows while a paycheck uses it', () => {
    expect(PAY_RUN_COLUMNS.map((c) => c.key)).toEqual([
      'overtime', 'double_time', 'vacation', 'sick', 'bonus', 'commission', 'tips', 'cash_tips', 'reimbursements', 'advance', 'repay',
    ])
    expect(PAY_RUN_COLUMNS.find((c) => c.key === 'repay')?.label).toBe('Advance repayments')
    const items = [paycheck(1), paycheck(2, { tips: 12.5 })]
    const shown = (hidden: string[]) => visibleColumns(hidden, items).map((c) => c.key)
    expect(shown(['tips', 'bonus', 'advance'])).toEqual(['overtime', 'double_time', 'vacation', 'sick', 'commission', 'tips', 'cash_tips', 'reimbursements', 'repay'])
    expect(shown([])).toHaveLength(11)
    // A key the core would not store (wrong case) hides nothing.
    expect(shown(['Tips'])).toHaveLength(11)
  })
})

describe('the input an edit sends', () => {
  it('sends every key but the year-to-date FICA wages and the off-cycle flag, with the stored pay under input names', () => {
    const row = rowFromItem(paycheck(3, { bonus_pay: 150, commission_pay: 20, advance_repayment: 40, work_state: 'ny' }))
    const input = inputFromRow(row, true)
    expect(Object.keys(input).sort()).toEqual(
      [
        'advance_amount', 'advance_repayment', 'bonus', 'cash_tips', 'commission', 'double_time_hours', 'overtime_hours',
        'regular_hours', 'reimbursements', 'sick_hours', 'supplemental_flat', 'tips', 'vacation_hours', 'wage_allocations',
        'work_state', 'ytd_gross_wages',
      ].sort(),
    )
    expect(input).toMatchObject({ bonus: 150, commission: 20, advance_repayment: 40, ytd_gross_wages: 0, work_state: 'NY', supplemental_flat: true })
  })

  it('sends a blank work state as null and an emptied amount as 0', () => {
    const row = rowFromItem(paycheck(4))
    row.work_state = '  '
    ;(row as unknown as Record<string, unknown>).bonus = ''
    const input = inputFromRow(row, false)
    expect(input.work_state).toBeNull()
    expect(input.bonus).toBe(0)
  })

  it('keeps only allocations with both hours and a base rate above 0', () => {
    const row = rowFromItem(paycheck(5))
    row.allocations = [
      { ...emptyAllocation(), hours: 8, base_rate: 42.5, pension_rate: 3, pension_as_cash: true, work_state: 'nj', description: ' Bridge ' },
      { ...emptyAllocation(), hours: 4, base_rate: 0 },
      { ...emptyAllocation(), hours: 0, base_rate: 30 },
    ]
    const sent = inputFromRow(row, false).wage_allocations
    expect(sent).toHaveLength(1)
    expect(sent[0]).toMatchObject({ hours: 8, base_rate: 42.5, pension_rate: 3, pension_as_cash: true, work_state: 'NJ', description: 'Bridge' })
  })

  it('starts a row with copies of the stored allocations, which its input sends back', () => {
    const stored = [
      { ...emptyAllocation(), project_id: 7, description: 'School', hours: 5, base_rate: 38, training_rate: 1.5 },
      { ...emptyAllocation(), hours: 3, base_rate: 41, work_state: 'PA', other_fringe_rate: 2, other_fringe_as_cash: true },
    ]
    const item = paycheck(6, { wage_allocations: stored })
    const row = rowFromItem(item)
    expect(inputFromRow(row, false).wage_allocations).toEqual(stored)
    // The dialog edits the row's copies; the run's record keeps what the core answered.
    row.allocations[0].hours = 9
    expect(item.wage_allocations[0].hours).toBe(5)
    expect(rowFromItem(paycheck(7)).allocations).toEqual([])
  })

  it('starts the run-wide supplemental switch on when any paycheck has it', () => {
    expect(supplementalStartsOn([paycheck(1), paycheck(2)])).toBe(false)
    expect(supplementalStartsOn([paycheck(1), paycheck(2, { supplemental_flat: true })])).toBe(true)
  })

  it('copies tracked hours into the rows they belong to and passes over employees not on the run', () => {
    const rows = [rowFromItem(paycheck(1)), rowFromItem(paycheck(2))]
    const changed = applyTrackedHours(rows, [
      { employee_id: 2, rule: 'weekly_40', days_worked: 10, total_hours: 86.5, split: { regular: 80, overtime: 6, double_time: 0.5 } },
      { employee_id: 9, rule: 'weekly_40', days_worked: 1, total_hours: 3, split: { regular: 3, overtime: 0, double_time: 0 } },
    ])
    expect(changed.map((r) => r.employee_id)).toEqual([2])
    expect(rows[1]).toMatchObject({ regular_hours: 80, overtime_hours: 6, double_time_hours: 0.5 })
    expect(rows[0].regular_hours).toBe(80)
  })
})

describe('totals and the tax summary', () => {
  it('adds a long run in cents', () => {
    const items = Array.from({ length: 500 }, (_, n) => paycheck(n + 1, { gross_pay: 0.1, net_pay: 0.07, total_deductions: 0.03 }))
    expect(runTotals(items)).toEqual({ gross: 50, deductions: 15, net: 35, employerTaxes: 500 * 219, employees: 500 })
  })

  const tax = (id: number, item: number, amount: number, employer: boolean): PayrollLocalTax => ({
    id, payroll_item_id: item, local_tax_id: id, taxable_wages: 2000, tax_amount: amount, is_employer_paid: employer, tax_name: `Tax ${id}`,
  })

  it('shows the local taxes withheld and paid by the employer only when above 0', () => {
    const items = [paycheck(1), paycheck(2)]
    const local = new Map([
      [101, localTaxTotals([tax(1, 101, 20.25, false), tax(2, 101, 5.1, true)])],
      [102, localTaxTotals([tax(3, 102, 19.75, false)])],
    ])
    const s = taxSummary(items, local)
    expect(s.deductions.find((l) => l.label === 'Local Taxes')?.amount).toBe(40)
    expect(s.employer.find((l) => l.label === 'Employer Local Taxes')?.amount).toBe(5.1)
    expect(s.deductions.map((l) => l.label)).toEqual(['Federal Income Tax', 'State Income Tax', 'Social Security', 'Medicare', 'Local Taxes'])
    expect(s.totalEmployer).toBe(443.1)

    const none = taxSummary(items, new Map())
    expect(none.deductions.some((l) => l.label === 'Local Taxes')).toBe(false)
    expect(none.employer.some((l) => l.label === 'Employer Local Taxes')).toBe(false)
  })
})

describe('the other figures', () => {
  it('counts the list cards from the runs shown', () => {
    const row = (id: number, status: PayRunSummary['status'], pay_date: string, gross: number): PayRunSummary => ({
      id, pay_run_number: `PR-${id}`, pay_period_start: '', pay_period_end: '', pay_date, status, total_gross_pay: gross, total_net_pay: 0, employee_count: 1,
    })
    expect(listFigures([row(1, 'draft', '2026-04-01', 9), row(2, 'approved', '2026-03-20', 5), row(3, 'processed', '2026-03-06', 100.1), row(4, 'processed', '2026-02-20', 200.2), row(5, 'void', '2026-05-01', 7)]))
      .toEqual({ drafts: 1, awaiting: 1, processedGross: 300.3, lastPayDate: '2026-03-06' })
  })

  it('offers for printing only paychecks with net pay that are neither deposited nor voided', () => {
    const run = payRun([paycheck(1), paycheck(2, { direct_deposit_file_id: 4 }), paycheck(3, { net_pay: 0.004 }), paycheck(4), paycheck(5, { check_number: '1001' })])
    expect(printableChecks(run, new Set([4])).map((i) => i.employee_id)).toEqual([1, 5])
  })

  it('reads check numbers of 1 to 12 digits, spaces around allowed', () => {
    const cases: [string, boolean][] = [['0098', true], [' 98 ', true], ['123456789012', true], ['1234567890123', false], ['', false], ['12a', false]]
    for (const [text, ok] of cases) expect(validCheckNumber(text), text).toBe(ok)
  })

  it('starts an unresolved paycheck with as much state tax as the employee asks now', () => {
    expect(reclassStart(50, 30)).toEqual({ state: 30, federal: 20 })
    expect(reclassStart(50, 80)).toEqual({ state: 50, federal: 0 })
    expect(reclassStart(50, -5)).toEqual({ state: 0, federal: 50 })
  })
})
