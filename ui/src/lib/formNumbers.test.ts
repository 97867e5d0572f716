import { describe, expect, it } from 'vitest'
import { sentNumber, sentNumberOrNull, sentOptionalNumber } from './formNumbers'
import { storedRow, storedRows } from './rows'

describe('a number box as the core reads it', () => {
  it.each([
    [12.5, 12.5],
    [0, 0],
    ['7', 7],
    [' 3.25 ', 3.25],
  ])('sends %j as %j', (value, sent) => {
    expect(sentNumber(value, 'Rate')).toBe(sent)
  })

  it.each(['', '   ', 'abc', Number.NaN, Number.POSITIVE_INFINITY])('refuses %j with the field named', (value) => {
    expect(() => sentNumber(value, 'Rate')).toThrow('Rate must be a number.')
  })

  it('keeps an absent box absent and a none none, but refuses emptied text in either', () => {
    expect(sentOptionalNumber(undefined, 'Grace days')).toBeUndefined()
    expect(sentNumberOrNull(null, 'Flat rate')).toBeNull()
    expect(sentNumberOrNull(undefined, 'Flat rate')).toBeNull()
    expect(() => sentOptionalNumber('', 'Grace days')).toThrow('Grace days must be a number.')
    expect(() => sentNumberOrNull('', 'Flat rate')).toThrow('Flat rate must be a number.')
  })
})

describe('stored records', () => {
  it('keeps the rows of a list that carry an id, and reads no list as empty', () => {
    expect(storedRows([{ id: 1 }, { id: null }, { id: 3 }])).toEqual([{ id: 1 }, { id: 3 }])
    expect(storedRows(null)).toEqual([])
  })

  it('refuses a record read by its id that comes without one', () => {
    expect(storedRow({ id: 4, name: 'A' })).toEqual({ id: 4, name: 'A' })
    expect(() => storedRow({ id: null })).toThrow("The answer is missing the record's id.")
  })
})
