import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { openScreen, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import DataImportView from './DataImportView.vue'

setUpViewTests()

const customerFields = [
  { key: 'company_name', label: 'Company Name', required: true },
  { key: 'email', label: 'Email', required: false },
]
const entityTypes = [
  { id: 'customers', label: 'Customers', fields: customerFields },
  { id: 'vendors', label: 'Vendors', fields: [] },
]
const parsedFile = {
  headers: ['Company', 'Email'],
  rows: [['Acme', 'a@acme.test'], ['', 'x@y.test']],
  total_rows: 2,
  suggested_entity: 'vendors',
  suggested_source: null,
  suggested_mappings: [{ source_index: 0, source_header: 'Company', target_field: 'company_name' }],
}

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_import_entity_types: () => entityTypes,
    get_import_templates: () => [],
    parse_import_file: () => parsedFile,
    get_import_target_fields: () => customerFields,
    execute_import: () => ({
      entity_type: 'customers',
      total_rows: 2,
      imported: 1,
      skipped: 1,
      errors: [{ row: 3, message: 'Validation error: Customer name is required' }],
    }),
    ...overrides,
  })
}

const open = (): Promise<VueWrapper> =>
  openScreen('/settings/import', 'data-import', DataImportView, [
    { path: '/settings/import/orders', name: 'order-import', component: { template: '<div />' } },
    { path: '/settings/import/iif', name: 'iif-import', component: { template: '<div />' } },
  ])

async function chooseFile(w: VueWrapper, text = 'Company,Email\nAcme,a@acme.test\n,x@y.test\n') {
  const input = w.get('[data-testid="import-file"]')
  const file = new File([text], 'customers.csv', { type: 'text/csv' })
  Object.defineProperty(input.element, 'files', { value: [file] })
  await input.trigger('change')
  await flushPromises()
}

describe('DataImportView', () => {
  it('walks a file through mapping and preview to the import and its error list', async () => {
    const calls = core()
    const w = await open()
    expect(w.get('[data-testid="import-next-map"]').attributes('disabled')).toBeDefined()
    await chooseFile(w)
    expect(w.get('[data-testid="import-file-name"]').text()).toBe('customers.csv (2 rows)')
    expect(w.get('[data-testid="import-entity-warning"]').text()).toContain(
      'This file looks like Vendors, but you have Customers selected.',
    )

    await w.get('[data-testid="import-next-map"]').trigger('click')
    await flushPromises()
    // The suggestion was made for vendors, so with no program chosen it is taken anyway.
    expect((w.get('[data-testid="import-map-0"]').element as HTMLSelectElement).value).toBe('company_name')
    expect(w.text()).toContain('Acme')
    await w.get('[data-testid="import-map-0"]').setValue('')
    expect(w.get('[data-testid="import-missing"]').text()).toBe('Required fields not mapped: Company Name')
    expect(w.get('[data-testid="import-next-preview"]').attributes('disabled')).toBeDefined()
    await w.get('[data-testid="import-map-0"]').setValue('company_name')
    await w.get('[data-testid="import-map-1"]').setValue('email')
    await w.get('[data-testid="import-next-preview"]').trigger('click')

    expect(w.get('[data-testid="import-step-preview"]').text()).toContain('2 total rows will be imported as Customers.')
    await w.get('[data-testid="import-run"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'execute_import')).toEqual([
      {
        entityType: 'customers',
        content: 'Company,Email\nAcme,a@acme.test\n,x@y.test\n',
        mappings: [
          { source_index: 0, source_header: 'Company', target_field: 'company_name' },
          { source_index: 1, source_header: 'Email', target_field: 'email' },
        ],
      },
    ])
    expect(w.get('[data-testid="import-imported"]').text()).toBe('1')
    expect(w.get('[data-testid="import-errors"]').text()).toContain('Errors (1)')
    expect(w.get('[data-testid="import-errors"]').text()).toContain('Row 3: Validation error: Customer name is required')

    await w.get('[data-testid="import-more"]').trigger('click')
    expect(w.find('[data-testid="import-file-name"]').exists()).toBe(false)
  })

  it('shows a failed import as one error line for row 0', async () => {
    core({ execute_import: () => Promise.reject('Validation error: File is empty') })
    const w = await open()
    await chooseFile(w)
    await w.get('[data-testid="import-next-map"]').trigger('click')
    await flushPromises()
    await w.get('[data-testid="import-next-preview"]').trigger('click')
    await w.get('[data-testid="import-run"]').trigger('click')
    await flushPromises()
    expect(w.text()).toContain('Import Complete')
    expect(w.get('[data-testid="import-total"]').text()).toBe('0')
    expect(w.get('[data-testid="import-errors"]').text()).toContain('Row 0: Validation error: File is empty')
  })

  it('marks in the preview the dates the import will not read', async () => {
    core({
      parse_import_file: () => ({
        headers: ['Customer', 'Date'],
        rows: [['Acme', '12/01/2026'], ['Beta', '2026-12-01'], ['Gamma', '31/12/2026']],
        total_rows: 3,
        suggested_entity: 'customers',
        suggested_source: null,
        suggested_mappings: [
          { source_index: 0, source_header: 'Customer', target_field: 'customer_name' },
          { source_index: 1, source_header: 'Date', target_field: 'invoice_date' },
        ],
      }),
      get_import_target_fields: () => [
        { key: 'customer_name', label: 'Customer Name', required: true },
        { key: 'invoice_date', label: 'Invoice Date', required: true },
      ],
    })
    const w = await open()
    await chooseFile(w, 'Customer,Date\nAcme,12/01/2026\nBeta,2026-12-01\nGamma,31/12/2026\n')
    await w.get('[data-testid="import-next-map"]').trigger('click')
    await flushPromises()
    await w.get('[data-testid="import-next-preview"]').trigger('click')
    const marked = w.findAll('[data-testid="import-bad-date"]')
    expect(marked).toHaveLength(1)
    expect(marked[0].element.closest('td')?.textContent).toContain('31/12/2026')
  })

  it('keeps step 1 with the error when the fields do not load', async () => {
    core({ get_import_target_fields: () => Promise.reject('Unknown entity type: x') })
    const w = await open()
    await chooseFile(w)
    await w.get('[data-testid="import-next-map"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="import-error"]').text()).toBe('Unknown entity type: x')
    expect(w.find('[data-testid="import-step-upload"]').exists()).toBe(true)
  })
})
