import { describe, expect, it } from 'vitest'
import { companyInitials, fiscalYearLabel } from './companyCard'

describe('companyInitials', () => {
  it.each([
    ['Acme Widgets LLC', 'AW'],
    ['Acme', 'AC'],
    ['Inc.', '?'],
    ['', '?'],
    ['  Smith  &  Jones  Co. ', 'SJ'],
    ['The Corp Inc Ltd.', 'TH'],
    ['bright side bakery', 'BS'],
    ['Ö', 'Ö'],
  ])('%j gives %j', (name, initials) => {
    expect(companyInitials(name)).toBe(initials)
  })
})

describe('fiscalYearLabel', () => {
  it.each([
    [7, new Date(2025, 7, 15), 'FY 2026'],
    [7, new Date(2025, 2, 15), 'FY 2025'],
    [7, new Date(2025, 6, 1), 'FY 2026'],
    [7, new Date(2025, 5, 30), 'FY 2025'],
    [1, new Date(2025, 0, 1), 'FY 2025'],
    [1, new Date(2025, 11, 31), 'FY 2025'],
    [12, new Date(2025, 11, 1), 'FY 2026'],
    [null, new Date(2025, 7, 15), 'FY 2025'],
    [13, new Date(2025, 7, 15), 'FY 2025'],
    ['7', new Date(2025, 7, 15), 'FY 2025'],
  ])('start month %j seen on %s is %j', (start, today, label) => {
    expect(fiscalYearLabel(start, today)).toBe(label)
  })
})
