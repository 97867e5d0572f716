import { describe, expect, it } from 'vitest'
import {
  US_STATES,
  entityTypeQuestion,
  entityTypeWarning,
  nextNumberLine,
  nonprofitChartLines,
  reminderSchedule,
} from './settingsModel'
import { jurisdictionName, rateForm, rateText } from './taxRates'

describe('the entity type warning', () => {
  it.each([
    ['llc', 'nonprofit', 'Your reports will be renamed to non-profit wording'],
    ['nonprofit', 'c_corp', 'Your reports will go back to ordinary business wording'],
  ])('asks before %s becomes %s', (from, to, start) => {
    const warning = entityTypeWarning(from, to)
    expect(warning).toHaveLength(2)
    expect(warning![0].startsWith(start)).toBe(true)
    expect(entityTypeQuestion(warning!)).toBe(
      `Change the entity type?\n\n${warning![0]}\n\n${warning![1]}`,
    )
  })

  it.each([
    ['llc', 's_corp'],
    ['nonprofit', 'nonprofit'],
    [null, 'nonprofit'],
  ])('asks nothing when %s becomes %s', (from, to) => {
    expect(entityTypeWarning(from, to)).toBeNull()
  })
})

describe('the invoicing lines', () => {
  it.each([
    ['invoice', 'INV-', 1000, 'Your next invoice will be INV-1000. This counter advances by one each time an invoice is created.'],
    ['estimate', '', 7, 'Your next estimate will be 7. This counter advances by one each time an estimate is created.'],
    ['invoice', null, '', 'Your next invoice will be . This counter advances by one each time an invoice is created.'],
  ] as const)('%s with prefix %j and number %j', (kind, prefix, next, line) => {
    expect(nextNumberLine(kind, prefix, next)).toBe(line)
  })
})

describe('the reminder schedule', () => {
  it('lists the days before, then each entry after, trimmed', () => {
    expect(reminderSchedule(3, ' 1, 7,,14 , ')).toEqual([
      '3 day(s) before the due date',
      '1 day(s) after the due date',
      '7 day(s) after the due date',
      '14 day(s) after the due date',
    ])
  })

  it.each([[0], [''], [undefined]])('leaves out the days before when they are %j', (before) => {
    expect(reminderSchedule(before, '5')).toEqual(['5 day(s) after the due date'])
  })
})

describe('the non-profit chart result', () => {
  it('lists only the lists that hold something', () => {
    expect(
      nonprofitChartLines({ renamed: ['Owner Equity'], added: [], hidden: ['COGS', 'Inventory'], left_alone: [] }),
    ).toEqual(['Renamed: Owner Equity', 'Hidden: COGS, Inventory'])
  })

  it('says when nothing had to change', () => {
    expect(nonprofitChartLines({ left_alone: ['Sales'] })).toEqual([
      'Nothing to change — your chart is already set up this way.',
      'Left alone because they have been used: Sales',
    ])
  })
})

describe('the state list', () => {
  it('holds the 50 states and DC in the order of their names', () => {
    expect(US_STATES).toHaveLength(51)
    const names = US_STATES.map((s) => s.label)
    expect([...names].sort((a, b) => a.localeCompare(b))).toEqual(names)
    expect(US_STATES.find((s) => s.label === 'District of Columbia')?.value).toBe('DC')
  })
})

describe('the tax rate form', () => {
  it('starts empty for a new rate', () => {
    expect(rateForm()).toEqual({ name: '', rate: 0, description: '', is_default: false, is_active: true })
  })

  it('copies a row for an edit, a missing description as empty text and no jurisdiction key', () => {
    const form = rateForm({
      id: 4,
      name: 'State',
      rate: 6.25,
      description: null,
      is_default: true,
      is_active: true,
      jurisdiction_id: null,
      created_at: '2025-01-01 00:00:00',
    })
    expect(form).toEqual({ id: 4, name: 'State', rate: 6.25, description: '', is_default: true, is_active: true })
    expect('jurisdiction_id' in form).toBe(false)
  })

  it('names only a loaded active jurisdiction', () => {
    const rate = { name: 'x', rate: 1, is_default: false, is_active: true }
    const list = [{ id: 2, name: 'Springfield' }]
    expect(jurisdictionName({ ...rate, jurisdiction_id: 2 }, list)).toBe('Springfield')
    expect(jurisdictionName({ ...rate, jurisdiction_id: 3 }, list)).toBe('-')
    expect(jurisdictionName(rate, list)).toBe('-')
    expect(rateText(7.25)).toBe('7.25%')
  })
})
