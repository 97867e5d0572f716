import { describe, expect, it } from 'vitest'
import { paletteEntries } from './navMenu'
import { BROWSE_LIMIT, RESULT_LIMIT, scoreEntry, searchPalette } from './paletteSearch'

const names = (query: string) => searchPalette(query).map((e) => e.name)
const scored = (query: string) =>
  searchPalette(query).map((e) => [e.name, scoreEntry(e, query.trim())] as const)

describe('searchPalette', () => {
  it.each(['', '   '])('lists the first entries in menu order for the empty query %j', (q) => {
    expect(searchPalette(q)).toEqual(paletteEntries.slice(0, BROWSE_LIMIT))
  })

  it('keeps equal scores in menu order', () => {
    expect(scored('inv')).toEqual([
      ['Invoices', 900],
      ['Inventory', 900],
      ['Inventory Valuation', 900],
    ])
  })

  it('ranks names, then group names, then scattered letters', () => {
    expect(scored('pay')).toEqual([
      ['Pay Bills', 900],
      ['Pay Runs', 900],
      ['Receive Payment', 600],
      ['Employees', 400],
      ['Direct Deposit', 400],
      ['Tax Liability', 400],
      ['W-2 Forms', 400],
      ['Prevailing Wage', 400],
      ['State Tax Tables', 400],
      ['Local Taxes', 400],
      ['Company', 100],
    ])
  })

  it('puts an exact name first', () => {
    expect(scored('bills')).toEqual([
      ['Bills', 1000],
      ['Pay Bills', 600],
      ['Recurring Bills', 600],
    ])
  })

  it('ignores case and the spaces around the query', () => {
    expect(names('  INVOICES ')).toEqual(['Invoices'])
    expect(scoreEntry({ name: 'Invoices', groupName: 'Sales' }, 'INVOICES')).toBe(1000)
  })

  it('scores by group name when the name does not match', () => {
    expect(scoreEntry({ name: 'Timer', groupName: 'Time Tracking' }, 'track')).toBe(300)
    expect(scoreEntry({ name: 'Timer', groupName: 'Time Tracking' }, 'time t')).toBe(400)
  })

  it('finds nothing for letters that occur nowhere in order', () => {
    expect(searchPalette('xyz')).toEqual([])
    expect(scoreEntry({ name: 'Bills', groupName: 'Expenses' }, 'sb')).toBe(0)
  })

  it('lists at most the result limit', () => {
    // Every name with an "e" somewhere matches.
    const all = paletteEntries.filter((e) => scoreEntry(e, 'e') > 0)
    expect(all.length).toBeGreaterThan(RESULT_LIMIT)
    expect(searchPalette('e')).toHaveLength(RESULT_LIMIT)
  })
})
