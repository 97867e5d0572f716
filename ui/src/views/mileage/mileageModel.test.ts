import { describe, expect, it } from 'vitest'
import { expenseAccounts, filterFields, paybackBanner, tripAmount, tripProblems, vehicleChoiceLabel, vehicleInfo } from './mileageModel'
import type { Vehicle } from './types'
import { trip } from './mileageFixtures'

const car = (extra: Partial<Vehicle>): Vehicle => ({
  id: null,
  name: 'Car',
  description: null,
  year: null,
  make: null,
  model: null,
  license_plate: null,
  odometer_start: 0,
  is_active: true,
  created_at: null,
  ...extra,
})

describe('the trip log filter', () => {
  it.each([
    [{ date_from: '', date_to: '', vehicle_id: '', status: '' }, {}],
    [{ date_from: '2026-01-01', date_to: '', vehicle_id: 3, status: 'approved' }, { date_from: '2026-01-01', vehicle_id: 3, status: 'approved' }],
    [{ date_from: '', date_to: '2026-02-01', vehicle_id: '', status: '' }, { date_to: '2026-02-01' }],
  ] as const)('%j leaves out what is not set', (f, expected) => {
    expect(filterFields({ ...f })).toEqual(expected)
  })
})

describe('the pay-back banner', () => {
  it.each([
    [[trip(1, 'approved', 7), trip(2, 'pending', 9)], '1 approved trip waiting to be paid back \u2014 $7.00.'],
    [[trip(1, 'approved', 7), trip(2, 'approved', 1.5), trip(3, 'reimbursed', 4)], '2 approved trips waiting to be paid back \u2014 $8.50.'],
  ])('counts only approved trips (%#)', (rows, text) => {
    expect(paybackBanner(rows)).toBe(text)
  })
})

describe('vehicles as the screens name them', () => {
  it.each([
    [car({}), 'Car', '-'],
    [car({ year: 2024 }), 'Car - 2024', '2024'],
    [car({ make: 'Toyota', model: 'Camry' }), 'Car - Toyota Camry', 'Toyota Camry'],
    [car({ model: 'Camry' }), 'Car', 'Camry'],
    [car({ year: 2020, make: '', model: 'Golf' }), 'Car - 2020 Golf', '2020 Golf'],
  ])('%j', (v, choice, info) => {
    expect(vehicleChoiceLabel(v)).toBe(choice)
    expect(vehicleInfo(v)).toBe(info)
  })
})

describe('the trip form', () => {
  it('offers expense accounts, by type when the category is missing', () => {
    const accounts = [
      { id: 1, account_number: '6000', name: 'Wages', category: 'expense' },
      { id: 2, account_number: '1000', name: 'Cash', category: 'asset', account_type_id: 14 },
      { id: 3, account_number: '6900', name: 'Reimb', category: null, account_type_id: 15 },
      { id: 4, account_number: '4000', name: 'Sales', category: null, account_type_id: 9 },
    ]
    expect(expenseAccounts(accounts).map((a) => a.id)).toEqual([1, 3])
  })

  it.each([
    [12.5, 0.7, 8.75],
    ['', 0.7, 0],
    [10, '', 0],
    [3, 0.655, 1.965],
  ] as const)('%s miles at %s is %s', (d, r, amount) => {
    expect(tripAmount(d, r)).toBeCloseTo(amount, 10)
  })

  it.each([
    [{}, []],
    [{ distance: 0 }, ['Distance must be greater than zero']],
    [{ starting_location: '   ' }, ['Starting location is required']],
    [
      { entry_date: '', ending_location: '', distance: '', rate_per_mile: -1 },
      ['Date is required', 'Ending location is required', 'Distance must be greater than zero', 'Rate per mile must be greater than zero'],
    ],
  ] as const)('%j', (change, messages) => {
    const base = { entry_date: '2026-03-10', starting_location: 'A', ending_location: 'B', distance: 5, rate_per_mile: 0.7 }
    expect(tripProblems({ ...base, ...change })).toEqual(messages)
  })
})
