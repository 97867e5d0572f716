import { describe, expect, it } from 'vitest'
import { formatCurrency } from '@/lib/format'
import {
  asOfHint, employeeErrors, employeeForSave, filterEmployees, departmentChoices, finalPayDescription,
  garnishmentDefaults, initials, listFigures, newEmployee, NUMERIC_KEYS, payPreview, rateOverride, routingWarning,
  stateFilingStatuses, type EmployeeRow, type FinalPayPlan, type StateCertificate,
} from './employeeModel'

const row = (id: number, fields: Partial<EmployeeRow>): EmployeeRow => ({
  id,
  full_name: `Employee ${id}`,
  email: null,
  department: null,
  job_title: null,
  pay_type: 'salary',
  pay_rate: 0,
  is_active: true,
  ...fields,
})

describe('the employee list figures', () => {
  const salaried = [
    row(1, { pay_rate: 60000 }),
    row(2, { pay_rate: 60000 }),
    row(3, { pay_type: 'hourly', pay_rate: 30, is_active: false }),
  ]

  it('sums the monthly payroll of the active rows only', () => {
    const f = listFigures(salaried)
    expect([f.total, f.active, formatCurrency(f.monthlyPayroll)]).toEqual([3, 2, '$10,000.00'])
  })

  it('counts an active hourly employee at a twelfth of 2,080 hours a month', () => {
    const f = listFigures([...salaried, row(4, { pay_type: 'hourly', pay_rate: 20 })])
    expect(formatCurrency(f.monthlyPayroll)).toBe('$13,466.67')
    expect(f.active).toBe(3)
  })

  // Hours cut to 173.33 before multiplying lose a cent or more per employee; the figure is the
  // hourly rate times 2,080 over 12, summed, rounded once.
  it.each([
    ['one hourly employee at $43.50', [43.5], '$7,540.00'],
    ['two at rates whose thirds round apart', [10.01, 10.01], '$3,470.13'],
    ['hourly beside a salary', [15, 36000], '$5,600.00'],
  ])('%s', (_label, rates, shown) => {
    const rows = rates.map((rate, n) => row(n + 10, rate > 1000 ? { pay_rate: rate } : { pay_type: 'hourly', pay_rate: rate }))
    expect(formatCurrency(listFigures(rows).monthlyPayroll)).toBe(shown)
  })

  it('searches name and e-mail ignoring case, and offers each department once, sorted', () => {
    const rows = [
      row(1, { full_name: 'ada lovelace', department: 'Ops' }),
      row(2, { full_name: 'Grace Hopper', email: 'grace@navy.test', department: 'Eng' }),
      row(3, { full_name: 'Alan Turing', department: 'Eng', is_active: false }),
    ]
    expect(filterEmployees(rows, 'ADA', '', '').map((r) => r.id)).toEqual([1])
    expect(filterEmployees(rows, 'NAVY', '', '').map((r) => r.id)).toEqual([2])
    expect(filterEmployees(rows, '', 'Eng', 'inactive').map((r) => r.id)).toEqual([3])
    expect(departmentChoices(rows)).toEqual(['Eng', 'Ops'])
    expect(initials('mary ann van dyke')).toBe('MA')
  })
})

describe('the pay preview', () => {
  it.each([
    ['hourly', 25, 'semimonthly', '$2,166.75', '$4,333.50', '$52,000.00'],
    ['salary', 52000, 'weekly', '$1,000.00', '$4,333.33', '$52,000.00'],
    ['hourly', 10, 'monthly', '$1,733.30', '$1,733.30', '$20,800.00'],
    ['salary', 26000, 'biweekly', '$1,000.00', '$2,166.67', '$26,000.00'],
  ])('%s at %d paid %s', (payType, rate, frequency, perPeriod, monthly, annual) => {
    const p = payPreview({ pay_type: payType, pay_rate: rate, pay_frequency: frequency })!
    expect([formatCurrency(p.perPeriod), formatCurrency(p.monthly), formatCurrency(p.annual)]).toEqual([perPeriod, monthly, annual])
  })

  it('shows nothing without a positive rate', () => {
    expect(payPreview({ pay_type: 'salary', pay_rate: 0, pay_frequency: 'weekly' })).toBeNull()
    expect(payPreview({ pay_type: 'salary', pay_rate: '', pay_frequency: 'weekly' })).toBeNull()
  })
})

describe('the routing number warning', () => {
  it.each([
    ['', false],
    ['011000015', false],
    ['011-000-015', false],
    ['123456789', true], // weighted sum 159
    ['12345', true],
    ['0110000150', true],
  ])('%j warns: %s', (text, warns) => {
    expect(routingWarning(text) !== null).toBe(warns)
  })
})

describe('the checks before saving', () => {
  it('lists the five messages in order for an empty employee', () => {
    expect(employeeErrors({ ...newEmployee(), first_name: '  ' })).toEqual([
      'First name is required',
      'Last name is required',
      'State is required (needed for tax withholding calculations)',
      'Hire date is required',
      'Pay rate must be greater than zero',
    ])
  })

  it('keeps the pay rate message until the rate is positive', () => {
    const e = { ...newEmployee(), first_name: 'A', last_name: 'B', state: 'OH', hire_date: '2026-01-05' }
    for (const rate of [0, -5, '', null]) expect(employeeErrors({ ...e, pay_rate: rate })).toEqual(['Pay rate must be greater than zero'])
    expect(employeeErrors({ ...e, pay_rate: 0.01 })).toEqual([])
  })

  it('sends an emptied number as 0, an emptied text as absent, and no class for "—"', () => {
    const sent = employeeForSave({ ...newEmployee(), first_name: '', pay_rate: '', email: '', ssn: '', class_id: null }, NUMERIC_KEYS)
    expect(sent).toMatchObject({ first_name: '', pay_rate: 0, email: null, ssn: null })
    expect('class_id' in sent).toBe(false)
  })
})

describe('the state withholding choices', () => {
  const cert = (statuses: { value: string; label: string }[]): StateCertificate => ({
    state: 'XX', form: null, has_income_tax: true, uses_federal_w4: false, filing_statuses: statuses, fields: [], rate_tables: [], elected_rates: [], notes: [],
  })

  it('adds a stored status the certificate does not offer as the last choice', () => {
    const list = stateFilingStatuses(cert([{ value: 'S', label: 'Single' }, { value: 'M', label: 'Married' }]), 'head_of_household')
    expect(list.map((c) => c.label)).toEqual(['Single', 'Married', 'Head of household'])
    expect(stateFilingStatuses(cert([{ value: 'S', label: 'Single' }]), 'Z9').at(-1)).toEqual({ value: 'Z9', label: 'Z9' })
  })

  it('falls back to the four defaults without a certificate', () => {
    expect(stateFilingStatuses(null, null).map((c) => c.value)).toEqual([
      'single', 'married_filing_jointly', 'married_filing_separately', 'head_of_household',
    ])
  })
})

describe('the panels', () => {
  it.each([
    ['2025-06-30', 'ok', ["Q2 2025's Form 941", 'complete from Q3 2025 on']],
    ['2025-12-31', 'ok', ["Q4 2025's Form 941", 'complete from Q1 2026 on']],
    ['2025-05-15', 'warning', ['mid-quarter (Q2 2025)', 'on or before 2025-06-30', 'starting Q3 2025']],
  ])('as of %s gives the %s hint', (asOf, tone, parts) => {
    const hint = asOfHint(asOf)!
    expect(hint.tone).toBe(tone)
    for (const part of parts) expect(hint.text).toContain(part)
  })

  it('gives no hint for a date too short or with no month', () => {
    expect(asOfHint('2025-06')).toBeNull()
    expect(asOfHint('2025-13-01')).toBeNull()
  })

  it('brings the type cap and priority with a garnishment type', () => {
    expect(garnishmentDefaults('child_support')).toEqual({ max_percent: 50, priority: 1 })
    expect(garnishmentDefaults('tax_levy')).toEqual({ max_percent: 100, priority: 2 })
    expect(garnishmentDefaults('student_loan')).toEqual({ max_percent: 25, priority: 100 })
  })

  it('sends a custom local tax rate as a fraction, or null when empty or zero', () => {
    expect([rateOverride('1.5'), rateOverride(''), rateOverride(0), rateOverride(null)]).toEqual([0.015, null, null, null])
  })

  const plan = (fields: Partial<FinalPayPlan>): FinalPayPlan => ({
    employee_id: 4, employee_name: 'Ada Park', pay_type: 'hourly', termination_date: '2026-03-13', paid_through: null, period_start: '2026-03-09', period_end: '2026-03-13',
    regular_hours: 0, overtime_hours: 0, double_time_hours: 0, hours_from: 'none', hourly_rate: 25, vacation_balance: 0, vacation_payout: 0, ...fields,
  })

  it.each([
    [{ hours_from: 'workdays', regular_hours: 40 }, "40 hours — the weekdays at 8 hours, at the salary's hourly rate"],
    [{ hours_from: 'time_tracking', regular_hours: 32, overtime_hours: 2 }, '32 hours from time tracking, 2 overtime'],
    [{ period_start: '2026-03-13', paid_through: '2026-03-13' }, 'Already paid through their last day'],
    [{ period_start: '2026-03-13', paid_through: '2026-03-12' }, 'No time tracked — enter the hours on the run'],
    [{}, 'No time tracked — enter the hours on the run'],
  ])('describes the final pay plan %j', (fields, text) => {
    expect(finalPayDescription(plan(fields))).toBe(text)
  })
})
