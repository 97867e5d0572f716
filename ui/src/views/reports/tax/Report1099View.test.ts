import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf } from '@/testing/commandCore'
import { standInFormOnce } from '@/testing/standInForms.mjs'
import { bytesToBase64 } from '@/lib/base64'
import { F1099NEC_MAP } from '@/lib/officialForms/form1099Maps'
import { dialogQueue } from '@/stores/dialogs'
import Report1099View from './Report1099View.vue'
import { addressShown, report1099Csv, taxIdShown } from './taxModel'
import { report1099 as report, vendor1099 as vendor } from './taxFixtures'

setUpViewTests({ now: new Date(2026, 1, 10, 9, 0) })

function core(handlers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return answerFrom(invoke, {
    get_company_settings: () => ({ company_name: 'Harbor Books' }),
    get_efile_mandate_status: () => ({ required: false, advised: false, form_count: 0 }),
    get_1099_report: ({ taxYear, threshold }) => report({ tax_year: taxYear as number, threshold: threshold as number }),
    ...handlers,
  })
}

async function open() {
  const { wrapper } = await mountView('/reports/1099', [{ path: '/reports/1099', component: Report1099View }])
  await flushPromises()
  return wrapper
}

describe('the 1099 report screen', () => {
  it("asks for this year at the year's threshold, resets the field with the year and sends 0 when told to ignore it", async () => {
    const calls = core()
    const wrapper = await open()
    expect(callsOf(calls, 'get_1099_report')).toEqual([{ taxYear: 2026, threshold: 2000 }])
    await wrapper.get('[data-testid="r1099-year"]').setValue('2025')
    await flushPromises()
    expect((wrapper.get('[data-testid="r1099-threshold"]').element as HTMLInputElement).value).toBe('600')
    expect(callsOf(calls, 'get_1099_report')).toHaveLength(1)
    await wrapper.get('[data-testid="r1099-ignore"]').setValue(true)
    expect(wrapper.get('[data-testid="r1099-threshold"]').attributes('disabled')).toBeDefined()
    await wrapper.get('[data-testid="r1099-generate"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_1099_report')[1]).toEqual({ taxYear: 2025, threshold: 0 })
    expect(wrapper.text()).toContain('Vendors with payments of any amount')
  })

  it('says a run failed and marks the report it keeps as not current, until a run succeeds', async () => {
    let fail = false
    core({ get_1099_report: ({ taxYear, threshold }) => (fail ? Promise.reject('Database error: locked') : report({ tax_year: taxYear as number, threshold: threshold as number })) })
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const wrapper = await open()
    expect(wrapper.find('[data-testid="report-stale"]').exists()).toBe(false)
    fail = true
    await wrapper.get('[data-testid="r1099-generate"]').trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-testid="r1099-error"]').text()).toBe('Failed to generate report. Please try again.')
    expect(wrapper.get('[data-testid="report-stale"]').text()).toContain('Not current')
    expect(logged).toHaveBeenCalledWith('Failed to load 1099 report:', 'Database error: locked')
    fail = false
    await wrapper.get('[data-testid="r1099-generate"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="report-stale"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="r1099-error"]').exists()).toBe(false)
    logged.mockRestore()
  })

  it('shows each vendor with a masked tax id, and warns of missing ones', async () => {
    core({
      get_1099_report: () =>
        report({ vendors: [vendor({}), vendor({ vendor_id: 2, company_name: 'Birch', tax_id: null, address_line1: null, city: null, state: null, postal_code: null })] }),
    })
    const wrapper = await open()
    const rows = wrapper.findAll('[data-testid="r1099-vendor"]')
    expect(rows[0]!.get('[data-testid="r1099-tax-id"]').text()).toBe('***-**-6789')
    expect(rows[0]!.text()).toContain('1 Main St, Salem, OR, 97301')
    expect(rows[1]!.text()).toContain('Not provided')
    expect(rows[1]!.text()).toContain('No address')
    expect(wrapper.get('[data-testid="r1099-missing"]').text()).toContain('Missing Tax Information')
    expect(wrapper.get('[data-testid="r1099-csv"]').attributes('disabled')).toBeUndefined()
  })

  it('without vendors disables the exports of vendors but keeps printing', async () => {
    core({ get_1099_report: () => report({ vendors: [], vendors_above_threshold: 0, total_reportable_payments: 0 }) })
    const wrapper = await open()
    expect(wrapper.get('[data-testid="r1099-none"]').text()).toBe('No vendors meet the reporting threshold for 2026')
    expect(wrapper.get('[data-testid="r1099-csv"]').attributes('disabled')).toBeDefined()
    expect(wrapper.get('[data-testid="r1099-copies"]').attributes('disabled')).toBeDefined()
    expect(wrapper.get('[data-testid="r1099-official-nec"]').attributes('disabled')).toBeDefined()
    expect(wrapper.get('[data-testid="r1099-official-1096"]').attributes('disabled')).toBeDefined()
    expect(wrapper.get('[data-testid="r1099-print"]').attributes('disabled')).toBeUndefined()
  })

  it.each([
    ['r1099-official-nec', 'f1099nec', 'Failed to fill the official 1099-NEC PDF: '],
    ['r1099-official-1096', 'f1096', 'Failed to fill the official 1096 PDF: '],
  ])('%s fills its form for the year and the threshold sent, and alerts its own failure text', async (button, template, failure) => {
    const calls = core({
      read_form_template: ({ name }) => {
        throw `Form template '${name as string}' not found.`
      },
    })
    const wrapper = await open()
    await wrapper.get('[data-testid="r1099-ignore"]').setValue(true)
    expect(wrapper.get(`[data-testid="${button}"]`).attributes('disabled')).toBeUndefined()
    await wrapper.get(`[data-testid="${button}"]`).trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_1099_report').at(-1)).toEqual({ taxYear: 2026, threshold: 0 })
    expect(callsOf(calls, 'read_form_template')).toEqual([{ name: template }])
    expect(dialogQueue.map((d) => d.message)).toEqual([`${failure}Form template '${template}' not found.`])
  })

  it('saves the official 1099-NEC where the dialog says, naming the fields its template lacks, and nothing when cancelled', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const lacking = 'topmostSubform[0].CopyB[0].LeftCol[0].f2_5[0]'
    let chosen: string | null = null
    const calls = core({
      read_form_template: async () => bytesToBase64(await standInFormOnce(F1099NEC_MAP, { omit: [lacking] })),
      save_file_parented: () => chosen,
      write_file_bytes: () => null,
    })
    const wrapper = await open()
    await wrapper.get('[data-testid="r1099-official-nec"]').trigger('click')
    // Filling runs in the page and takes a while on a busy machine; the dialog is asked once the
    // form is filled.
    const slow = { timeout: 8_000 }
    await vi.waitFor(() => expect(callsOf(calls, 'save_file_parented')).toHaveLength(1), slow)
    await flushPromises()
    expect(callsOf(calls, 'write_file_bytes')).toEqual([])
    expect(wrapper.find('[data-testid="missing-form-fields"]').exists()).toBe(false)
    chosen = '/tmp/nec.pdf'
    await wrapper.get('[data-testid="r1099-official-nec"]').trigger('click')
    await vi.waitFor(() => expect(callsOf(calls, 'write_file_bytes').map((w) => w.path)).toEqual(['/tmp/nec.pdf']), slow)
    await flushPromises()
    expect(wrapper.get('[data-testid="missing-form-fields"]').findAll('li').map((li) => li.text())).toEqual([lacking])
    expect(dialogQueue).toHaveLength(0)
    vi.mocked(console.warn).mockRestore()
  })

  it('saves the choice of accounts from the panel and generates again', async () => {
    let counts = 'all'
    const calls = core({
      get_1099_accounts: () => ({
        tax_year: 2026,
        counts,
        accounts: [
          { account_id: 7, account_number: '6400', account_name: 'Contract labor', category: 'expense', paid: 1800, selected: false },
          { account_id: 8, account_number: '6500', account_name: 'Materials', category: 'expense', paid: 700, selected: false },
          { account_id: 9, account_number: '6600', account_name: 'Idle', category: 'expense', paid: 0, selected: false },
        ],
      }),
      save_1099_settings: ({ settings }) => {
        counts = (settings as { counts: string }).counts
        return settings
      },
      get_1099_report: () =>
        counts === 'selected'
          ? report({ counts: 'selected', counted_accounts: ['6400 Contract labor'], vendors: [vendor({ total_payments: 1800, paid_total: 2500, not_counted: 700 })] })
          : report(),
    })
    const wrapper = await open()
    await wrapper.get('[data-testid="r1099-change"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_1099_accounts')).toEqual([{ taxYear: 2026 }])
    await wrapper.get('[data-testid="form1099-selected"]').setValue(true)
    expect(wrapper.findAll('[data-testid="form1099-account"]').map((r) => r.attributes('data-account'))).toEqual(['6400', '6500'])
    expect(wrapper.get('[data-testid="form1099-save"]').attributes('disabled')).toBeDefined()
    await wrapper.findAll('[data-testid="form1099-tick"]')[0]!.setValue(true)
    expect(wrapper.get('[data-testid="form1099-sums"]').text()).toBe('Counts $1,800.00 of the $2,500.00 paid in 2026.')
    await wrapper.get('[data-testid="form1099-save"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_1099_settings')).toEqual([{ settings: { counts: 'selected', account_ids: [7] } }])
    expect(wrapper.find('[data-testid="form1099-panel"]').exists()).toBe(false)
    expect(callsOf(calls, 'get_1099_report')).toHaveLength(2)
    expect(wrapper.get('[data-testid="r1099-counting"]').text()).toContain("only what's paid to 6400 Contract labor")
    expect(wrapper.get('[data-testid="r1099-amount"]').text()).toBe('$1,800.00')
    expect(wrapper.text()).toContain('1099 Amount')
  })

  it("keeps the panel open with the core's refusal", async () => {
    core({
      get_1099_accounts: () => ({ tax_year: 2026, counts: 'all', accounts: [] }),
      save_1099_settings: () => {
        throw 'Not found: account 7 not found'
      },
    })
    const wrapper = await open()
    await wrapper.get('[data-testid="r1099-change"]').trigger('click')
    await flushPromises()
    await wrapper.get('[data-testid="form1099-save"]').trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-testid="form1099-error"]').text()).toBe('Not found: account 7 not found')
    expect(wrapper.find('[data-testid="form1099-panel"]').exists()).toBe(true)
  })
})

describe("the 1099 report's own CSV", () => {
  it('quotes every cell, defuses formula-like text and keeps figures as figures', () => {
    const csv = report1099Csv(
      report({
        counts: 'selected',
        vendors: [
          vendor({ company_name: '=SUM(A1)', tax_id: '@x', total_payments: -12.5, paid_total: 100, not_counted: 112.5 }),
          vendor({ company_name: '+cmd "quoted"', tax_id: null, tax_id_type: 'ssn', address_line1: null, city: null, state: null, postal_code: null, paid_total: undefined, not_counted: undefined }),
        ],
      }),
    )
    expect(csv.split('\n')).toEqual([
      '"Vendor Name","Tax ID Type","Tax ID","Address","Total Payments","Payment Count","Paid","Not Counted"',
      `"'=SUM(A1)","EIN","'@x","1 Main St, Salem, OR, 97301","-12.50","3","100.00","112.50"`,
      `"'+cmd ""quoted""","SSN","","No address","2500.00","3","2500.00","0.00"`,
    ])
  })

  it.each([
    [null, 'Not provided'],
    ['123456789', '***-**-6789'],
    ['12-3456789', '***-**-6789'],
    ['123', '123'],
  ])('tax id %j shows as %j', (id, shown) => {
    expect(taxIdShown(id)).toBe(shown)
  })

  it('joins the address parts that are there', () => {
    expect(addressShown(vendor({ address_line2: 'Suite 4', state: null }))).toBe('1 Main St, Suite 4, Salem, 97301')
  })
})
