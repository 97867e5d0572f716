import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { standInFormOnce } from '@/testing/standInForms.mjs'
import { bytesToBase64 } from '@/lib/base64'
import { FORM_941_MAP, type Form941Data } from '@/lib/officialForms/federalForms'
import TaxFormsView from './TaxFormsView.vue'
import type { TaxPeriodSummary } from './taxFormsModel'
import { fill, one } from '@/testing/byTestid'

// In the third quarter: the quarter chosen on opening is Q3.
setUpViewTests({ now: new Date(2026, 7, 14, 9, 0) })

const has = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`).exists()

function period(label: string, fields: Partial<TaxPeriodSummary> = {}): TaxPeriodSummary {
  return {
    period: label, total_gross_wages: 0, social_security: 0, medicare: 0, futa: 0, employee_federal_tax: 0,
    employee_social_security: 0, employee_medicare: 0, total_federal_liability: 0, pay_run_count: 0, ...fields,
  }
}

const q3 = period('Q3 2026', {
  total_gross_wages: 30000, social_security: 1860, medicare: 435, futa: 42, employee_federal_tax: 3000,
  employee_social_security: 1860, employee_medicare: 435, total_federal_liability: 7632, pay_run_count: 3,
})
const ytd = period('2026', { total_gross_wages: 30000, futa: 126, employee_federal_tax: 3000, pay_run_count: 3 })

function figures(fields: Partial<Form941Data> = {}): Form941Data {
  return {
    year: 2026, quarter: 3, company_name: 'Acme', ein: '12-3456789', employee_count: 2, wages: 30000,
    federal_income_tax: 3000, ss_wages: 30000, ss_tax: 3720, ss_tips_wages: 0, ss_tips_tax: 0, medicare_wages: 30000,
    medicare_tax: 870, addl_medicare_wages: 0, addl_medicare_tax: 0, total_ss_medicare: 4590, total_taxes_before: 7590,
    fractions_adjustment: 0.004, sick_pay_adjustment: 0, tips_gtl_adjustment: 0, adjustment_note: null,
    total_taxes_after: 7590, total_deposits: 0, balance_due: 7590, overpayment: 0, depositor_status: 'monthly',
    monthly_liabilities: [2530, 2530, 2530], prior_payroll_note: null, schedule_b: null, ...fields,
  }
}

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_tax_liability_summary: () => ({ quarters: [period('Q1 2026'), period('Q2 2026'), q3, period('Q4 2026')], ytd_totals: ytd }),
    get_form_941: ({ quarter }) => figures({ quarter: Number(quarter) }),
    get_form_94x: () => figures({ quarter: 0 }),
    get_form_940: () => ({ excess_payments: 16000 }),
    set_941_adjustments: () => null,
    save_file_parented: ({ defaultFilename }) => `/home/me/${String(defaultFilename)}`,
    save_form_941_pdf: () => null,
    save_form_940_pdf: () => null,
    save_form_94x_pdf: () => null,
    get_company_settings: () => ({ company_name: 'Acme', tax_id: '12-3456789' }),
    read_form_template: async () => bytesToBase64(await standInFormOnce(FORM_941_MAP)),
    write_file_bytes: () => null,
    print_view: () => null,
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  return (await mountView('/payroll/tax-forms', [{ path: '/payroll/tax-forms', component: TaxFormsView }])).wrapper
}

describe('the tax forms screen', () => {
  it('loads the year and the current quarter, and shows the 941 lines by their rules', async () => {
    const calls = core()
    const w = await open()
    expect(callsOf(calls, 'get_tax_liability_summary')).toEqual([{ year: 2026 }])
    expect(callsOf(calls, 'get_form_941')).toEqual([{ year: 2026, quarter: 3 }])
    expect(callsOf(calls, 'get_form_94x')).toEqual([{ year: 2026 }])
    expect(one(w, 'tf-year').findAll('option').map((o) => o.text())).toEqual(['2026', '2025', '2024', '2023', '2022'])
    expect(one(w, 'tf-941-line1').text()).toContain('2 (3 pay runs processed)')
    expect(one(w, 'tf-941-line2').text()).toContain('$30,000.00')
    // 0.004 is no line 7; no tips or Additional Medicare tax, no 5b or 5d.
    expect([has(w, 'tf-941-line5b'), has(w, 'tf-941-line5d'), has(w, 'tf-941-line7')]).toEqual([false, false, false])
    expect(one(w, 'tf-941-line5a').text()).toContain('5a. Taxable social security wages ($30,000.00 × 0.124)$3,720.00')
    expect(one(w, 'tf-941-line16').text()).toContain('Total liability for quarter$7,590.00')
    expect(one(w, 'tf-941-summary').text()).toContain('Total Tax Liability$7,590.00')
  })

  it.each([
    [{ fractions_adjustment: -0.005, ss_tips_tax: 12.4, ss_tips_wages: 100, addl_medicare_tax: 0.01 }, [true, true, true]],
    [{ fractions_adjustment: -0.004, ss_tips_tax: 0, addl_medicare_tax: -1 }, [false, false, false]],
  ])('%#: lines 5b, 5d and 7 by their values', async (fields, shown) => {
    core({ get_form_941: () => figures(fields) })
    const w = await open()
    expect([has(w, 'tf-941-line5b'), has(w, 'tf-941-line5d'), has(w, 'tf-941-line7')]).toEqual(shown)
  })

  it('saves lines 8 and 9, empty inputs as 0, 0 and null, and shows them again from the reloaded figures', async () => {
    let stored = { sick_pay_adjustment: -120.46, tips_gtl_adjustment: -3.5, adjustment_note: 'Insurer letter' as string | null }
    const calls = core({
      get_form_941: () => figures(stored),
      set_941_adjustments: ({ sickPay, tipsGtl, note }) => {
        stored = { sick_pay_adjustment: Number(sickPay), tips_gtl_adjustment: Number(tipsGtl), adjustment_note: note as string | null }
        return null
      },
    })
    const w = await open()
    expect((one(w, 'tf-sick-pay').element as HTMLInputElement).value).toBe('-120.46')
    expect((one(w, 'tf-adjustment-note').element as HTMLInputElement).value).toBe('Insurer letter')

    await fill(w, { 'tf-sick-pay': '', 'tf-tips-gtl': '', 'tf-adjustment-note': '' })
    await one(w, 'tf-save-adjustments').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'set_941_adjustments')).toEqual([{ year: 2026, quarter: 3, sickPay: 0, tipsGtl: 0, note: null }])
    expect(callsOf(calls, 'get_form_941')).toHaveLength(2)
    expect((one(w, 'tf-sick-pay').element as HTMLInputElement).value).toBe('0')

    await one(w, 'tf-sick-pay').setValue('-7.25')
    await one(w, 'tf-adjustment-note').setValue('Statement')
    await one(w, 'tf-save-adjustments').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'set_941_adjustments')[1]).toEqual({ year: 2026, quarter: 3, sickPay: -7.25, tipsGtl: 0, note: 'Statement' })
  })

  it('words a failed save of lines 8 and 9', async () => {
    core({ set_941_adjustments: () => { throw 'Database error: disk I/O error' } })
    const w = await open()
    await one(w, 'tf-save-adjustments').trigger('click')
    await flushPromises()
    expect(one(w, 'tf-error').text()).toBe('Could not save lines 8 and 9: Database error: disk I/O error')
  })

  it('changing the quarter asks for the 941 and 94x figures again; changing the year reloads everything', async () => {
    const calls = core()
    const w = await open()
    await one(w, 'tf-quarter').setValue('1')
    await flushPromises()
    expect(callsOf(calls, 'get_form_941').at(-1)).toEqual({ year: 2026, quarter: 1 })
    expect(callsOf(calls, 'get_form_94x')).toHaveLength(2)
    await one(w, 'tf-year').setValue('2024')
    await flushPromises()
    expect(callsOf(calls, 'get_tax_liability_summary').at(-1)).toEqual({ year: 2024 })
    expect(callsOf(calls, 'get_form_940').at(-1)).toEqual({ year: 2024 })
  })

  it('shows the depositor status texts and the Schedule B days', async () => {
    const months = [Array(31).fill(0), Array(31).fill(0), Array(31).fill(0)]
    months[0][14] = 2530
    core({
      get_form_941: () =>
        figures({
          depositor_status: 'semiweekly',
          prior_payroll_note: 'Split quarter.',
          schedule_b: { year: 2026, quarter: 3, months, month_totals: [2530, 0, 0], total: 2530 },
        }),
    })
    const w = await open()
    const text = one(w, 'tf-941-line16').text()
    expect(text).toContain('Semiweekly schedule depositor — Schedule B (Form 941), your liability on each pay date.')
    expect(w.findAll('[data-testid="tf-941-day"]').map((d) => d.text())).toEqual(['Day 15: $2,530.00'])
    expect(text).toContain('Total liability for quarter$2,530.00')
    expect(one(w, 'tf-941-prior-note').text()).toBe('Split quarter.')
  })

  it('leaves the figures out without a message when the summary or the figures fail', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    core({
      get_tax_liability_summary: () => { throw 'Database error: locked' },
      get_form_941: () => { throw 'Database error: locked' },
    })
    const w = await open()
    expect(error).toHaveBeenCalledWith('Failed to load tax data:', 'Database error: locked')
    expect(has(w, 'tf-941-line1')).toBe(false)
    expect(has(w, 'tf-error')).toBe(false)
    error.mockRestore()
  })

  it('a year whose figures cannot be read says so, with none of the year read before', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    let fail = false
    core({ get_tax_liability_summary: () => (fail ? Promise.reject('Database error: locked') : { quarters: [period('Q1'), period('Q2'), q3, period('Q4')], ytd_totals: ytd }) })
    const w = await open()
    expect(has(w, 'tf-941-line1')).toBe(true)
    expect(has(w, 'tf-read-error')).toBe(false)
    fail = true
    await one(w, 'tf-year').setValue('2024')
    await flushPromises()
    expect(one(w, 'tf-read-error').text()).toBe('The payroll figures for 2024 could not be read: Database error: locked')
    expect(has(w, 'tf-941-line1')).toBe(false)
    logged.mockRestore()
  })

  it('the 940 tab takes line 5 from the 940 figures and the rest from the year summary', async () => {
    core()
    const w = await open()
    await one(w, 'tf-tab-940').trigger('click')
    expect(one(w, 'tf-940-line3').text()).toContain('$30,000.00')
    expect(one(w, 'tf-940-line5').text()).toContain('$16,000.00')
    // 126 ÷ 0.006 = 21,000, below the wages.
    expect(one(w, 'tf-940-line7').text()).toContain('$21,000.00')
    expect(one(w, 'tf-940-quarters').text()).toContain('Q3 2026$42.00')
  })

  it('the 943 and 944 tabs share one view and save their drafts under their own names', async () => {
    const calls = core()
    const w = await open()
    await one(w, 'tf-tab-943').trigger('click')
    expect(one(w, 'tf-94x').text()).toContain("Form 943 - Employer's Annual Federal Tax Return for Agricultural Employees")
    expect(has(w, 'tf-943-note')).toBe(true)
    await one(w, 'tf-94x-draft').trigger('click')
    await flushPromises()
    await one(w, 'tf-tab-944').trigger('click')
    expect(has(w, 'tf-943-note')).toBe(false)
    await one(w, 'tf-94x-draft').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_form_94x_pdf')).toEqual([
      { year: 2026, formName: '943', filePath: '/home/me/Form943_2026.pdf' },
      { year: 2026, formName: '944', filePath: '/home/me/Form944_2026.pdf' },
    ])
  })

  it('the draft 941 goes to the chosen path; a cancelled dialog does nothing; a failure is worded', async () => {
    let path: string | null = '/home/me/q3.pdf'
    const calls = core({
      save_file_parented: () => path,
      save_form_941_pdf: ({ filePath }) => {
        if (filePath === '/bad.pdf') throw 'Failed to save PDF: Permission denied'
        return null
      },
    })
    const w = await open()
    await one(w, 'tf-941-draft').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_file_parented')[0]).toEqual({
      defaultFilename: 'Form941_2026_Q3.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }],
    })
    expect(callsOf(calls, 'save_form_941_pdf')).toEqual([{ year: 2026, quarter: 3, filePath: '/home/me/q3.pdf' }])
    path = null
    await one(w, 'tf-941-draft').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_form_941_pdf')).toHaveLength(1)
    expect(has(w, 'tf-error')).toBe(false)
    path = '/bad.pdf'
    await one(w, 'tf-941-draft').trigger('click')
    await flushPromises()
    expect(one(w, 'tf-error').text()).toBe('Failed to generate Form 941 PDF: Failed to save PDF: Permission denied')
  })

  it('names the fields the official template lacks after saving, and words a failed filling', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const missing = 'topmostSubform[0].Page1[0].f1_12[0]'
    let template = () => standInFormOnce(FORM_941_MAP, { omit: [missing] })
    const calls = core({ read_form_template: async () => bytesToBase64(await template()) })
    const w = await open()
    await one(w, 'tf-941-official').trigger('click')
    await vi.waitFor(() => expect(callsOf(calls, 'write_file_bytes')).toHaveLength(1), { timeout: 15_000 })
    await flushPromises()
    expect(one(w, 'missing-form-fields').text()).toContain(missing)

    template = async () => new TextEncoder().encode('not a pdf')
    await one(w, 'tf-941-official').trigger('click')
    await vi.waitFor(() => expect(has(w, 'tf-error')).toBe(true), { timeout: 15_000 })
    expect(one(w, 'tf-error').text()).toMatch(/^Failed to fill the official Form 941 PDF: /)
    expect(callsOf(calls, 'write_file_bytes')).toHaveLength(1)
    expect(has(w, 'missing-form-fields')).toBe(false)
  })
})
