import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import SalesTaxFilingsView from './SalesTaxFilingsView.vue'
import SalesTaxReportView from './SalesTaxReportView.vue'
import TaxJurisdictionsView from './TaxJurisdictionsView.vue'
import { filingFromFigures, jurisdictionToSave, lastPeriod, reportPeriod, unassignedRatesSentence, type SalesTaxFilingInput } from './salesTaxModel'

setUpViewTests({ now: new Date(2024, 0, 20, 10, 0) })

describe('the sales tax periods', () => {
  it.each([
    ['January: last quarter is the previous October to December', new Date(2024, 0, 20), 'quarter', '2023-10-01', '2023-12-31'],
    ['March of a leap year: last month is all of February', new Date(2024, 2, 5), 'month', '2024-02-01', '2024-02-29'],
    ['January: last month is the previous December', new Date(2024, 0, 5), 'month', '2023-12-01', '2023-12-31'],
    ['August: last quarter is April to June', new Date(2024, 7, 31), 'quarter', '2024-04-01', '2024-06-30'],
  ] as const)('%s', (_what, now, which, start, end) => {
    expect(lastPeriod(which, now)).toEqual({ start, end })
  })

  it('runs the report from the start of the month, calendar quarter or year to today', () => {
    const now = new Date(2024, 7, 14)
    expect(reportPeriod('month', now)).toEqual({ start: '2024-08-01', end: '2024-08-14' })
    expect(reportPeriod('quarter', now)).toEqual({ start: '2024-07-01', end: '2024-08-14' })
    expect(reportPeriod('year', now)).toEqual({ start: '2024-01-01', end: '2024-08-14' })
  })
})

describe('what the screens save', () => {
  const figures: SalesTaxFilingInput = {
    jurisdiction_id: 3, period_start: '2024-01-01', period_end: '2024-01-31', gross_sales: 2000, taxable_sales: 1500,
    exempt_sales: 500, tax_collected: 120, tax_due: 120, adjustments: 0, status: 'draft', jurisdiction_name: 'Ohio',
  }
  it('a filing owes what was collected plus the adjustments, with notes only when written', () => {
    const saved = filingFromFigures(figures, 3, -5, '')
    expect(saved.tax_due).toBe(115)
    expect(saved.tax_collected).toBe(120)
    expect(saved).not.toHaveProperty('notes')
    expect(filingFromFigures(figures, 3, 0, 'Late').notes).toBe('Late')
  })
  it('a jurisdiction leaves out an empty state code and next filing date, and keeps its freight tick', () => {
    const saved = jurisdictionToSave(
      { id: 9, name: 'Ohio', jurisdiction_type: 'state', state_code: '', tax_rate: 5.75, is_active: true,
        filing_frequency: 'monthly', next_filing_date: '', freight_taxable: true },
      true,
    )
    expect(saved).toEqual({ id: 9, name: 'Ohio', jurisdiction_type: 'state', tax_rate: 5.75, is_active: true,
      filing_frequency: 'monthly', freight_taxable: true })
  })
})

const jurisdictionRow = (id: number, name: string, extra: Record<string, unknown> = {}) => ({
  id, name, jurisdiction_type: 'state', state_code: null, tax_rate: 7.25, is_active: true, filing_frequency: 'monthly',
  next_filing_date: '2025-03-15', rate_updated_at: null, freight_taxable: false, ...extra,
})

describe('the tax jurisdictions screen', () => {
  it('marks the jurisdictions no active rate charges, shows dates as stored, and reloads with its filter after a save', async () => {
    const calls = answerFrom(invoke, {
      get_tax_jurisdictions: ({ filter }) =>
        (filter as { is_active?: boolean }).is_active === false ? [jurisdictionRow(2, 'Old', { is_active: false })]
          : [jurisdictionRow(1, 'Ohio', { freight_taxable: true }), jurisdictionRow(3, 'Uncharged')],
      get_tax_rates: () => [{ id: 5, name: 'OH', rate: 5.75, is_active: true, jurisdiction_id: 1 }],
      update_tax_jurisdiction: () => null,
    })
    const { wrapper } = await mountView('/settings/tax-jurisdictions', [{ path: '/settings/tax-jurisdictions', component: TaxJurisdictionsView }])
    await flushPromises()
    expect(callsOf(calls, 'get_tax_jurisdictions')).toEqual([{ filter: { is_active: true } }])
    const rows = wrapper.findAll('[data-testid="tj-row"]')
    expect(rows.map((r) => r.find('[data-testid="tj-uncharged"]').exists())).toEqual([false, true])
    expect(rows[0].text()).toContain('Mar 15, 2025')
    expect(rows[0].text()).toContain('7.250%')

    await wrapper.get('[data-testid="tj-status"]').setValue('inactive')
    await flushPromises()
    await wrapper.get('[data-testid="tj-status"]').setValue('active')
    await flushPromises()
    await rows[0].findAll('button').find((b) => b.text() === 'Edit')!.trigger('click')
    expect((wrapper.get('[data-testid="tj-freight"]').element as HTMLInputElement).checked).toBe(true)
    await wrapper.get('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'update_tax_jurisdiction')[0].jurisdiction).toMatchObject({ id: 1, freight_taxable: true })
    expect(callsOf(calls, 'get_tax_jurisdictions').map((a) => a.filter)).toEqual([
      { is_active: true }, { is_active: false }, { is_active: true }, {}, { is_active: true },
    ])
  })

  it('with no tax rate readable marks every jurisdiction, and says why a delete failed', async () => {
    answerFrom(invoke, {
      get_tax_jurisdictions: () => [jurisdictionRow(1, 'Ohio')],
      get_tax_rates: () => {
        throw 'Database error: gone'
      },
      delete_tax_jurisdiction: () => {
        throw 'Validation error: Cannot delete jurisdiction with existing filings. Deactivate it instead.'
      },
    })
    const { wrapper } = await mountView('/settings/tax-jurisdictions', [{ path: '/settings/tax-jurisdictions', component: TaxJurisdictionsView }])
    await flushPromises()
    expect(wrapper.findAll('[data-testid="tj-uncharged"]')).toHaveLength(1)
    await wrapper.findAll('button').find((b) => b.text() === 'Delete')!.trigger('click')
    expect(dialogQueue[0].message).toBe('Are you sure you want to delete "Ohio"? This action cannot be undone.')
    settleCurrentDialog(true)
    await flushPromises()
    expect(dialogQueue[0].message).toBe(
      'Failed to delete jurisdiction: Validation error: Cannot delete jurisdiction with existing filings. Deactivate it instead.',
    )
  })
})

const reportLine = (extra: Record<string, unknown> = {}) => ({
  jurisdiction_id: 1, jurisdiction_name: 'Ohio', jurisdiction_type: 'state', state_code: 'OH', tax_rate: 5.75,
  total_taxable_sales: 1000, total_tax_collected: 57.5, invoice_count: 4, zero_rate: false, total_untaxed_sales: 0,
  gross_sales: 1200, exempt_sales: 200, ...extra,
})

describe('the sales tax report screen', () => {
  it('opens on this month to today, and shows the 0% column only when a line is zero-rate', async () => {
    const calls = answerFrom(invoke, {
      get_company_settings: () => ({ company_name: 'Harbor Books' }),
      get_sales_tax_report: ({ periodStart, periodEnd }) => ({
        period_start: periodStart, period_end: periodEnd, total_gross_sales: 1500, total_taxable_sales: 1000,
        total_exempt_sales: 500, total_tax_collected: 57.5, total_zero_rate_sales: 300,
        jurisdictions: [reportLine(), reportLine({ jurisdiction_id: 2, jurisdiction_name: 'Watch', zero_rate: true,
          total_taxable_sales: 0, total_untaxed_sales: 300, total_tax_collected: 0, gross_sales: 300, exempt_sales: 300 })],
      }),
    })
    const { wrapper } = await mountView('/reports/sales-tax', [{ path: '/reports/sales-tax', component: SalesTaxReportView }])
    await flushPromises()
    expect(callsOf(calls, 'get_sales_tax_report')).toEqual([{ periodStart: '2024-01-01', periodEnd: '2024-01-20' }])
    expect(wrapper.text()).toContain('January 1, 2024 - January 20, 2024')
    expect(wrapper.text()).toContain('includes $300.00 at 0% rates')
    expect(wrapper.findAll('[data-testid="str-table"] thead th')).toHaveLength(10)
    expect(wrapper.get('[data-testid="str-total-tax"]').text()).toBe('$57.50')
  })

  it('without a zero-rate line spans nine columns for an empty period', async () => {
    answerFrom(invoke, {
      get_company_settings: () => ({ company_name: 'Harbor Books' }),
      get_sales_tax_report: ({ periodStart, periodEnd }) => ({
        period_start: periodStart, period_end: periodEnd, total_gross_sales: 0, total_taxable_sales: 0,
        total_exempt_sales: 0, total_tax_collected: 0, total_zero_rate_sales: 0, jurisdictions: [],
      }),
    })
    const { wrapper } = await mountView('/reports/sales-tax', [{ path: '/reports/sales-tax', component: SalesTaxReportView }])
    await flushPromises()
    const empty = wrapper.get('[data-testid="str-empty"]')
    expect(empty.text()).toBe('No tax collected for this period')
    expect(empty.attributes('colspan')).toBe('9')
    expect(wrapper.text()).not.toContain('at 0% rates')
    expect(wrapper.find('[data-testid="str-unassigned"]').exists()).toBe(false)
  })

  it('shows tax under rates with no jurisdiction on a line of its own, counted in the tax collected', async () => {
    answerFrom(invoke, {
      get_company_settings: () => ({ company_name: 'Harbor Books' }),
      get_sales_tax_report: ({ periodStart, periodEnd }) => ({
        period_start: periodStart, period_end: periodEnd, total_gross_sales: 1200, total_taxable_sales: 1000,
        total_exempt_sales: 200, total_tax_collected: 57.5, total_zero_rate_sales: 0,
        tax_without_jurisdiction: 8.25, jurisdictions: [reportLine()],
      }),
    })
    const { wrapper } = await mountView('/reports/sales-tax', [{ path: '/reports/sales-tax', component: SalesTaxReportView }])
    await flushPromises()
    const line = wrapper.get('[data-testid="str-unassigned"]')
    expect(line.text()).toContain('Tax under rates with no jurisdiction')
    expect(line.text()).toContain('$8.25')
    expect(wrapper.get('[data-testid="str-total-tax"]').text()).toBe('$65.75')
    expect(wrapper.get('[data-testid="str-tax"]').text()).toBe('$65.75')
  })
})

const filingRow = (id: number, status: string, tax_due = 57.5) => ({
  id, jurisdiction_id: 1, jurisdiction_name: 'Ohio', period_start: '2023-12-01', period_end: '2023-12-31',
  gross_sales: 1200, taxable_sales: 1000, tax_collected: 57.5, tax_due, status, filed_at: null, paid_at: null,
})

describe('the sales tax filings screen', () => {
  const base = () => ({
    get_tax_jurisdictions: () => [jurisdictionRow(1, 'Ohio')],
    get_upcoming_sales_tax_filings: () => [
      { jurisdiction_id: 1, jurisdiction_name: 'Ohio', filing_frequency: 'monthly', next_filing_date: '2024-01-27', days_until_due: 7, estimated_tax_due: 10 },
      { jurisdiction_id: 2, jurisdiction_name: 'Erie', filing_frequency: 'quarterly', next_filing_date: '2024-01-28', days_until_due: 8, estimated_tax_due: 0 },
    ],
  })

  it('loads jurisdictions, filings and deadlines in turn, and shows the day count only a week or less ahead', async () => {
    const calls = answerFrom(invoke, { ...base(), get_sales_tax_filings: () => [filingRow(1, 'draft'), filingRow(2, 'filed'), filingRow(3, 'paid')] })
    const { wrapper } = await mountView('/reports/sales-tax-filings', [{ path: '/reports/sales-tax-filings', component: SalesTaxFilingsView }])
    await flushPromises()
    expect(calls.map((c) => c.name)).toEqual(['get_tax_jurisdictions', 'get_sales_tax_filings', 'get_upcoming_sales_tax_filings'])
    expect(callsOf(calls, 'get_upcoming_sales_tax_filings')).toEqual([{ daysAhead: 30 }])
    expect(wrapper.findAll('[data-testid="stf-near"]').map((n) => n.text())).toEqual(['(7 days)'])
    expect(wrapper.findAll('[data-testid="stf-status"]').map((b) => b.text())).toEqual(['DRAFT', 'FILED', 'PAID'])
    const actions = wrapper.findAll('[data-testid="stf-row"]').map((r) => r.findAll('button').map((b) => b.text()))
    expect(actions).toEqual([['Mark Filed', 'Delete'], ['Mark Paid'], []])
  })

  it('creates a filing from the figures with its adjustment, then reloads with its own filter', async () => {
    const calls = answerFrom(invoke, {
      ...base(),
      get_sales_tax_filings: () => [],
      generate_sales_tax_filing_report: ({ jurisdictionId, periodStart, periodEnd }) => ({
        id: null, jurisdiction_id: jurisdictionId, period_start: periodStart, period_end: periodEnd, gross_sales: 2000,
        taxable_sales: 1500, exempt_sales: 500, tax_collected: 120, tax_due: 120, adjustments: 0, status: 'draft',
        filed_at: null, paid_at: null, confirmation_number: null, notes: null, created_at: null, jurisdiction_name: 'Ohio',
      }),
      create_sales_tax_filing: () => 11,
    })
    const { wrapper } = await mountView('/reports/sales-tax-filings', [{ path: '/reports/sales-tax-filings', component: SalesTaxFilingsView }])
    await flushPromises()
    await wrapper.get('#stf-status').setValue('draft')
    await flushPromises()
    await wrapper.get('[data-testid="filing-create"]').trigger('click')
    expect(wrapper.get('[data-testid="filing-create-save"]').attributes('disabled')).toBeDefined()
    await wrapper.get('#stf-new-jurisdiction').setValue('1')
    await wrapper.findAll('button').find((b) => b.text() === 'Last Quarter')!.trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'generate_sales_tax_filing_report').at(-1)).toEqual({
      jurisdictionId: 1, periodStart: '2023-10-01', periodEnd: '2023-12-31',
    })
    expect(wrapper.get('[data-testid="preview-tax"]').text()).toBe('$120.00')
    await wrapper.get('#stf-adjustments').setValue('-5')
    await wrapper.get('[data-testid="filing-create-dialog"] form, form').trigger('submit')
    await flushPromises()
    const saved = callsOf(calls, 'create_sales_tax_filing')[0].filing as Record<string, unknown>
    expect(saved).toMatchObject({ jurisdiction_id: 1, tax_collected: 120, adjustments: -5, tax_due: 115, status: 'draft' })
    expect(saved).not.toHaveProperty('notes')
    expect(callsOf(calls, 'get_sales_tax_filings').map((a) => a.filter)).toEqual([{}, { status: 'draft' }, {}, { status: 'draft' }])
  })

  it('pays from the first checking account, not before an amount is entered, and keeps a refusal in the dialog', async () => {
    const calls = answerFrom(invoke, {
      ...base(),
      get_sales_tax_filings: () => [filingRow(2, 'filed', 0)],
      get_bank_accounts: () => [
        { id: 4, name: 'Savings', account_type: 'savings', is_active: true },
        { id: 5, name: 'Operating', account_type: 'checking', is_active: true },
      ],
      mark_sales_tax_filing_paid: () => {
        throw 'Business rule violation: This filing is already marked paid.'
      },
    })
    const { wrapper } = await mountView('/reports/sales-tax-filings', [{ path: '/reports/sales-tax-filings', component: SalesTaxFilingsView }])
    await flushPromises()
    await wrapper.findAll('button').find((b) => b.text() === 'Mark Paid')!.trigger('click')
    await flushPromises()
    expect((wrapper.get('[data-testid="pay-from"]').element as HTMLSelectElement).value).toBe('5')
    expect(wrapper.get('[data-testid="pay-save"]').attributes('disabled')).toBeDefined()
    const amount = wrapper.get('[data-testid="pay-amount"]')
    await amount.setValue('57.50')
    await amount.trigger('blur')
    await wrapper.get('[data-testid="filing-pay-dialog"] form, form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'mark_sales_tax_filing_paid')).toEqual([
      { id: 2, bankAccountId: 5, paymentDate: '2024-01-20', amount: 57.5 },
    ])
    expect(wrapper.get('[data-testid="pay-error"]').text()).toBe('Business rule violation: This filing is already marked paid.')
  })
})

describe('tax charged under rates with no jurisdiction', () => {
  const sales = { rate_id: 4, name: 'Sales Tax', rate: 6.5, tax_charged: 46.16 }
  const city = { rate_id: 9, name: 'City levy', rate: 2, tax_charged: 1 }
  it.each([
    ['none: nothing is said', [], ''],
    [
      'one rate',
      [sales],
      'Tax was charged under a rate with no jurisdiction: Sales Tax (6.500%, $46.16 charged). This rate is on no return, so its sales show here as exempt. Attach it to a jurisdiction to report it.',
    ],
    [
      'two rates',
      [city, sales],
      'Tax was charged under rates with no jurisdiction: City levy (2.000%, $1.00 charged) and Sales Tax (6.500%, $46.16 charged). These rates are on no return, so their sales show here as exempt. Attach each to a jurisdiction to report them.',
    ],
  ])('%s', (_, rates, sentence) => {
    expect(unassignedRatesSentence(rates)).toBe(sentence)
  })

  it('the report names them and opens a rate to attach it, then runs again', async () => {
    let attached = false
    const calls = answerFrom(invoke, {
      get_company_settings: () => ({ company_name: 'Harbor Books' }),
      get_sales_tax_report: ({ periodStart, periodEnd }) => ({
        period_start: periodStart, period_end: periodEnd, total_gross_sales: 689.01, total_taxable_sales: 0,
        total_exempt_sales: 689.01, total_tax_collected: 0, total_zero_rate_sales: 0, jurisdictions: [],
        tax_without_jurisdiction: attached ? 0 : 46.16, rates_without_jurisdiction: attached ? [] : [sales],
      }),
      get_tax_rates: () => [{ id: 4, name: 'Sales Tax', rate: 6.5, description: '', is_default: true, is_active: true }],
      get_tax_jurisdictions: () => [{ id: 2, name: 'Ohio', jurisdiction_type: 'state', is_active: true }],
      update_tax_rate: () => {
        attached = true
        return null
      },
    })
    const { wrapper } = await mountView('/reports/sales-tax', [{ path: '/reports/sales-tax', component: SalesTaxReportView }])
    await flushPromises()
    expect(wrapper.get('[data-testid="str-lone-rates"]').text()).toContain('Sales Tax (6.500%, $46.16 charged)')
    await wrapper.get('[data-testid="str-attach-rate"]').trigger('click')
    await flushPromises()
    const dialog = () => document.querySelector('[data-testid="tax-rate-dialog"]')
    expect(dialog()).not.toBeNull()
    const select = document.querySelector('#tax-rate-jurisdiction') as HTMLSelectElement
    select.value = '2'
    select.dispatchEvent(new Event('change'))
    ;(dialog()!.querySelector('form') ?? (dialog() as HTMLFormElement)).dispatchEvent(new Event('submit', { cancelable: true }))
    await flushPromises()
    expect(callsOf(calls, 'update_tax_rate')).toMatchObject([{ rate: { id: 4, jurisdiction_id: 2 } }])
    expect(callsOf(calls, 'get_sales_tax_report')).toHaveLength(2)
    expect(wrapper.find('[data-testid="str-lone-rates"]').exists()).toBe(false)
    wrapper.unmount()
  })
})
