import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { openScreen, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import OrderImportView from './OrderImportView.vue'
import type { GroupedImportMapping } from './orderImport/orderImportModel'

setUpViewTests()

const FILE = 'Order #,Date,Customer,Item,Qty,Price\n1001,3/5/24,Acme,Bolt,2,19.99\n1001,,,Nut,1,1\n1002,3/6/24,Beta,Pin,1,2\n'

const doc = (group_key: string, problems: string[] = [], already_imported = false) => ({
  group_key, document_number: group_key, document_date: '2024-03-05', customer_name: 'Acme', vendor_name: '',
  lines: [{ description: 'Bolt' }], total: 39.98, problems, already_imported,
})

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_import_profiles: () => [],
    preview_grouped_import: () => ({
      documents: [doc('1001'), doc('1002', ['no date']), doc('1003', [], true)],
      skipped: 0, unkeyed_rows: 0, total_rows: 4,
    }),
    run_grouped_import: () => ({
      imported: 1, skipped: 1, skipped_keys: ['1003'], failed: 1, errors: [': no date'], created_ids: [7],
      warnings: ['1001: created the customer "Acme" with no tax rate'],
    }),
    save_import_profile: () => 5,
    check_import_profile_columns: () => [],
    ...overrides,
  })
}

const open = (): Promise<VueWrapper> =>
  openScreen('/settings/import/orders', 'order-import', OrderImportView, [
    { path: '/settings/import', name: 'data-import', component: { template: '<div />' } },
  ])

async function chooseFile(w: VueWrapper, text = FILE, name = 'orders.csv') {
  const input = w.get('[data-testid="order-import-file"]')
  Object.defineProperty(input.element, 'files', { value: [new File([text], name, { type: 'text/csv' })], configurable: true })
  await input.trigger('change')
  await flushPromises()
}

const field = (w: VueWrapper, key: string) => w.get(`[data-testid="order-import-field-${key}"]`)
const pressed = (w: VueWrapper, key: string) =>
  field(w, key).findAll('button[aria-pressed="true"]').map((b) => b.text())

describe('OrderImportView', () => {
  it('guesses the grouping and the columns, previews, imports the ready document and shows the result', async () => {
    const calls = core()
    const w = await open()
    await chooseFile(w)
    expect(w.get('[data-testid="order-import-file-line"]').text()).toBe('orders.csv — 6 columns, 3 rows previewed')
    expect((w.get('[data-testid="order-import-grouping"]').element as HTMLSelectElement).value).toBe('Order #')
    expect(pressed(w, 'document_number')).toEqual(['Order #'])
    expect(pressed(w, 'customer_name')).toEqual(['Customer'])
    expect(pressed(w, 'quantity')).toEqual(['Qty'])

    // A second column for the customer, joined with ", ", goes as one mapping.
    await field(w, 'customer_name').findAll('button').find((b) => b.text() === 'Item')!.trigger('click')
    await w.get('[data-testid="order-import-separator"]').setValue(', ')
    await w.get('[data-testid="order-import-preview"]').trigger('click')
    await flushPromises()
    const sent = (callsOf(calls, 'preview_grouped_import')[0] as { mapping: GroupedImportMapping }).mapping
    expect(sent.group_by).toBe('Order #')
    expect(sent.kind).toBe('sales_order')
    expect(sent.header_fields.find((m) => m.field === 'customer_name')).toEqual({
      field: 'customer_name', columns: ['Customer', 'Item'], separator: ', ', as_attributes: false,
    })

    const statuses = w.findAll('[data-testid="order-import-status"]').map((s) => s.text())
    expect(statuses).toEqual(['Ready', 'no date', 'Already imported on an earlier run — left alone'])
    const run = w.get('[data-testid="order-import-run"]')
    expect(run.text()).toBe('Import 1 document(s)')
    await run.trigger('click')
    await flushPromises()
    expect(dialogQueue[0].message).toBe('Import 1 document(s)? This posts them to your books.')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'run_grouped_import')[0]).toMatchObject({ profileId: null })
    expect(callsOf(calls, 'preview_grouped_import')).toHaveLength(2)
    expect(w.get('[data-testid="order-import-result-line"]').text()).toBe('1 imported · 1 failed · 1 already imported')
    expect(w.get('[data-testid="order-import-errors"]').text()).toBe(': no date')
    expect(w.get('[data-testid="order-import-warnings"]').text()).toBe('Check 1001: created the customer "Acme" with no tax rate')
    expect(w.get('[data-testid="order-import-result"]').text()).toContain('1 already imported on an earlier run and left alone (1003).')
  })

  it('shows the vendor side for purchase orders', async () => {
    core()
    const w = await open()
    await chooseFile(w)
    await w.get('[data-testid="order-import-kind-purchase_order"]').setValue(true)
    for (const hidden of ['customer_name', 'customer_po_number', 'tax_exempt', 'tax_rate'])
      expect(w.find(`[data-testid="order-import-field-${hidden}"]`).exists()).toBe(false)
    expect(w.find('[data-testid="order-import-field-vendor_name"]').exists()).toBe(true)
    expect(w.find('[data-testid="order-import-field-vendor_item_number"]').exists()).toBe(true)
    expect(w.text()).toContain("Create vendors that don't exist yet")
    expect(w.get('[data-testid="order-import-still-needed"]').text()).toBe('Still needed: Vendor')
  })

  it('saves under an existing name in other letters only after asking, and applies a saved mapping to a new file', async () => {
    const saved: GroupedImportMapping = {
      group_by: 'Ref', kind: 'invoice', kind_column: null, kind_values: [],
      header_fields: [{ field: 'document_date', columns: ['When'], separator: ' ', as_attributes: false }],
      line_fields: [], create_missing_customers: false, create_missing_products: true,
    }
    const calls = core({
      get_import_profiles: () => [{ id: 3, name: 'Shop Export', mapping: saved }],
      check_import_profile_columns: () => ['When'],
      save_import_profile: () => 3,
    })
    const w = await open()
    await chooseFile(w)
    await w.get('[data-testid="order-import-save"]').trigger('click')
    expect((w.get('[data-testid="order-import-name"]').element as HTMLInputElement).value).toBe('orders')
    await w.get('[data-testid="order-import-name"]').setValue('  shop export ')
    await w.get('[data-testid="order-import-naming"]').trigger('submit')
    await flushPromises()
    expect(dialogQueue[0].message).toBe('Replace the saved mapping “Shop Export”?')
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'save_import_profile')).toHaveLength(0)
    await w.get('[data-testid="order-import-naming"]').trigger('submit')
    await flushPromises()
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'save_import_profile')[0]).toMatchObject({ profile: { id: 3, name: 'shop export' } })
    expect(w.get('[data-testid="order-import-profile-message"]').text()).toBe('Saved “shop export”. It will be waiting next time.')

    // The chosen mapping is applied to the next file; its missing column is named.
    await chooseFile(w, 'Ref,Customer\nA,Acme\n', 'next.csv')
    expect(callsOf(calls, 'check_import_profile_columns').at(-1)).toEqual({ id: 3, headers: ['Ref', 'Customer'] })
    expect(w.get('[data-testid="order-import-missing"]').text()).toBe(
      'This file is missing 1 column(s) the mapping expects: When. Those fields are unmapped below — set them ' +
        'again, or the import will go in without them.',
    )
    expect((w.get('[data-testid="order-import-grouping"]').element as HTMLSelectElement).value).toBe('Ref')
    expect((w.get('[data-testid="order-import-kind-invoice"]').element as HTMLInputElement).checked).toBe(true)
    expect((w.get('[data-testid="order-import-create-items"]').element as HTMLInputElement).checked).toBe(true)
  })

  it('names an empty file and a blank mapping name in the error box', async () => {
    core()
    const w = await open()
    await chooseFile(w, '\r\n  \n')
    expect(w.get('[data-testid="order-import-error"]').text()).toBe('Error: The file is empty.')
    await chooseFile(w)
    await w.get('[data-testid="order-import-save"]').trigger('click')
    await w.get('[data-testid="order-import-name"]').setValue('   ')
    await w.get('[data-testid="order-import-naming"]').trigger('submit')
    await flushPromises()
    expect(w.get('[data-testid="order-import-error"]').text()).toBe('Give the mapping a name so you can find it again.')
  })
})
