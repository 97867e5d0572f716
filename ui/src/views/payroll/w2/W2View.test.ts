import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests } from '@/testing/mountView'
import { standInFormOnce } from '@/testing/standInForms.mjs'
import { bytesToBase64 } from '@/lib/base64'
import { W2_MAP, W3_MAP } from '@/lib/officialForms/w2Maps'
import { W2_SAVED_MESSAGE, W3_SAVED_MESSAGE } from '@/lib/officialForms/w2Forms'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import W2View from './W2View.vue'
import { w2Employee, w2Report } from './w2Fixtures'
import { maskSsn, yearChoices, type Efw2Result, type Filing, type W2Report } from './w2Model'
import { fill, one } from '@/testing/byTestid'

// March 2026: the list starts at 2025, and the e-file reminder is out of season.
setUpViewTests({ now: new Date(2026, 2, 13, 10, 0) })

const all = (w: VueWrapper, id: string) => w.findAll(`[data-testid="${id}"]`)
const ACTIONS = ['w2-print-all', 'w2-copies', 'w2-official', 'w3-official', 'w2-efile']

interface Company {
  reports: Record<number, W2Report>
  filings: Filing[]
}

function core(company: Company, overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_w2_report: ({ taxYear }) => company.reports[taxYear as number] ?? w2Report([], { tax_year: taxYear as number }),
    get_filings: () => company.filings.map((f) => ({ ...f })),
    get_efile_mandate_status: ({ taxYear }) => ({ tax_year: taxYear, w2_count: 1, form1099_count: 0, total: 1, mandated: false, mandate_threshold: 10 }),
    save_file_parented: ({ defaultFilename }) => `/home/me/${defaultFilename as string}`,
    mark_filing_submitted: ({ filingId }) => {
      const f = company.filings.find((x) => x.id === filingId)!
      f.status = 'marked_submitted'
      f.marked_submitted_at = '2026-03-13 10:05:00'
      return null
    },
    ...overrides,
  })
}

const filing = (id: number, fields: Partial<Filing> = {}): Filing => ({
  id, form_type: 'efw2', tax_year: 2025, channel: 'electronic', status: 'generated', file_name: `/home/me/EFW2_2025_${id}.txt`,
  record_count: 2, total_wages: 98765.4, generated_at: '2026-02-01 08:00:00', marked_submitted_at: null, ...fields,
})

async function open(): Promise<VueWrapper> {
  return (await mountView('/payroll/w2', [{ path: '/payroll/w2', component: W2View }])).wrapper
}

describe('the SSN on the W-2 screen', () => {
  it.each([
    [null, 'XXX-XX-XXXX'],
    ['', 'XXX-XX-XXXX'],
    ['1234', 'XXX-XX-1234'],
    ['123456789', 'XXX-XX-6789'],
    ['123-45-6789', 'XXX-XX-6789'],
    ['12', '12'],
  ])('%j shows as %s', (ssn, shown) => {
    expect(maskSsn(ssn)).toBe(shown)
  })

  it('offers this year and the four before, starting at last year', () => {
    expect(yearChoices(new Date(2026, 0, 2))).toEqual({ years: [2026, 2025, 2024, 2023, 2022], initial: 2025 })
  })
})

describe('the W-2 screen', () => {
  it('lists the year\'s employees with totals, and disables every action for a year without any', async () => {
    const report = w2Report([
      w2Employee(),
      w2Employee({ employee_id: 2, employee_first_name: 'Grace', employee_last_name: 'Hopper', employee_ssn: null, box1_wages: 1234.5, box2_federal_tax: 0, box4_ss_tax: 76.54, box6_medicare_tax: 17.9, box17_state_tax: 0 }),
    ])
    const calls = core({ reports: { 2025: report }, filings: [] })
    const w = await open()
    expect(callsOf(calls, 'get_w2_report')).toEqual([{ taxYear: 2025 }])
    expect(one(w, 'w2-year').findAll('option').map((o) => o.text())).toEqual(['2026', '2025', '2024', '2023', '2022'])
    expect(['w2-fig-employees', 'w2-fig-wages', 'w2-fig-federal', 'w2-fig-fica', 'w2-fig-state'].map((id) => one(w, id).text())).toEqual([
      '2', '$53,234.50', '$4,800.00', '$4,072.44', '$1,500.00',
    ])
    expect(all(w, 'w2-name').map((n) => n.text())).toEqual(['Lovelace, Ada', 'Hopper, Grace'])
    expect(all(w, 'w2-ssn').map((n) => n.text())).toEqual(['SSN: XXX-XX-6789', 'SSN: XXX-XX-XXXX'])
    expect(all(w, 'w2-missing-ssn')).toHaveLength(1)
    expect(all(w, 'w2-row')[1].text()).toContain('Box 1 - Wages:$1,234.50')
    for (const id of ACTIONS) expect(one(w, id).attributes('disabled'), id).toBeUndefined()

    await one(w, 'w2-year').setValue('2024')
    await flushPromises()
    expect(callsOf(calls, 'get_w2_report')).toEqual([{ taxYear: 2025 }, { taxYear: 2024 }])
    expect(one(w, 'w2-empty').text()).toBe('No employees with wages for 2024')
    expect(one(w, 'w2-fig-employees').text()).toBe('0')
    for (const id of ACTIONS) expect(one(w, id).attributes('disabled'), id).toBeDefined()
  })

  it('says why a year fails to load, and shows no other year\'s forms in its place', async () => {
    core({ reports: { 2025: w2Report([w2Employee()]) }, filings: [] }, {
      get_w2_report: ({ taxYear }) => {
        if (taxYear === 2023) throw 'Database error: disk I/O error'
        return w2Report([w2Employee()])
      },
    })
    const w = await open()
    await one(w, 'w2-year').setValue('2023')
    await flushPromises()
    expect(one(w, 'w2-error').text()).toBe('Database error: disk I/O error')
    expect(all(w, 'w2-name')).toHaveLength(0)
    expect(one(w, 'w2-fig-employees').text()).toBe('0')
    for (const id of ACTIONS) expect(one(w, id).attributes('disabled'), id).toBeDefined()
  })

  it('shows one W-2 with the report\'s own employer fields and placeholders where it has none', async () => {
    const employee = w2Employee({
      employee_ssn: '1234',
      box12: [{ code: 'D', amount: 2500 }, { code: 'DD', amount: 6000 }],
      box13_retirement_plan: true,
      box14: [{ label: 'SDI', amount: 120.5 }],
      box15_employer_state_id: '51-1234567',
      box18_local_wages: 52000,
      box19_local_tax: 1040,
      box20_locality: 'COLUMBUS',
    })
    core({ reports: { 2025: w2Report([employee, w2Employee({ employee_id: 2, state_code: null })]) }, filings: [] })
    const w = await open()
    await all(w, 'w2-view-one')[0].trigger('click')
    const dialog = one(w, 'w2-dialog')
    expect(dialog.text()).toContain('Form W-2 Wage and Tax Statement 2025')
    expect(one(w, 'w2-box-a').text()).toBe('XXX-XX-1234')
    expect(one(w, 'w2-box-b').text()).toBe('Not set')
    expect(one(w, 'w2-box-c').text()).toBe('Company NameAddress not set')
    expect(one(w, 'w2-box-e').text()).toBe('Ada Lovelace12 Analytical WayColumbus, OH 43004')
    expect(one(w, 'w2-box-12').findAll('div').map((d) => d.text())).toEqual(['D $2,500.00', 'DD $6,000.00'])
    expect(one(w, 'w2-box-13').text()).toBe('☒')
    expect(one(w, 'w2-box-14').text()).toBe('SDI $120.50')
    expect(one(w, 'w2-box-15').text()).toBe('OH | 51-1234567')
    expect(one(w, 'w2-box-19').text()).toBe('$1,040.00')
    expect(dialog.text()).toContain('20. Locality nameCOLUMBUS')
    await one(w, 'w2-dialog-close').trigger('click')

    await all(w, 'w2-view-one')[1].trigger('click')
    expect(one(w, 'w2-box-12').text()).toBe('—')
    expect(one(w, 'w2-box-13').text()).toBe('☐')
    expect(one(w, 'w2-box-15').text()).toBe('N/A')
    expect(w.find('[data-testid="w2-box-19"]').exists()).toBe(false)
  })

  it('saves the employee copies where the user chooses, and says when that fails', async () => {
    const calls = core({ reports: { 2025: w2Report([w2Employee()]) }, filings: [] }, {
      save_w2_pdf: () => { throw 'Failed to write file: Permission denied' },
    })
    const w = await open()
    await one(w, 'w2-copies').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_file_parented')).toEqual([{ defaultFilename: 'W2_EmployeeCopies_2025.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] }])
    expect(callsOf(calls, 'save_w2_pdf')).toEqual([{ year: 2025, filePath: '/home/me/W2_EmployeeCopies_2025.pdf' }])
    expect(dialogQueue.map((d) => d.message)).toEqual(['Failed to generate W-2 copies: Failed to write file: Permission denied'])
  })
})

describe('the official forms from the W-2 screen', () => {
  // Filling runs in the page and takes a while on a busy machine: each test fills one form, and
  // waits for the outcome the screen shows rather than for a set time.
  const slow = { timeout: 15_000 }

  it('names the fields the template lacked after saving', async () => {
    const lacking = 'topmostSubform[0].Page1[0].f1_23[0]'
    const fw3 = bytesToBase64(await standInFormOnce(W3_MAP, { omit: [lacking] }))
    core({ reports: { 2025: w2Report([w2Employee()]) }, filings: [] }, {
      get_company_settings: () => ({ company_name: 'Acme Tools LLC', tax_id: '12-3456789' }),
      read_form_template: ({ name }) => {
        if (name !== 'fw3') throw `unexpected template ${name as string}`
        return fw3
      },
      write_file_bytes: () => null,
    })
    const w = await open()
    await one(w, 'w3-official').trigger('click')
    await vi.waitFor(() => expect(w.find('[data-testid="missing-form-fields"]').exists()).toBe(true), slow)
    expect(one(w, 'missing-form-fields').findAll('li').map((li) => li.text())).toEqual([lacking])
    expect(dialogQueue.map((d) => d.message)).toEqual([W3_SAVED_MESSAGE])
  })

  it('words a failed filling, and saves once the template is there', async () => {
    let fw2: () => string = () => { throw "Form template 'fw2' not found. It should be bundled under src-desktop/forms/fw2.pdf." }
    core({ reports: { 2025: w2Report([w2Employee()]) }, filings: [] }, {
      get_company_settings: () => ({ company_name: 'Acme Tools LLC', tax_id: '12-3456789' }),
      read_form_template: () => fw2(),
      write_file_bytes: () => null,
    })
    const w = await open()
    await one(w, 'w2-official').trigger('click')
    await vi.waitFor(() => expect(dialogQueue.map((d) => d.message)).toContain(
      "Failed to fill the official W-2 PDF: Form template 'fw2' not found. It should be bundled under src-desktop/forms/fw2.pdf.",
    ), slow)
    expect(w.find('[data-testid="missing-form-fields"]').exists()).toBe(false)

    const whole = bytesToBase64(await standInFormOnce(W2_MAP))
    fw2 = () => whole
    while (dialogQueue.length) settleCurrentDialog(true)
    await one(w, 'w2-official').trigger('click')
    await vi.waitFor(() => expect(dialogQueue.map((d) => d.message)).toEqual([W2_SAVED_MESSAGE]), slow)
    expect(w.find('[data-testid="missing-form-fields"]').exists()).toBe(false)
  })
})

describe('the EFW2 dialog and the filing history', () => {
  const result = (warnings: string[]): Efw2Result => ({ employee_count: 2, record_count: 2, total_wages: 98765.4, file_sha256: 'ab'.repeat(32), warnings, filing_id: 7 })

  function efw2Core(company: Company, warnings: string[]): Call[] {
    return core(company, {
      save_efw2_file: ({ filePath }) => {
        company.filings.unshift(filing(7, { file_name: filePath as string, generated_at: '2026-03-13 10:01:00' }))
        return result(warnings)
      },
    })
  }

  async function fillAndGenerate(w: VueWrapper): Promise<void> {
    await one(w, 'w2-efile').trigger('click')
    expect(one(w, 'efw2-dialog').text()).toContain('Generate EFW2 e-file (2025)')
    expect(one(w, 'efw2-code').findAll('option').map((o) => [o.attributes('value'), o.text()])).toEqual([
      ['R', 'Form 941 (quarterly)'], ['A', 'Form 943 (agricultural)'], ['F', 'Form 944 (annual)'], ['H', 'Schedule H (household)'],
    ])
    expect((one(w, 'efw2-code').element as HTMLSelectElement).value).toBe('R')
    await one(w, 'efw2-user').setValue('abcd12345')
    expect((one(w, 'efw2-user').element as HTMLInputElement).value).toBe('ABCD1234')
    await fill(w, { 'efw2-code': 'F', 'efw2-name': 'Ada Lovelace', 'efw2-phone': '(614) 555-0100', 'efw2-email': 'ada@example.com' })
    await one(w, 'efw2-generate').trigger('click')
    await flushPromises()
  }

  it('makes a file without warnings: says so, closes, and lists the new filing', async () => {
    const company: Company = { reports: { 2025: w2Report([w2Employee(), w2Employee({ employee_id: 2 })]) }, filings: [] }
    const calls = efw2Core(company, [])
    const w = await open()
    expect(one(w, 'w2-filings-empty').text()).toBe('No files made yet.')
    await fillAndGenerate(w)
    expect(callsOf(calls, 'save_file_parented')).toEqual([{ defaultFilename: 'EFW2_2025.txt', filters: [{ name: 'EFW2 wage file', extensions: ['txt'] }] }])
    expect(callsOf(calls, 'save_efw2_file')).toEqual([{
      year: 2025,
      options: { user_id: 'ABCD1234', employment_code: 'F', contact_name: 'Ada Lovelace', contact_phone: '(614) 555-0100', contact_email: 'ada@example.com', resubmit: false, resub_wfid: '' },
      filePath: '/home/me/EFW2_2025.txt',
    }])
    expect(dialogQueue.map((d) => d.message)).toEqual([
      'EFW2 file generated for 2 employee(s). Upload it through BSO, then mark the filing as submitted in your records.',
    ])
    expect(w.find('[data-testid="efw2-dialog"]').exists()).toBe(false)
    expect(all(w, 'w2-filing').map((r) => r.findAll('td').map((c) => c.text()))).toEqual([
      ['EFW2 wage file (W-2s)/home/me/EFW2_2025.txt', '2025', 'Mar 13, 2026', '2', '$98,765.40', 'Mark uploaded'],
    ])
    // The values typed are still there the next time.
    await one(w, 'w2-efile').trigger('click')
    expect((one(w, 'efw2-user').element as HTMLInputElement).value).toBe('ABCD1234')
    expect((one(w, 'efw2-code').element as HTMLSelectElement).value).toBe('F')
  })

  it('keeps the dialog open with the warnings, the filing already listed', async () => {
    const company: Company = { reports: { 2025: w2Report([w2Employee({ employee_ssn: '1234' })]) }, filings: [] }
    efw2Core(company, ['Employee 1 (Ada Lovelace) has no full SSN; 000000000 written'])
    const w = await open()
    await fillAndGenerate(w)
    expect(dialogQueue).toHaveLength(0)
    expect(one(w, 'efw2-warnings').text()).toBe('Generated with warnings:Employee 1 (Ada Lovelace) has no full SSN; 000000000 written')
    expect(all(w, 'w2-filing')).toHaveLength(1)
  })

  it('writes nothing when the save dialog is cancelled, and alerts a refusal', async () => {
    const company: Company = { reports: { 2025: w2Report([w2Employee()]) }, filings: [] }
    const cancelled = core(company, { save_file_parented: () => null })
    const w = await open()
    await fillAndGenerate(w)
    expect(callsOf(cancelled, 'save_efw2_file')).toEqual([])
    expect(dialogQueue).toHaveLength(0)

    core(company, { save_efw2_file: () => { throw 'Validation error: BSO User ID must be 8 characters' } })
    await one(w, 'efw2-generate').trigger('click')
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual(['EFW2 generation failed: Validation error: BSO User ID must be 8 characters'])
    expect(w.find('[data-testid="efw2-dialog"]').exists()).toBe(true)
  })

  it('marks a file uploaded only after asking, and shows a failed history load in its place', async () => {
    const company: Company = { reports: {}, filings: [filing(3), filing(2, { status: 'marked_submitted', marked_submitted_at: '2026-02-02 09:00:00' })] }
    const calls = core(company)
    const w = await open()
    expect(all(w, 'w2-filing-status').map((s) => s.text())).toEqual(['Mark uploaded', 'Uploaded Feb 2, 2026'])
    await one(w, 'w2-mark-uploaded').trigger('click')
    expect(dialogQueue[0].message).toBe(
      "Mark the 2025 EFW2 wage file (W-2s) as uploaded? This is your record that you sent it; the app can't check what was accepted.",
    )
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'mark_filing_submitted')).toEqual([])
    await one(w, 'w2-mark-uploaded').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'mark_filing_submitted')).toEqual([{ filingId: 3 }])
    expect(all(w, 'w2-filing-status').map((s) => s.text())).toEqual(['Uploaded Mar 13, 2026', 'Uploaded Feb 2, 2026'])

    core(company, { get_filings: () => { throw 'Database error: no such table: filings' } })
    const w2 = await open()
    expect(one(w2, 'w2-filings-error').text()).toBe('Database error: no such table: filings')
    expect(one(w2, 'w2-deadlines').text()).toContain('File electronically if you have 10 or more W-2 forms')
  })
})
