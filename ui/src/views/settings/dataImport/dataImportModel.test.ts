import { describe, expect, it } from 'vitest'
import type { ImportTemplate, ParsedImportFile } from '@/stores/dataImport'
import { emptyParsedFile, importDateReads, mappingsOf, missingRequired, previewColumns, sampleOf, startingChoices } from './dataImportModel'

const parsed = (over: Partial<ParsedImportFile>): ParsedImportFile => ({ ...emptyParsedFile(), ...over })

const templates: ImportTemplate[] = [
  {
    id: 'qb_vendors',
    vendor_name: 'QuickBooks',
    entity_type: 'vendors',
    header_mappings: [
      { source_index: 0, source_header: 'Vendor', target_field: 'company_name' },
      { source_index: 1, source_header: 'Email', target_field: 'email' },
    ],
  },
  {
    id: 'qb_coa',
    vendor_name: 'QuickBooks',
    entity_type: 'chart_of_accounts',
    header_mappings: [
      { source_index: 0, source_header: 'Account', target_field: 'name' },
      { source_index: 1, source_header: 'Balance', target_field: 'opening_balance' },
    ],
  },
]

describe('the starting mapping', () => {
  const customerFile = parsed({
    headers: ['Customer', ' EMAIL ', 'Phone'],
    suggested_entity: 'customers',
    suggested_source: 'QuickBooks',
    suggested_mappings: [
      { source_index: 0, source_header: 'Customer', target_field: 'company_name' },
      { source_index: 2, source_header: 'Phone', target_field: 'phone' },
    ],
  })
  const cases: { label: string; file: ParsedImportFile; entity: string; source: string; want: Record<number, string> }[] = [
    { label: 'the suggestion for its own kind', file: customerFile, entity: 'customers', source: 'quickbooks', want: { 0: 'company_name', 2: 'phone' } },
    { label: 'the chosen program’s template for another kind, headers trimmed and lower-cased', file: customerFile, entity: 'vendors', source: 'quickbooks', want: { 1: 'email' } },
    { label: 'the suggestion anyway when the template maps nothing', file: customerFile, entity: 'products', source: 'quickbooks', want: { 0: 'company_name', 2: 'phone' } },
    { label: 'nothing for a generic file without a suggestion', file: parsed({ headers: ['A', 'B'] }), entity: 'customers', source: 'other', want: {} },
    {
      label: 'never the opening balance',
      file: parsed({ headers: ['Account', 'Balance'] }),
      entity: 'chart_of_accounts',
      source: 'quickbooks',
      want: { 0: 'name' },
    },
  ]
  for (const c of cases)
    it(c.label, () => expect(startingChoices(c.file, c.entity, c.source, templates)).toEqual(c.want))
})

describe('the mapping step', () => {
  const fields = [
    { key: 'company_name', label: 'Company Name', required: true },
    { key: 'email', label: 'Email', required: false },
    { key: 'phone', label: 'Phone', required: false },
  ]
  it('samples the first three non-empty cells of a column', () => {
    const file = parsed({ headers: ['A'], rows: [['x'], [''], ['y'], ['z']] })
    expect(sampleOf(file, 0)).toBe('x | y')
    expect(sampleOf(parsed({ headers: ['A'], rows: [['']] }), 0)).toBe('—')
  })
  it('names the required fields still unmapped', () => {
    expect(missingRequired(fields, { 1: 'email' })).toEqual(['Company Name'])
    expect(missingRequired(fields, { 0: 'company_name' })).toEqual([])
  })
  it('previews each mapped field once, from the later column, and sends mappings in column order', () => {
    const choices = { 2: 'email', 0: 'company_name', 1: 'email', 3: 'first_name' }
    expect(previewColumns(fields, choices).map((c) => [c.field.key, c.column])).toEqual([
      ['company_name', 0],
      ['email', 2],
    ])
    expect(mappingsOf(['Co', 'Mail', 'Mail 2'], choices)).toEqual([
      { source_index: 0, source_header: 'Co', target_field: 'company_name' },
      { source_index: 1, source_header: 'Mail', target_field: 'email' },
      { source_index: 2, source_header: 'Mail 2', target_field: 'email' },
      { source_index: 3, source_header: '', target_field: 'first_name' },
    ])
  })
})

describe('a date cell the import reads', () => {
  const cases: [string, boolean][] = [
    ['2026-12-01', true],
    ['12/01/2026', true],
    ['3/5/24', true],
    ['2024-03-05 10:00', true],
    ['', true],
    ['2024-02-30', false],
    ['13/01/2026', false],
    ['2/30/2024', false],
    ['March 5', false],
    ['2024-3-5', false],
  ]
  for (const [cell, reads] of cases) it(`${JSON.stringify(cell)} ${reads ? 'reads' : 'is marked'}`, () => expect(importDateReads(cell)).toBe(reads))
})
