import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import type { ReportSource, SavedReport } from '@/stores/customReports'
import ReportBuilderView from './ReportBuilderView.vue'
import { heldAnswer } from '@/testing/heldAnswer'

setUpViewTests()

const field = (key: string, label: string, kind: string, flags: string, lookup?: string) => ({
  key, label, kind,
  filterable: true,
  groupable: flags.includes('g'),
  aggregatable: flags.includes('a'),
  ...(lookup ? { lookup } : {}),
})
const schema = [
  {
    key: 'invoices', label: 'Invoices', description: 'Customer invoices with customer and project.', date_field: 'date',
    fields: [
      field('date', 'Invoice Date', 'date', 'g'),
      field('number', 'Invoice #', 'text', ''),
      field('customer', 'Customer', 'text', 'g', 'customers'),
      field('status', 'Status', 'text', 'g'),
      field('total', 'Total', 'currency', 'a'),
    ],
  },
  {
    key: 'bills', label: 'Bills / Expenses', description: 'Vendor bills with vendor and project.', date_field: 'date',
    fields: [field('vendor', 'Vendor', 'text', 'g', 'vendors'), field('total', 'Total', 'currency', 'a')],
  },
] as ReportSource[]

const stored = (id: number, name: string, definition: object | string, on_dashboard = false): SavedReport => ({
  id, name, description: null, on_dashboard, created_at: null, updated_at: null,
  definition: typeof definition === 'string' ? definition : JSON.stringify(definition),
})

function core(extra: Record<string, Handler> = {}, saved: SavedReport[] = []) {
  return answerFrom(invoke, {
    get_company_settings: () => ({ company_name: 'Harbor Books' }),
    get_report_builder_schema: () => schema,
    list_custom_reports: () => saved,
    get_customers: () => [{ display_name: 'Acme Ltd' }, { display_name: '  ' }, { display_name: 'Dana Ruiz' }],
    get_vendors: () => [{ company_name: 'Paper Co' }],
    ...extra,
  })
}

async function open() {
  const { wrapper } = await mountView('/reports/builder', [{ path: '/reports/builder', component: ReportBuilderView }])
  await flushPromises()
  return wrapper
}
const byId = (w: VueWrapper, id: string) => w.get(`[data-testid="${id}"]`)
const tick = async (w: VueWrapper, id: string) => {
  await byId(w, id).setValue(true)
  await flushPromises()
}

describe('the report builder', () => {
  it('designs a summary, runs it and shows the typed cells', async () => {
    const calls = core({
      run_custom_report: () => ({
        columns: [{ key: 'status', label: 'Status', kind: 'text' }, { key: 'total__sum', label: 'Sum of Total', kind: 'currency' }],
        rows: [['paid', 1234.5], [null, 0]],
        row_count: 2,
        truncated: false,
      }),
    })
    const w = await open()
    expect(byId(w, 'rb-hint').text()).toBe('Configure your report above and click "Run Report"')
    expect(callsOf(calls, 'get_customers')).toEqual([{ filter: {} }])
    expect(callsOf(calls, 'get_vendors')).toEqual([{ filter: {} }])
    expect(w.findAll('#lookup-customers option').map((o) => o.attributes('value'))).toEqual(['Acme Ltd', 'Dana Ruiz'])

    await tick(w, 'rb-column-number')
    await tick(w, 'rb-group-status')
    // A group hides the columns, which still travel with the definition.
    expect(w.find('[data-testid="rb-columns"]').exists()).toBe(false)
    await byId(w, 'rb-add-total').trigger('click')
    await byId(w, 'rb-add-sort').trigger('click')
    await w.get('[aria-label="Sort 1 column"]').setValue('total__sum')
    await w.get('[aria-label="Sort 1 direction"]').setValue('desc')
    await byId(w, 'rb-limit').setValue('0')
    await byId(w, 'rb-run').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'run_custom_report')).toEqual([{
      query: {
        data_source: 'invoices', columns: ['number'], filters: [], group_by: ['status'],
        aggregates: [{ field: 'total', func: 'sum' }], sorts: [{ column: 'total__sum', dir: 'desc' }],
        start_date: null, end_date: null, limit: null,
      },
    }])
    expect(byId(w, 'rb-heading').text()).toBe('Custom Report')
    expect(byId(w, 'rb-count').text()).toBe('2 rows')
    expect(w.findAll('[data-testid="rb-row"]').map((r) => r.findAll('td').map((c) => c.text()))).toEqual([
      ['paid', '$1,234.50'],
      ['—', '$0.00'],
    ])
    expect(w.findAll('th').map((h) => h.classes('record-money'))).toEqual([false, true])
  })

  it('shows a refused run in the report area and a cut result with its note', async () => {
    let refuse = true
    core({
      run_custom_report: () => {
        if (refuse) throw 'Validation error: Select at least one column'
        return { columns: [{ key: 'total', label: 'Total', kind: 'number' }], rows: [[1234.567]], row_count: 1, truncated: true }
      },
    })
    const w = await open()
    await byId(w, 'rb-run').trigger('click')
    await flushPromises()
    expect(byId(w, 'rb-error').text()).toBe('Validation error: Select at least one column')
    refuse = false
    await byId(w, 'rb-run').trigger('click')
    await flushPromises()
    expect(w.find('[data-testid="rb-error"]').exists()).toBe(false)
    expect(byId(w, 'rb-count').text()).toBe('1 row (showing first 1 — limit reached)')
    expect(w.get('[data-testid="rb-row"] td').text()).toBe('1,234.57')
  })

  it('shows only the answer to the run asked last, however late an earlier run answers', async () => {
    const late = heldAnswer()
    let runs = 0
    const answerOf = (total: number) => ({ columns: [{ key: 'total', label: 'Total', kind: 'number' }], rows: [[total]], row_count: 1, truncated: false })
    core({
      run_custom_report: () => (++runs === 1 ? late.hold(answerOf(1)) : answerOf(2)),
    })
    const w = await open()
    await byId(w, 'rb-run').trigger('click')
    await byId(w, 'rb-run').trigger('click')
    await late.releaseLast()
    expect(w.get('[data-testid="rb-row"] td').text()).toBe('2')
  })

  it('offers the names of a lookup as a choice for = and as suggestions for contains', async () => {
    core()
    const w = await open()
    await byId(w, 'rb-add-filter').trigger('click')
    await w.get('[aria-label="Filter 1 field"]').setValue('customer')
    expect(byId(w, 'rb-filter-choice').findAll('option').map((o) => o.text())).toEqual(['Choose…', 'Acme Ltd', 'Dana Ruiz'])
    await w.get('[aria-label="Filter 1 operator"]').setValue('contains')
    expect(byId(w, 'rb-filter-value').attributes('list')).toBe('lookup-customers')
    // A number field offers no text matches.
    await w.get('[aria-label="Filter 1 field"]').setValue('total')
    expect(w.get('[aria-label="Filter 1 operator"]').findAll('option').map((o) => o.text())).toEqual(['=', '≠', '>', '<', '≥', '≤'])
  })

  it('saves a new report, then updates, pins and deletes it', async () => {
    const saved: SavedReport[] = []
    const calls = core({
      save_custom_report: (args) => {
        saved.push(stored(7, String(args.name), String(args.definition)))
        return 7
      },
      update_custom_report: () => null,
      set_report_dashboard: (args) => {
        saved[0].on_dashboard = Boolean(args.onDashboard)
        return null
      },
      delete_custom_report: () => {
        saved.splice(0)
        return null
      },
    }, saved)
    const w = await open()
    expect(byId(w, 'rb-save').attributes('disabled')).toBeDefined()
    await byId(w, 'rb-name').setValue('   ')
    expect(byId(w, 'rb-save').attributes('disabled')).toBeDefined()
    await byId(w, 'rb-name').setValue(' Open invoices ')
    await tick(w, 'rb-column-number')
    await byId(w, 'rb-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_custom_report')).toEqual([{
      name: ' Open invoices ', description: null,
      definition: '{"data_source":"invoices","columns":["number"],"filters":[],"group_by":[],"aggregates":[],"sorts":[],"start_date":null,"end_date":null,"limit":1000}',
    }])
    expect(byId(w, 'rb-save').text()).toBe('Update')
    expect((byId(w, 'rb-saved-select').element as HTMLSelectElement).value).toBe('7')
    expect((byId(w, 'rb-pin').element as HTMLInputElement).checked).toBe(false)

    await byId(w, 'rb-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'update_custom_report')).toHaveLength(1)
    expect(callsOf(calls, 'update_custom_report')[0].id).toBe(7)

    await byId(w, 'rb-pin').setValue(true)
    await flushPromises()
    expect(callsOf(calls, 'set_report_dashboard')).toEqual([{ id: 7, onDashboard: true }])

    await byId(w, 'rb-delete').trigger('click')
    expect(dialogQueue[0].message).toBe('Delete this saved report?')
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'delete_custom_report')).toHaveLength(0)
    await byId(w, 'rb-delete').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_custom_report')).toEqual([{ id: 7 }])
    expect(byId(w, 'rb-save').text()).toBe('Save')
    expect((byId(w, 'rb-name').element as HTMLInputElement).value).toBe('')
    expect(w.find('[data-testid="rb-pin"]').exists()).toBe(false)
  })

  it('turns the pin back and says so when the core refuses it', async () => {
    core({ set_report_dashboard: () => { throw 'Business rule violation: read only' } },
      [stored(3, 'Bills', { data_source: 'bills' })])
    const w = await open()
    await byId(w, 'rb-saved-select').setValue('3')
    await byId(w, 'rb-pin').setValue(true)
    await flushPromises()
    expect((byId(w, 'rb-pin').element as HTMLInputElement).checked).toBe(false)
    expect(dialogQueue[0].message).toBe('Failed to update dashboard pin: Business rule violation: read only')
  })

  it('opens a saved report into the draft, and a new report keeps its source, dates and limit', async () => {
    core({}, [
      stored(4, 'By vendor', { data_source: 'bills', group_by: ['vendor'], start_date: '2024-01-01' }, true),
      stored(5, 'Broken', 'not json'),
    ])
    const w = await open()
    await byId(w, 'rb-saved-select').setValue('4')
    await flushPromises()
    expect((byId(w, 'rb-source').element as HTMLSelectElement).value).toBe('bills')
    expect((byId(w, 'rb-limit').element as HTMLInputElement).value).toBe('1000')
    expect((byId(w, 'rb-group-vendor').element as HTMLInputElement).checked).toBe(true)
    expect((byId(w, 'rb-pin').element as HTMLInputElement).checked).toBe(true)

    await byId(w, 'rb-saved-select').setValue('')
    expect((byId(w, 'rb-name').element as HTMLInputElement).value).toBe('')
    expect((byId(w, 'rb-source').element as HTMLSelectElement).value).toBe('bills')
    expect((byId(w, 'rb-group-vendor').element as HTMLInputElement).checked).toBe(false)

    // A text that does not read leaves the draft as it was.
    await tick(w, 'rb-group-vendor')
    await byId(w, 'rb-saved-select').setValue('5')
    expect((byId(w, 'rb-name').element as HTMLInputElement).value).toBe('Broken')
    expect((byId(w, 'rb-group-vendor').element as HTMLInputElement).checked).toBe(true)
  })

  it('clears the lists but keeps the name, dates and limit when the source changes', async () => {
    core()
    const w = await open()
    await byId(w, 'rb-name').setValue('Mine')
    await byId(w, 'rb-limit').setValue('20000')
    await tick(w, 'rb-column-number')
    await byId(w, 'rb-source').setValue('bills')
    await flushPromises()
    expect(w.findAll('[data-testid^="rb-column-"]').every((c) => !(c.element as HTMLInputElement).checked)).toBe(true)
    expect((byId(w, 'rb-name').element as HTMLInputElement).value).toBe('Mine')
    expect((byId(w, 'rb-limit').element as HTMLInputElement).value).toBe('20000')
  })
})
