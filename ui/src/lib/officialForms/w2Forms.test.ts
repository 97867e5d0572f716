import { describe, expect, it, vi } from 'vitest'
import { PDFDocument } from 'pdf-lib'
import { base64ToBytes, bytesToBase64 } from '@/lib/base64'
import { dialogQueue } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import { setUpViewTests } from '@/testing/mountView'
import { standInFormOnce } from '@/testing/standInForms.mjs'
import { w2Employee, w2Report } from '@/views/payroll/w2/w2Fixtures'
import type { W2Report } from '@/views/payroll/w2/w2Model'
import { mapValues, type FormMap } from './filler'
import { W2_MAP, W3_MAP } from './w2Maps'
import {
  W2_SAVED_MESSAGE,
  W3_SAVED_MESSAGE,
  employerOf,
  saveOfficialW2,
  saveOfficialW3,
  w2FormData,
  w3FormData,
  type FormCompanySettings,
} from './w2Forms'

setUpViewTests()

const settings: FormCompanySettings = {
  company_name: 'Acme Tools LLC', address_line1: '1 Main St', city: 'Columbus', state: 'OH', postal_code: '43004',
  tax_id: '12-3456789', phone: '614-555-0100', email: 'payroll@acme.test',
}

const fields = (key: string): string[] => {
  const entry = W2_MAP[key]
  if (!('fields' in entry)) throw new Error(`${key} is not a fan`)
  return entry.fields
}

describe('the W-2 map', () => {
  it('fills each box on the six copies, named after Copy A by the copies\' rule', () => {
    expect(fields('box1Wages')).toEqual([
      'topmostSubform[0].CopyA[0].Col_Right[0].Box1_ReadOrder[0].f1_09[0]',
      'topmostSubform[0].Copy1[0].Col_Right[0].Box1_ReadOrder[0].f2_09[0]',
      'topmostSubform[0].CopyB[0].Col_Right[0].Box1_ReadOrder[0].f2_09[0]',
      'topmostSubform[0].CopyC[0].Col_Right[0].Box1_ReadOrder[0].f2_09[0]',
      'topmostSubform[0].Copy2[0].Col_Right[0].Box1_ReadOrder[0].f2_09[0]',
      'topmostSubform[0].CopyD[0].Col_Right[0].Box1_ReadOrder[0].f2_09[0]',
    ])
    expect(fields('box12aCode')[0]).toBe('topmostSubform[0].CopyA[0].Col_Right[0].Line12_ReadOrder[0].f1_20[0]')
    expect(fields('box12aCode')[1]).toBe('topmostSubform[0].Copy1[0].Col_Right[0].Box12_ReadOrder[0].f2_20[0]')
    expect(fields('box12dAmount')[5]).toBe('topmostSubform[0].CopyD[0].Col_Right[0].Box12_ReadOrder[0].f2_27[0]')
    expect(fields('box13Retirement')[5]).toBe('topmostSubform[0].CopyD[0].Col_Right[0].Retirement_ReadOrder[0].c2_3[0]')
    expect(fields('employeeSsn')[1]).toBe('topmostSubform[0].Copy1[0].BoxA_ReadOrder[0].f2_01[0]')
    expect(fields('box15State')[5]).toBe('topmostSubform[0].CopyD[0].Boxes15_ReadOrder[0].Box15_ReadOrder[0].f2_31[0]')
    expect(fields('box20LocalityName')[1]).toBe('topmostSubform[0].Copy1[0].f2_43[0]')
    // Only Copies A and D have a void box.
    expect(fields('void')).toEqual([
      'topmostSubform[0].CopyA[0].Void_ReadOrder[0].c1_1[0]',
      'topmostSubform[0].CopyD[0].Void_ReadOrder[0].c2_1[0]',
    ])
    for (const [key, entry] of Object.entries(W2_MAP)) {
      if (key === 'void') continue
      expect('fields' in entry && entry.fields.length, key).toBe(6)
    }
    expect(W2_MAP.box13Retirement.kind).toBe('checkFan')
    expect(W2_MAP.box1Wages.kind).toBe('moneyFan')
    expect(W2_MAP.employeeLastName.kind).toBe('fanout')
  })
})

describe('the data of the official W-2', () => {
  const values = (fieldsOf: Partial<Parameters<typeof w2Employee>[0]>) =>
    mapValues(W2_MAP, w2FormData(employerOf(w2Report([]), settings), w2Employee(fieldsOf)))
  const copyA = (key: string) => fields(key)[0]

  it('writes amounts with separators and two decimals, leaves 0 blank and drops a sign', () => {
    const v = values({ box1_wages: 1234.5, box2_federal_tax: 0, box7_ss_tips: -12.3, box17_state_tax: 1234567.891 })
    expect(v[copyA('box1Wages')]).toBe('1,234.50')
    expect(v[fields('box1Wages')[5]]).toBe('1,234.50')
    expect(v).not.toHaveProperty(copyA('box2FederalTax'))
    expect(v[copyA('box7SsTips')]).toBe('12.30')
    expect(v[copyA('box17StateTax')]).toBe('1,234,567.89')
  })

  it('puts the first four box 12 entries on the form and leaves the fifth out', () => {
    const box12 = ['D', 'DD', 'W', 'C', 'AA'].map((code, i) => ({ code, amount: 100 * (i + 1) }))
    const v = values({ box12 })
    expect(['a', 'b', 'c', 'd'].map((l) => [v[copyA(`box12${l}Code`)], v[copyA(`box12${l}Amount`)]])).toEqual([
      ['D', '100.00'], ['DD', '200.00'], ['W', '300.00'], ['C', '400.00'],
    ])
    expect(Object.values(v)).not.toContain('AA')
    expect(Object.values(v)).not.toContain('500.00')
  })

  it('takes the employer from the company settings when the report has none, unlike the screen', () => {
    const v = values({ box13_retirement_plan: true, box14: [{ label: 'SDI', amount: 1234.5 }, { label: 'UNION', amount: 60 }] })
    expect(v[copyA('ein')]).toBe('12-3456789')
    expect(v[copyA('employerNameAddress')]).toBe('Acme Tools LLC\n1 Main St\nColumbus, OH 43004')
    expect(v[copyA('employeeAddress')]).toBe('12 Analytical Way\nColumbus, OH 43004')
    expect(v[copyA('box13Retirement')]).toBe(true)
    expect(v[copyA('box14Other')]).toBe('SDI 1,234.50\nUNION 60.00')
    expect(v[copyA('box15State')]).toBe('OH')
    for (const never of ['void', 'employeeSuffix', 'box8AllocatedTips', 'box13Statutory', 'box13ThirdPartySick'])
      expect(v, never).not.toHaveProperty(copyA(never))

    // The report's own employer fields win where it has them.
    const report = w2Report([], { employer_ein: '98-7654321', employer_name: 'Acme (payroll)', employer_address: 'PO Box 9' })
    const own = mapValues(W2_MAP, w2FormData(employerOf(report, settings), w2Employee()))
    expect(own[copyA('ein')]).toBe('98-7654321')
    expect(own[copyA('employerNameAddress')]).toBe('Acme (payroll)\nPO Box 9')
  })
})

describe('the data of the official W-3', () => {
  const w3 = (report: W2Report) => mapValues(W3_MAP, w3FormData(report, settings))
  const field = (key: string) => {
    const entry = W3_MAP[key]
    return entry.kind === 'text' ? entry.field : 'fields' in entry ? entry.fields[0] : ''
  }

  it.each([
    ['two states leave box 15 empty', ['OH', 'KY'], undefined],
    ['one state gives it', ['OH', 'OH'], 'OH'],
    ['employees without a state do not count', ['OH', null], 'OH'],
    ['no state at all leaves it empty', [null], undefined],
  ])('%s', (_label, states, box15) => {
    const report = w2Report(states.map((state_code, i) => w2Employee({ employee_id: i + 1, state_code })))
    expect(w3(report)[field('box15State')]).toBe(box15)
  })

  it('totals the employees and counts only deferral codes, in capitals, in box 12a', () => {
    const report = w2Report([
      w2Employee({ box1_wages: 0.1, box12: [{ code: 'dd', amount: 5000 }, { code: 'd', amount: 1000 }] }),
      w2Employee({ employee_id: 2, box1_wages: 0.2, box12: [{ code: 'W', amount: 700 }] }),
    ])
    const v = w3(report)
    expect(v[field('box12aDeferredComp')]).toBe('1,000.00')
    expect(v[field('box1Wages')]).toBe('0.30')
    expect(v[field('box4SsTax')]).toBe('6,448.00')
    expect(v[field('totalFormsW2')]).toBe('2')
    expect(v[field('ein')]).toBe('12-3456789')
    expect(v[field('employerName')]).toBe('Acme Tools LLC')
    expect(v[field('employerAddress')]).toBe('1 Main St, Columbus, OH 43004')
    expect([v[field('contactPerson')], v[field('phone')], v[field('email')]]).toEqual(['Acme Tools LLC', '614-555-0100', 'payroll@acme.test'])
  })
})

describe('saving the official W-2 packet and W-3', () => {
  // The templates are built when first read, once per file.
  function formsCore(report: W2Report, omit: string[] = [], overrides: Record<string, Handler> = {}) {
    const template = async (map: FormMap, lacking: string[]) => bytesToBase64(await standInFormOnce(map, { omit: lacking }))
    return answerFrom(invoke, {
      get_w2_report: () => report,
      get_company_settings: () => settings,
      read_form_template: ({ name }) => (name === 'fw2' ? template(W2_MAP, omit) : name === 'fw3' ? template(W3_MAP, []) : Promise.reject(`Form template '${name as string}' not found.`)),
      save_file_parented: ({ defaultFilename }) => `/tmp/${defaultFilename as string}`,
      write_file_bytes: () => null,
      ...overrides,
    })
  }

  const savedPdf = async (calls: ReturnType<typeof answerFrom>) => {
    const [write] = callsOf(calls, 'write_file_bytes')
    return PDFDocument.load(Uint8Array.from(base64ToBytes(write.dataBase64 as string)))
  }

  it('alerts and reads no template for a year without employees', async () => {
    const calls = formsCore(w2Report([]))
    await saveOfficialW2(2025)
    await saveOfficialW3(2025)
    expect(dialogQueue.map((d) => d.message)).toEqual(['No W-2 data for 2025.', 'No W-2 data for 2025.'])
    expect(callsOf(calls, 'read_form_template')).toEqual([])
    expect(callsOf(calls, 'get_w2_report')).toEqual([{ taxYear: 2025, fullSsns: true }, { taxYear: 2025 }])
  })

  it('merges one flattened W-2 per employee, and names the fields the template lacks', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const lacking = fields('box13Retirement')[2]
    const calls = formsCore(w2Report([w2Employee({ box13_retirement_plan: true }), w2Employee({ employee_id: 2 })]), [lacking])
    const single = await PDFDocument.load(await standInFormOnce(W2_MAP, { omit: [lacking] }))
    const outcome = await saveOfficialW2(2025)
    expect(callsOf(calls, 'save_file_parented')).toEqual([{ defaultFilename: 'FormW2_2025.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] }])
    expect(outcome).toEqual({ saved: true, path: '/tmp/FormW2_2025.pdf', failedFields: [lacking] })
    const saved = await savedPdf(calls)
    expect(saved.getPageCount()).toBe(2 * single.getPageCount())
    expect(saved.getForm().getFields()).toHaveLength(0)
    expect(dialogQueue.map((d) => d.message)).toEqual([W2_SAVED_MESSAGE])
    expect(warn).toHaveBeenCalledWith('fw2: 1 unresolved field(s)', [lacking])
    warn.mockRestore()
  })

  it('saves the W-3 with its message, and nothing when the dialog is cancelled', async () => {
    const calls = formsCore(w2Report([w2Employee()]))
    await saveOfficialW3(2025)
    expect(callsOf(calls, 'save_file_parented')[0].defaultFilename).toBe('FormW3_2025.pdf')
    expect((await savedPdf(calls)).getForm().getFields()).toHaveLength(0)
    expect(dialogQueue.map((d) => d.message)).toEqual([W3_SAVED_MESSAGE])

    dialogQueue.splice(0)
    const cancelled = formsCore(w2Report([w2Employee()]), [], { save_file_parented: () => null })
    expect(await saveOfficialW2(2025)).toEqual({ saved: false, path: null, failedFields: [] })
    expect((await saveOfficialW3(2025)).saved).toBe(false)
    expect(callsOf(cancelled, 'write_file_bytes')).toEqual([])
    expect(dialogQueue).toHaveLength(0)
  })

  it('passes on a missing template as a refusal, writing nothing', async () => {
    const calls = formsCore(w2Report([w2Employee()]), [], { read_form_template: () => { throw "Form template 'fw2' not found." } })
    await expect(saveOfficialW2(2025)).rejects.toBe("Form template 'fw2' not found.")
    expect(callsOf(calls, 'write_file_bytes')).toEqual([])
  })
})
