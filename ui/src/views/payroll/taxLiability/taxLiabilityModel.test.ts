import { describe, expect, it } from 'vitest'
import {
  PERIOD_CHOICES, defaultBankAccountId, paidFromLabel, paymentFormComplete, paymentForOwed, paymentTypeLabel,
  periodRange, todayUtc, totalPaid, yearChoices, newPaymentForm, type BankAccountChoice, type TaxPayment,
} from './taxLiabilityModel'

const account = (id: number, account_type: string, is_active = true): BankAccountChoice => ({ id, name: `Account ${id}`, account_type, is_active })

const payment = (fields: Partial<TaxPayment>): TaxPayment => ({
  id: 1, tax_type: 'federal_941', payment_date: '2026-04-15', amount: 100, period_start: '2026-01-01', period_end: '2026-03-31',
  reference_number: null, notes: null, bank_account_id: null, journal_entry_id: null, created_at: null, ...fields,
})

describe('the period of the withholdings owed', () => {
  it.each([
    [2026, 'year', '2026-01-01', '2026-12-31'],
    [2026, 'q1', '2026-01-01', '2026-03-31'],
    [2026, 'q2', '2026-04-01', '2026-06-30'],
    [2026, 'q3', '2026-07-01', '2026-09-30'],
    [2026, 'q4', '2026-10-01', '2026-12-31'],
    [2028, 'q1', '2028-01-01', '2028-03-31'],
    [2028, 'm2', '2028-02-01', '2028-02-29'],
    [2026, 'm2', '2026-02-01', '2026-02-28'],
    [2026, 'm4', '2026-04-01', '2026-04-30'],
    [2026, 'm9', '2026-09-01', '2026-09-30'],
    [2026, 'm12', '2026-12-01', '2026-12-31'],
  ])('%i %s runs from %s to %s', (year, period, startDate, endDate) => {
    expect(periodRange(year, period)).toEqual({ startDate, endDate })
  })

  it('offers the whole year, four quarters and the twelve months by name', () => {
    expect(PERIOD_CHOICES.map((c) => c.label)).toEqual([
      'Whole year', 'Quarter 1', 'Quarter 2', 'Quarter 3', 'Quarter 4', 'January', 'February', 'March', 'April', 'May',
      'June', 'July', 'August', 'September', 'October', 'November', 'December',
    ])
    // Every choice gives a range of its own.
    const ranges = PERIOD_CHOICES.map((c) => JSON.stringify(periodRange(2026, c.value)))
    expect(new Set(ranges).size).toBe(PERIOD_CHOICES.length)
  })
})

describe('the account a new payment is paid from', () => {
  it.each([
    ['the first active checking account', [account(1, 'savings'), account(2, 'checking', false), account(3, 'checking'), account(4, 'checking')], 3],
    ['the first active account when none is checking', [account(1, 'credit_card', false), account(2, 'savings'), account(3, 'other')], 2],
    ['none without an active account', [account(1, 'checking', false)], null],
    ['none without accounts', [], null],
  ])('is %s', (_, accounts, id) => {
    expect(defaultBankAccountId(accounts)).toBe(id)
  })
})

describe('a recorded payment', () => {
  const active = [account(1, 'checking'), account(2, 'savings')]
  it.each([
    ['posted from an active account', { bank_account_id: 2, journal_entry_id: 9 }, 'Account 2'],
    ['posted from an account no longer active', { bank_account_id: 7, journal_entry_id: 9 }, 'Bank'],
    ['not posted', { bank_account_id: null, journal_entry_id: null }, 'Not posted'],
    ['naming an account but without a posting', { bank_account_id: 1, journal_entry_id: null }, 'Not posted'],
  ])('%s is paid from "%s"', (_, fields, label) => {
    expect(paidFromLabel(payment(fields), active)).toBe(label)
  })

  it('is listed by its kind, an unknown kind as stored, and summed to the cent', () => {
    expect(['federal_941', 'suta', 'retirement_plan', 'local'].map(paymentTypeLabel)).toEqual([
      'Federal 941', 'State Unemployment', 'Retirement plan', 'local',
    ])
    expect(totalPaid([payment({ amount: 0.1 }), payment({ amount: 0.2 }), payment({ amount: 1234.56 })])).toBe(1234.86)
  })
})

describe('the payment dialog', () => {
  it('starts as a Federal 941 payment of today with no amount or period', () => {
    expect(newPaymentForm(3, '2026-05-02')).toEqual({
      tax_type: 'federal_941', payment_date: '2026-05-02', amount: 0, period_start: '', period_end: '',
      reference_number: '', notes: '', bank_account_id: 3,
    })
  })

  it('takes today as the UTC calendar day', () => {
    expect(todayUtc(new Date('2026-12-31T23:30:00-05:00'))).toBe('2027-01-01')
  })

  it('pays a withholding owed for the chosen period', () => {
    const row = { kind: 'hsa', label: 'HSA contributions', withheld: 120, employer: 0, paid: 20, owed: 100 }
    expect(paymentForOwed(row, periodRange(2026, 'q2'), null, '2026-07-03')).toEqual({
      tax_type: 'hsa', payment_date: '2026-07-03', amount: 100, period_start: '2026-04-01', period_end: '2026-06-30',
      reference_number: '', notes: '', bank_account_id: null,
    })
  })

  it.each([
    ['an amount of 0', { amount: 0 }, false],
    ['no amount', { amount: '' as const }, false],
    ['no period start', { period_start: '' }, false],
    ['no period end', { period_end: '' }, false],
    ['an amount and a period', {}, true],
  ])('with %s can be sent: %s', (_, fields, complete) => {
    const form = { ...newPaymentForm(null, '2026-04-15'), amount: 50, period_start: '2026-01-01', period_end: '2026-03-31', ...fields }
    expect(paymentFormComplete(form)).toBe(complete)
  })

  it('offers this year and the four before it, this year first', () => {
    expect(yearChoices(new Date(2026, 0, 1))).toEqual([2026, 2025, 2024, 2023, 2022])
  })
})
