import { describe, expect, it } from 'vitest'
import {
  addLine,
  applyQueryPrefill,
  emptyLine,
  entryForSave,
  entryTotals,
  formEntryFrom,
  isSavable,
  newEntryNumber,
  newFormEntry,
  recurringTemplateFrom,
  removeLine,
  setLineAmount,
  type AmountField,
  type FormEntry,
} from './journalEntryForm'
import { entry as storedEntry } from './journalEntryFixtures'

function entryWith(lines: [account: number | '', debit: AmountField, credit: AmountField][], date = '2024-01-31'): FormEntry {
  const entry = newFormEntry(date)
  entry.lines = lines.map(([account, debit, credit], i) => ({
    ...emptyLine(i),
    account_id: account,
    debit_amount: debit,
    credit_amount: credit,
  }))
  return entry
}

describe('balance and savability', () => {
  it.each([
    { name: 'equal sides', lines: [[1, 100, 0], [2, 0, 100]], balanced: true, savable: true },
    { name: 'a cent short', lines: [[1, 100, 0], [2, 0, 99.99]], balanced: false, savable: false },
    { name: 'nothing posted', lines: [[1, 0, 0], [2, 0, 0]], balanced: false, savable: false },
    { name: 'three lines', lines: [[1, 70.1, 0], [3, 29.9, 0], [2, 0, 100]], balanced: true, savable: true },
    { name: 'empty fields count as 0', lines: [[1, 50, ''], [2, '', 50]], balanced: true, savable: true },
    { name: 'a line without an account', lines: [[1, 100, 0], ['', 0, 100]], balanced: true, savable: false },
    { name: 'a line without an amount', lines: [[1, 100, 0], [2, 0, 100], [3, 0, 0]], balanced: true, savable: false },
  ] as const)('$name', ({ lines, balanced, savable }) => {
    const entry = entryWith(lines.map((l) => [...l]) as never)
    expect(entryTotals(entry.lines).balanced).toBe(balanced)
    expect(isSavable(entry)).toBe(savable)
  })

  it('reports the difference between the sides and needs a date', () => {
    const entry = entryWith([
      [1, 120.5, 0],
      [2, 0, 100],
    ])
    const totals = entryTotals(entry.lines)
    expect(totals.debits).toBe(120.5)
    expect(totals.credits).toBe(100)
    expect(totals.difference).toBeCloseTo(20.5, 9)

    const balanced = entryWith([
      [1, 10, 0],
      [2, 0, 10],
    ])
    balanced.entry_date = ''
    expect(isSavable(balanced)).toBe(false)
  })
})

describe('editing lines', () => {
  it('typing on one side clears the other', () => {
    const line = { ...emptyLine(0), credit_amount: 40 as AmountField }
    setLineAmount(line, 'debit', 25)
    expect([line.debit_amount, line.credit_amount]).toEqual([25, 0])
    setLineAmount(line, 'credit', '')
    expect([line.debit_amount, line.credit_amount]).toEqual([0, ''])
  })

  it('removing a line renumbers the rest and never goes below two lines', () => {
    const lines = newFormEntry('2024-01-31').lines
    addLine(lines)
    expect(lines.map((l) => l.line_order)).toEqual([0, 1, 2])
    lines[2].description = 'third'
    removeLine(lines, 0)
    expect(lines.map((l) => [l.line_order, l.description])).toEqual([
      [0, ''],
      [1, 'third'],
    ])
    removeLine(lines, 1)
    expect(lines).toHaveLength(2)
  })
})

describe('what the form sends', () => {
  it('numbers a new entry from the clock in base 36', () => {
    expect(newEntryNumber(1_700_000_000_000)).toBe('JE-' + (1_700_000_000_000).toString(36).toUpperCase())
    expect(newEntryNumber(35)).toBe('JE-Z')
  })

  it('sends empty texts as null and empty amounts as 0', () => {
    const entry = entryWith([
      [4, 100, ''],
      [7, '', 100],
    ])
    entry.lines[0].description = 'Rent'
    entry.lines[1].class_id = 3
    const sent = entryForSave(entry, { id: null, entryNumber: 'JE-1', sourceType: null })
    expect(sent).toMatchObject({
      id: null,
      entry_number: 'JE-1',
      entry_date: '2024-01-31',
      description: null,
      source_type: null,
      source_id: null,
      is_posted: true,
      is_adjusting: false,
      is_closing: false,
    })
    expect(sent.lines).toEqual([
      { id: null, account_id: 4, description: 'Rent', debit_amount: 100, credit_amount: 0, line_order: 0, class_id: null, location_id: null },
      { id: null, account_id: 7, description: null, debit_amount: 0, credit_amount: 100, line_order: 1, class_id: 3, location_id: null },
    ])
  })

  it('loads a stored entry with its lines in line order', () => {
    const stored = storedEntry(9, {
      entry_date: '2024-02-01',
      source_type: 'bank_register',
      is_adjusting: true,
      lines: [
        { id: 21, journal_entry_id: 2, account_id: 2, account_number: '1000', account_name: 'Cash', description: null, debit_amount: 0, credit_amount: 5, line_order: 2, class_id: null, location_id: 4 },
        { id: 20, journal_entry_id: 2, account_id: 1, account_number: '6100', account_name: 'Rent', description: 'x', debit_amount: 5, credit_amount: 0, line_order: 1, class_id: 8, location_id: null },
      ],
    })
    const form = formEntryFrom(stored)
    expect(form.description).toBe('')
    expect(form.is_adjusting).toBe(true)
    expect(form.lines.map((l) => [l.id, l.line_order, l.description, l.class_id, l.location_id])).toEqual([
      [20, 1, 'x', 8, null],
      [21, 2, '', null, 4],
    ])
  })

  it('makes a recurring template of the lines that post something', () => {
    const entry = entryWith([
      [1, 100, 0],
      ['', 0, 0],
      [5, 0, 0],
      [2, 0, 100],
    ])
    entry.description = 'Monthly depreciation'
    const template = recurringTemplateFrom(entry)
    expect(template).toMatchObject({
      name: 'Monthly depreciation',
      memo: 'Monthly depreciation',
      frequency: 'monthly',
      interval_count: 1,
      next_run_date: '',
      is_active: true,
      total: 0,
    })
    expect(template.lines.map((l) => [l.account_id, l.debit_amount, l.credit_amount, l.line_order])).toEqual([
      [1, 100, 0, 1],
      [2, 0, 100, 2],
    ])
    entry.description = ''
    expect(recurringTemplateFrom(entry)).toMatchObject({ name: 'Recurring entry', memo: null })
  })
})

describe('a new entry opened from a bank line', () => {
  it.each([
    { is_debit: 'true', first: [250, 0], second: [0, 250] },
    { is_debit: 'false', first: [0, 250], second: [250, 0] },
  ])('money in is $is_debit', ({ is_debit, first, second }) => {
    const entry = newFormEntry('2024-05-01')
    const prefill = applyQueryPrefill(entry, {
      bank_transaction_id: '77',
      date: '2024-04-12',
      description: 'Client deposit',
      amount: '250',
      is_debit,
      account_id: '12',
    })
    expect(prefill.bankTransactionId).toBe(77)
    expect(entry.entry_date).toBe('2024-04-12')
    expect(entry.description).toBe('Client deposit')
    expect([entry.lines[0].debit_amount, entry.lines[0].credit_amount]).toEqual(first)
    expect([entry.lines[1].debit_amount, entry.lines[1].credit_amount]).toEqual(second)
    expect(entry.lines[0].account_id).toBe(12)
    expect(entry.lines[1].account_id).toBe('')
    expect(entry.lines.map((l) => l.description)).toEqual(['Client deposit', 'Client deposit'])
  })

  it('ignores parameters that are not numbers, and amounts that are not above 0', () => {
    const entry = newFormEntry('2024-05-01')
    const prefill = applyQueryPrefill(entry, { bank_transaction_id: 'abc', amount: '-5', account_id: '3' })
    expect(prefill.bankTransactionId).toBeNull()
    expect(entry.entry_date).toBe('2024-05-01')
    expect(entry.lines[0]).toEqual(emptyLine(0))
  })
})
