import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import CustomTransactionReportView from './CustomTransactionReportView.vue'
import type { CustomTransactionRow, CustomTransactionWindow, CustomTransactionWindowRow } from './customTransactionModel'

setUpViewTests({ now: new Date(2025, 4, 20, 10, 0) })

const routes = [{ path: '/reports/custom-transactions', component: CustomTransactionReportView }]
const q = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`)

function line(i: number, extra: Partial<CustomTransactionRow> = {}): CustomTransactionRow {
  return {
    entry_date: '2025-03-01', account_number: '6200', account_name: 'Rent', description: `Line ${i}`,
    source_type: 'manual', debit: 10, credit: 0, class_name: null, group: '', ...extra,
  }
}

/** A core that lays the lines out as the screen's rows, as the core does, and answers the windows asked of it. */
function reportCore(lines: CustomTransactionRow[]): Handler {
  return (args) => {
    const w = args.window as { offset: number; limit: number }
    const grouped = args.groupBy === 'month' || args.groupBy === 'account'
    const rows: CustomTransactionWindowRow[] = []
    let heading = null as CustomTransactionWindowRow | null
    for (const l of lines) {
      const group = args.groupBy === 'month' ? l.entry_date.slice(0, 7) : args.groupBy === 'account' ? `${l.account_number} ${l.account_name}` : ''
      if (grouped && heading?.group !== group) {
        heading = { kind: 'group', group, debit: 0, credit: 0, line: null }
        rows.push(heading)
      }
      if (heading) {
        heading.debit! += l.debit
        heading.credit! += l.credit
      }
      rows.push({ kind: 'line', group: '', debit: null, credit: null, line: { ...l, group } })
    }
    const answer: CustomTransactionWindow = {
      start_date: args.startDate as string, end_date: args.endDate as string, total_rows: rows.length, offset: w.offset,
      rows: rows.slice(w.offset, w.offset + w.limit),
      total_debit: lines.reduce((s, l) => s + l.debit, 0), total_credit: lines.reduce((s, l) => s + l.credit, 0),
      classed: lines.some((l) => l.class_name), sources: [...new Set(lines.map((l) => l.source_type))].sort(),
    }
    return answer
  }
}

function core(lines: CustomTransactionRow[], overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_company_settings: () => ({ company_name: 'Harbor Books', entity_type: 'llc', fiscal_year_start_month: 1 }),
    get_accounts: () => [],
    get_custom_transaction_report: reportCore(lines),
    ...overrides,
  })
}

const windowsAsked = (calls: Call[]) => callsOf(calls, 'get_custom_transaction_report').map((a) => a.window)

describe('the custom transaction report', () => {
  it('asks for a window of the request, draws its rows and shows the whole report\'s totals', async () => {
    const lines = Array.from({ length: 1500 }, (_, i) => line(i + 1, i % 2 ? { account_number: '1000', account_name: 'Cash', debit: 0, credit: 10, source_type: 'sales_receipt' } : {}))
    const calls = core(lines)
    const { wrapper } = await mountView('/reports/custom-transactions', routes)
    expect(callsOf(calls, 'get_custom_transaction_report')).toEqual([
      { startDate: '2025-01-01', endDate: '2025-05-20', accountId: null, sourceType: null, groupBy: 'none', window: { offset: 0, limit: 200 } },
    ])
    const drawn = wrapper.findAll('[data-testid="ctr-row"]')
    expect(drawn.length).toBeGreaterThan(10)
    expect(drawn.length).toBeLessThan(60)
    expect(drawn[0]!.text()).toBe('Mar 1, 20256200 RentLine 1manual$10.00—')
    expect(q(wrapper, 'ctr-total-debit').text()).toBe('$7,500.00')
    // Every source of the report can be chosen, not only those of the rows drawn.
    expect(wrapper.findAll('#ctr-source option').map((o) => o.text())).toEqual(['All Sources', 'manual', 'sales_receipt'])
  })

  it('draws a group\'s heading with the sums of its whole run', async () => {
    const lines = [line(1, { entry_date: '2025-02-03', debit: 4 }), line(2, { entry_date: '2025-03-04', debit: 5 }), line(3, { entry_date: '2025-03-09', debit: 6 })]
    const calls = core(lines)
    const { wrapper } = await mountView('/reports/custom-transactions', routes)
    const group = wrapper.find('#ctr-group')
    ;(group.element as HTMLSelectElement).value = 'month'
    await group.trigger('change')
    await q(wrapper, 'report-run').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_custom_transaction_report').at(-1)?.groupBy).toBe('month')
    expect(wrapper.findAll('[data-testid="ctr-group"]').map((r) => r.text())).toEqual(['2025-02$4.00$0.00', '2025-03$11.00$0.00'])
  })

  it('exports every row of the shown request from the core, a window of 1000 at a time', async () => {
    const lines = Array.from({ length: 1001 }, (_, i) => line(i + 1, i === 0 ? { class_name: 'East', description: 'Rent, "March"' } : {}))
    const calls = core(lines, { save_file_parented: () => '/home/me/ctr.csv', write_text_file: () => null })
    const { wrapper } = await mountView('/reports/custom-transactions', routes)
    const before = windowsAsked(calls).length
    await q(wrapper, 'ctr-export-csv').trigger('click')
    await flushPromises()
    expect(windowsAsked(calls).slice(before)).toEqual([{ offset: 0, limit: 1000 }, { offset: 1000, limit: 1000 }])
    expect(callsOf(calls, 'save_file_parented')).toEqual([
      { defaultFilename: 'custom-transactions-2025-05-20.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] },
    ])
    const content = callsOf(calls, 'write_text_file')[0]!.content as string
    const csv = content.split('\n')
    expect(csv.slice(0, 6)).toEqual([
      'Harbor Books', 'Custom Transaction Report', '"January 1, 2025 - May 20, 2025"', '',
      'Date,Account,Description,Source,Class,Debit,Credit',
      '"Mar 1, 2025",6200 Rent,"Rent, ""March""",manual,East,$10.00,—',
    ])
    expect(csv.filter((r) => r.startsWith('"Mar 1, 2025"'))).toHaveLength(1001)
    expect(csv.at(-2)).toBe('Total,"$10,010.00",$0.00')
  })

  it('prints every row, drawn for paper only while the print is under way', async () => {
    const calls = core(Array.from({ length: 1200 }, (_, i) => line(i + 1)), { print_view: () => 'native' })
    const { wrapper } = await mountView('/reports/custom-transactions', routes)
    await q(wrapper, 'report-print').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'print_view')).toHaveLength(1)
    expect(q(wrapper, 'ctr-print-table').findAll('tbody tr')).toHaveLength(1200)
    window.dispatchEvent(new Event('afterprint'))
    await flushPromises()
    expect(q(wrapper, 'ctr-print-table').exists()).toBe(false)
  })
})
