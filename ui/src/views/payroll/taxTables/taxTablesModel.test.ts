import { describe, expect, it } from 'vitest'
import {
  STATE_CHOICES, afterParse, assignableTaxes, assignmentRate, assignmentToSend, bracketsToSend, canSaveSuta,
  completeLines, definitionFromForm, dollarsText, localTaxBadges, localTaxFigures, localTaxForm, missingSutaNotice,
  nextBracket, parseRoute, previewLines, previewRow, rateCell, stateName, sutaRateFromForm, sutaRateText, taxTypeLabel,
  type LocalTaxDefinition, type ParsedTaxTableFile,
} from './taxTablesModel'

const parsed = (over: Partial<ParsedTaxTableFile> = {}): ParsedTaxTableFile => ({
  state_code: 'CO', tax_year: 2026, tax_type: 'flat_rate', flat_rate: null, standard_deduction: null,
  rows: [], errors: [], warnings: [], ...over,
})

describe('state tax tables', () => {
  it('lists the states by name with the District of Columbia last', () => {
    expect(STATE_CHOICES).toHaveLength(51)
    expect(STATE_CHOICES[0]).toEqual({ value: 'AL', label: 'Alabama' })
    expect(STATE_CHOICES[50]).toEqual({ value: 'DC', label: 'District of Columbia' })
    expect(stateName('oh')).toBe('Ohio')
    expect(stateName('XY')).toBe('XY')
  })

  it('labels types and rate cells as the list shows them', () => {
    expect(taxTypeLabel('bracketed')).toBe('Bracketed (Progressive)')
    expect(taxTypeLabel('graduated')).toBe('graduated')
    expect(taxTypeLabel(null)).toBe('Flat Rate')
    expect(rateCell({ tax_type: 'flat_rate', flat_rate: 0.0425 })).toEqual({ text: '4.25%', brackets: false })
    expect(rateCell({ tax_type: 'flat_rate', flat_rate: null }).text).toBe('-')
    expect(rateCell({ tax_type: 'bracketed', flat_rate: null }).brackets).toBe(true)
    expect(rateCell({ tax_type: 'federal_percentage', flat_rate: 0.2 }).text).toBe('-')
    expect(dollarsText(3360)).toBe('$3,360')
    expect(dollarsText(12.5)).toBe('$12.50')
  })
})

describe('the import dialog', () => {
  it.each([
    ['rates.CSV', 'csv'], ['book.xlsx', 'excel'], ['old.XLS', 'excel'], ['calc.ods', 'excel'],
    ['notice.pdf', 'pdf'], ['rates.txt', null], ['csv', null],
  ])('%s goes to %s', (name, route) => {
    expect(parseRoute(name)).toBe(route)
  })

  it('stays on the upload step while the reply has errors', () => {
    expect(afterParse(parsed({ errors: ['Empty file', 'Other'] }))).toEqual({ step: 'upload', message: 'Empty file, Other' })
    expect(afterParse(parsed({ warnings: ['w'] }))).toEqual({ step: 'preview', message: '' })
  })

  it('previews only the figures that are there', () => {
    expect(previewLines(parsed({ tax_type: null, flat_rate: 0.0425, standard_deduction: 2500 }))).toEqual([
      { label: 'State:', value: 'Colorado' },
      { label: 'Year:', value: '2026' },
      { label: 'Type:', value: 'Flat Rate' },
      { label: 'Rate:', value: '4.25%' },
      { label: 'Std Deduction:', value: '$2,500' },
    ])
    expect(previewLines(parsed({ flat_rate: 0, standard_deduction: 0 }))).toHaveLength(3)
    const row = { filing_status: null, min_income: 0, max_income: null, base_tax: null, rate: 0.045, plus_rate_on_excess: null }
    expect(previewRow(row)).toEqual(['-', '-', '4.50%'])
    expect(completeLines({ success: true, state_code: 'CO', tax_year: 2026, table_id: 1, brackets_imported: 0, errors: [], warnings: [] }))
      .toEqual(['Successfully imported tax table for Colorado 2026.'])
    expect(completeLines({ success: true, state_code: 'CO', tax_year: 2026, table_id: 1, brackets_imported: 6, errors: [], warnings: [] })[1])
      .toBe('6 brackets imported.')
  })
})

describe('local taxes', () => {
  const def = (over: Partial<LocalTaxDefinition> = {}): LocalTaxDefinition => ({
    id: 7, name: 'Columbus', description: null, jurisdiction: null, tax_type: 'flat', default_rate: 0.038, wage_base_limit: null,
    is_employer_paid: false, is_active: true, display_order: 0, created_at: null, updated_at: null, bracket_count: null, ...over,
  })

  it('shows badges and figures', () => {
    expect(localTaxBadges(def({ is_active: false }))).toEqual(['Inactive', 'Employee Withheld', 'Flat Rate'])
    expect(localTaxFigures(def({ wage_base_limit: 50000 }))).toEqual(['Rate: 3.800%', 'Wage limit: $50,000.00'])
    expect(localTaxFigures(def({ tax_type: 'graduated', bracket_count: null, wage_base_limit: 0 }))).toEqual(['0 bracket(s)'])
  })

  it('sends the rate as a fraction and an empty limit as none', () => {
    const form = localTaxForm(def({ default_rate: 0.0125 }), 3)
    expect(form.rate_percent).toBe(1.25)
    form.wage_base_limit = ''
    const d = definitionFromForm(form)
    expect(d.default_rate).toBeCloseTo(0.0125, 12)
    expect(d.wage_base_limit).toBeNull()
    expect(d.id).toBe(7)
    const fresh = definitionFromForm(localTaxForm(null, 3))
    expect(fresh.display_order).toBe(3)
    expect('id' in fresh).toBe(false)
  })

  it('chains brackets and numbers them by position', () => {
    expect(nextBracket([])).toEqual({ min_income: 0, max_income: null, rate_percent: 0, flat_amount: 0 })
    expect(nextBracket([{ min_income: 0, max_income: 10000, rate_percent: 1, flat_amount: 0 }]).min_income).toBe(10000)
    expect(nextBracket([{ min_income: 0, max_income: '', rate_percent: 1, flat_amount: 0 }]).min_income).toBe(0)
    expect(bracketsToSend(9, [
      { min_income: 0, max_income: 10000, rate_percent: 1.5, flat_amount: 0 },
      { min_income: 10000, max_income: null, rate_percent: '', flat_amount: 150 },
    ])).toEqual([
      { local_tax_id: 9, min_income: 0, max_income: 10000, rate: 0.015, flat_amount: 0, display_order: 0 },
      { local_tax_id: 9, min_income: 10000, max_income: null, rate: 0, flat_amount: 150, display_order: 1 },
    ])
  })

  it('offers only taxes not yet assigned, and a custom rate only when one is given', () => {
    const defs = [def(), def({ id: 8, name: 'Akron', jurisdiction: 'OH', default_rate: 0.025 })]
    const assigned = [{ employee_id: 1, local_tax_id: 7, is_active: true, default_rate: 0.038, rate_override: null }]
    expect(assignableTaxes(defs, assigned)).toEqual([{ value: 8, label: 'Akron (OH) - 2.500%' }])
    expect(assignmentRate({ ...assigned[0]!, rate_override: 0.015 })).toEqual({ text: '1.500%', custom: true })
    expect(assignmentRate(assigned[0]!)).toEqual({ text: '3.800%', custom: false })
    expect(assignmentToSend(1, 8, '').rate_override).toBeNull()
    expect(assignmentToSend(1, 8, 0).rate_override).toBeNull()
    expect(assignmentToSend(1, 8, 1.5).rate_override).toBeCloseTo(0.015, 12)
  })
})

describe('SUTA rates', () => {
  it.each([
    [0.031, '3.1%'], [0.027, '2.7%'], [0.05, '5%'], [0.00125, '0.125%'], [0, '0%'],
  ])('%s shows as %s', (rate, text) => {
    expect(sutaRateText(rate)).toBe(text)
  })

  it('saves only with a state, a rate and a wage base other than 0', () => {
    const ok = { state_code: 'TX', tax_year: 2026, rate_percent: 3.1, wage_base: 9000 }
    expect(canSaveSuta(ok, false)).toBe(true)
    expect(canSaveSuta(ok, true)).toBe(false)
    expect(canSaveSuta({ ...ok, state_code: '' }, false)).toBe(false)
    expect(canSaveSuta({ ...ok, rate_percent: '' }, false)).toBe(false)
    expect(canSaveSuta({ ...ok, wage_base: 0 }, false)).toBe(false)
    expect(sutaRateFromForm({ ...ok, tax_year: '2026' })).toEqual({ state_code: 'TX', tax_year: 2026, rate: 0.031, wage_base: 9000 })
  })

  it('names the states missing a rate', () => {
    expect(missingSutaNotice(2026, ['TX', 'OH'])).toBe(
      "No 2026 rate for Texas, Ohio, so SUTA there is estimated at 2.7% of the first $7,000 of each employee's wages.",
    )
  })
})
