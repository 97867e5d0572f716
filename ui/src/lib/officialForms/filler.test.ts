import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { PDFArray, PDFDocument, PDFName, PDFRef } from 'pdf-lib'
import { invoke } from '@/testing/invokeMock'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import { makeStandInForm, standInFieldNames, standInFormOnce } from '@/testing/standInForms.mjs'
import { base64ToBytes, bytesToBase64 } from '@/lib/base64'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { fillAndSaveForm, fillForm, mapValues, mergePdfs, type FormMap } from './filler'
import {
  FORM_940_MAP,
  FORM_941_MAP,
  FORM_943_MAP,
  FORM_944_MAP,
  SEMIWEEKLY_MESSAGE,
  fillForm940,
  fillForm941,
  fillForm94x,
  form940Data,
  form941Data,
  form94xData,
  type Form941Data,
} from './federalForms'

const P = 'topmostSubform[0].'
const F941 = {
  ein1: `${P}Page1[0].Header[0].EntityArea[0].f1_1[0]`,
  ein2: `${P}Page1[0].Header[0].EntityArea[0].f1_2[0]`,
  wagesDollars: `${P}Page1[0].f1_13[0]`,
  wagesCents: `${P}Page1[0].f1_14[0]`,
  addlTaxDollars: `${P}Page1[0].f1_31[0]`,
  addlTaxCents: `${P}Page1[0].f1_32[0]`,
  fractionsDollars: `${P}Page1[0].f1_39[0]`,
  fractionsCents: `${P}Page1[0].f1_40[0]`,
  quarterBoxes: [0, 1, 2, 3].map((i) => `${P}Page1[0].Header[0].ReportForQuarter[0].c1_1[${i}]`),
  depositorBoxes: [0, 1, 2].map((i) => `${P}Page2[0].c2_1[${i}]`),
  monthFields: [1, 2, 3, 4, 5, 6, 7, 8].map((i) => `${P}Page2[0].f2_${i}[0]`),
}

function figures(overrides: Partial<Form941Data> = {}): Form941Data {
  return {
    year: 2026, quarter: 3, company_name: 'Acme Farms', ein: '12-3456789', employee_count: 4,
    wages: 1234567.5, federal_income_tax: 1200, ss_wages: 10000, ss_tax: 1240, ss_tips_wages: 0,
    ss_tips_tax: 0, medicare_wages: 10000, medicare_tax: 290, addl_medicare_wages: 0,
    addl_medicare_tax: 0, total_ss_medicare: 1530, total_taxes_before: 2730,
    fractions_adjustment: -0.03, sick_pay_adjustment: 0, tips_gtl_adjustment: 0,
    adjustment_note: null, total_taxes_after: 2729.97, total_deposits: 2000, balance_due: 729.97,
    overpayment: 0, depositor_status: 'monthly', monthly_liabilities: [900, 900, 929.97],
    prior_payroll_note: null, schedule_b: null, ...overrides,
  }
}

const settings = {
  company_name: 'Acme Settings Name', tax_id: '98-7654321', address_line1: '1 Main St',
  city: 'Springfield', state: 'IL', postal_code: '62701',
}

/** Answers the form commands with stand-in templates; `written` collects each saved file. */
function answerForms(overrides: Record<string, Handler> = {}) {
  const written: Array<{ path: string; bytes: Uint8Array }> = []
  const templates: Record<string, FormMap> = { f941: FORM_941_MAP, f940: FORM_940_MAP, f943: FORM_943_MAP, f944: FORM_944_MAP }
  const calls = answerFrom(invoke, {
    read_form_template: async ({ name }) => bytesToBase64(await standInFormOnce(templates[String(name)])),
    save_file_parented: ({ defaultFilename }) => `/tmp/out/${String(defaultFilename)}`,
    write_file_bytes: ({ path, dataBase64 }) => {
      written.push({ path: String(path), bytes: Uint8Array.from(base64ToBytes(String(dataBase64))) })
      return null
    },
    get_company_settings: () => settings,
    get_form_941: ({ year, quarter }) => figures({ year: Number(year), quarter: Number(quarter) }),
    get_form_94x: ({ year }) => figures({ year: Number(year), quarter: 0, depositor_status: null }),
    get_form_940: ({ year }) => ({
      year, company_name: '', ein: '', total_payments: 30000, exempt_payments: 0,
      exempt_fringe_benefits: 0, exempt_other: 0, excess_payments: 9000, subtotal: 9000,
      taxable_futa_wages: 21000, futa_tax: 126, total_futa_after: 126, deposits: 0,
      balance_due: 126, overpayment: 0, quarterly_futa: [42, 42, 42, 0], prior_payroll_note: null,
    }),
    ...overrides,
  })
  return { calls, written }
}

async function fieldsOf(bytes: Uint8Array) {
  const doc = await PDFDocument.load(bytes)
  return doc.getForm().getFields()
}

/** The unflattened filling, so each field's value can be read back. */
async function filledValues(map: FormMap, data: Record<string, unknown>, omit: string[] = []) {
  const template = await standInFormOnce(map, { omit })
  const { bytes, failedFields } = await fillForm(template, mapValues(map, data), false)
  const form = (await PDFDocument.load(bytes)).getForm()
  const { text, check } = standInFieldNames(map)
  const values: Record<string, string | boolean | undefined> = {}
  for (const name of text) if (!omit.includes(name)) values[name] = form.getTextField(name).getText()
  for (const name of check) if (!omit.includes(name)) values[name] = form.getCheckBox(name).isChecked()
  return { values, failedFields, hasXfa: form.acroForm.dict.has(PDFName.of('XFA')) }
}

beforeEach(() => {
  dialogQueue.splice(0)
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

describe('mapValues', () => {
  const money: FormMap = { amount: { kind: 'money', dollars: 'd', cents: 'c' } }
  const signed: FormMap = { amount: { kind: 'money', dollars: 'd', cents: 'c', signed: true } }
  it.each([
    [money, 1234567.5, { d: '1,234,567', c: '50' }],
    [money, 0, {}],
    [money, 'not a number', {}],
    [money, null, {}],
    [money, -0.03, { d: '0', c: '03' }],
    [signed, -0.03, { d: '-0', c: '03' }],
    [signed, -120.46, { d: '-120', c: '46' }],
    [signed, 12.5, { d: '12', c: '50' }],
    [money, 1.005, { d: '1', c: '01' }],
    [money, 999.999, { d: '1,000', c: '00' }],
    [signed, -0.004, {}],
    [money, 0.003, {}],
  ])('%#: money %j', (map, amount, expected) => {
    expect(mapValues(map, { amount })).toEqual(expected)
  })

  const split: FormMap = { ein: { kind: 'split', parts: [['a', 2], ['b', 7]] } }
  it.each([
    ['12-3456789', { a: '12', b: '3456789' }],
    [' 12 345-6789 ', { a: '12', b: '3456789' }],
    ['1', { a: '1', b: '' }],
    ['', {}],
  ])('splits the EIN %j', (ein, expected) => {
    expect(mapValues(split, { ein })).toEqual(expected)
  })

  it('writes the other kinds, ignores keys the map lacks and leaves missing keys blank', () => {
    const map: FormMap = {
      name: { kind: 'text', field: 'n' },
      both: { kind: 'fanout', fields: ['x', 'y'] },
      status: { kind: 'oneOf', options: { monthly: 'm', semiweekly: 's' } },
      odd: { kind: 'oneOf', options: { monthly: 'm2' } },
      total: { kind: 'moneyFan', fields: ['t1', 't2'] },
      none: { kind: 'moneyFan', fields: ['z'] },
      tiny: { kind: 'moneyFan', fields: ['w'] },
      flags: { kind: 'checkFan', fields: ['f1', 'f2'] },
      off: { kind: 'checkFan', fields: ['g'] },
      absent: { kind: 'text', field: 'blank' },
    }
    expect(
      mapValues(map, {
        name: 'Acme', both: 7, status: 'semiweekly', odd: 'weekly', total: -1234.5, none: 0, tiny: 0.004,
        flags: '1', off: 'no', extra: 'ignored',
      }),
    ).toEqual({ n: 'Acme', x: '7', y: '7', s: true, t1: '1,234.50', t2: '1,234.50', f1: true, f2: true })
    for (const flag of [true, 1, '1', 'true']) expect(mapValues(map, { flags: flag })).toEqual({ f1: true, f2: true })
  })
})

describe('filling the Form 941 stand-in', () => {
  it('writes the EIN pieces, the money lines, only quarter 3 and the monthly lines; removes the XFA form', async () => {
    const { values, failedFields, hasXfa } = await filledValues(FORM_941_MAP, form941Data(figures(), settings))
    expect(failedFields).toEqual([])
    expect(hasXfa).toBe(false)
    expect([values[F941.ein1], values[F941.ein2]]).toEqual(['12', '3456789'])
    expect([values[F941.wagesDollars], values[F941.wagesCents]]).toEqual(['1,234,567', '50'])
    // No Additional Medicare tax: line 5d stays blank.
    expect([values[F941.addlTaxDollars], values[F941.addlTaxCents]]).toEqual([undefined, undefined])
    expect([values[F941.fractionsDollars], values[F941.fractionsCents]]).toEqual(['-0', '03'])
    expect(F941.quarterBoxes.map((b) => values[b])).toEqual([false, false, true, false])
    expect(F941.depositorBoxes.map((b) => values[b])).toEqual([false, true, false])
    expect(F941.monthFields.map((f) => values[f])).toEqual(['900', '00', '900', '00', '929', '97', '2,729', '97'])
  })

  it('falls back to the settings for an empty EIN and name, and leaves both EIN fields blank without one', async () => {
    const fromSettings = await filledValues(FORM_941_MAP, form941Data(figures({ ein: '', company_name: '' }), settings))
    expect([fromSettings.values[F941.ein1], fromSettings.values[F941.ein2]]).toEqual(['98', '7654321'])
    expect(fromSettings.values[`${P}Page2[0].Name_ReadOrder[0].f1_3[0]`]).toBe('Acme Settings Name')
    const blank = await filledValues(FORM_941_MAP, form941Data(figures({ ein: '' }), { ...settings, tax_id: null }))
    expect([blank.values[F941.ein1], blank.values[F941.ein2]]).toEqual([undefined, undefined])
  })

  it('under $2,500 checks only the first line-16 box and gives no monthly lines; lines 8 and 9 only when not 0', async () => {
    const data = form941Data(figures({ depositor_status: 'under_2500', sick_pay_adjustment: -120.46 }), settings)
    const { values } = await filledValues(FORM_941_MAP, data)
    expect(F941.depositorBoxes.map((b) => values[b])).toEqual([true, false, false])
    expect(F941.monthFields.map((f) => values[f])).toEqual(Array(8).fill(undefined))
    expect([values[`${P}Page1[0].f1_41[0]`], values[`${P}Page1[0].f1_42[0]`]]).toEqual(['-120', '46'])
    expect(data).not.toHaveProperty('tipsGtlAdjustment')
  })

  it('records a field the template lacks and still fills the rest', async () => {
    const { values, failedFields } = await filledValues(FORM_941_MAP, form941Data(figures(), settings), [F941.ein2])
    expect(failedFields.map((f) => f.name)).toEqual([F941.ein2])
    expect(failedFields[0].error).not.toBe('')
    expect(values[F941.ein1]).toBe('12')
  })
})

describe('fillAndSaveForm and the three forms', () => {
  it('saves a flattened 941 under the proposed name, without XFA, and shows no message for a monthly depositor', async () => {
    const { calls, written } = answerForms()
    const outcome = await fillForm941(2026, 3)
    expect(outcome).toEqual({ saved: true, path: '/tmp/out/Form941_2026_Q3.pdf', failedFields: [] })
    expect(callsOf(calls, 'read_form_template')).toEqual([{ name: 'f941' }])
    expect(callsOf(calls, 'save_file_parented')).toEqual([
      { defaultFilename: 'Form941_2026_Q3.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    ])
    expect(written.map((w) => w.path)).toEqual(['/tmp/out/Form941_2026_Q3.pdf'])
    const doc = await PDFDocument.load(written[0].bytes)
    expect(doc.getForm().getFields()).toHaveLength(0)
    expect(doc.getForm().acroForm.dict.has(PDFName.of('XFA'))).toBe(false)
    // Every annotation a page still lists exists: a deleted widget left in the list breaks the
    // file's cross-reference table for readers.
    const dangling = doc.getPages().flatMap((page) => {
      const list = page.node.lookupMaybe(PDFName.of('Annots'), PDFArray)
      return list ? list.asArray().filter((e) => e instanceof PDFRef && doc.context.lookup(e) === undefined) : []
    })
    expect(dangling).toEqual([])
    expect(dialogQueue).toHaveLength(0)
  })

  it('after saving a semiweekly 941 with a prior-payroll note, shows the Schedule B message, a blank line and the note', async () => {
    const note = 'Your previous payroll system covers this entire quarter.'
    answerForms({ get_form_941: () => figures({ depositor_status: 'semiweekly', prior_payroll_note: note }) })
    await fillForm941(2026, 3)
    expect(dialogQueue.map((d) => d.message)).toEqual([`${SEMIWEEKLY_MESSAGE}\n\n${note}`])
    settleCurrentDialog(true)
  })

  it('without a depositor status tells that line 16 was left blank', async () => {
    answerForms({ get_form_941: () => figures({ depositor_status: null }) })
    await fillForm941(2026, 1)
    expect(dialogQueue.map((d) => d.message)).toEqual([
      'Part 2 line 16 (deposit schedule) was left blank — set your federal depositor status in Settings → Company, then re-download.',
    ])
    settleCurrentDialog(true)
  })

  it('cancelling the save dialog writes nothing and shows nothing', async () => {
    const { calls } = answerForms({ save_file_parented: () => null, get_form_941: () => figures({ depositor_status: null }) })
    expect(await fillForm941(2026, 3)).toEqual({ saved: false, path: null, failedFields: [] })
    expect(callsOf(calls, 'write_file_bytes')).toEqual([])
    expect(dialogQueue).toHaveLength(0)
  })

  it.each([
    ['a damaged template', { read_form_template: () => btoa('%PDF-1.7 this is not a document') }],
    ['a template that is not base64', { read_form_template: () => '***' }],
    ['a missing template', { read_form_template: () => { throw 'Not found: forms/f941.pdf' } }],
    ['failing figures', { get_form_941: () => { throw 'Validation error: Quarter must be 1–4' } }],
    ['a failing write', { write_file_bytes: () => { throw 'Permission denied' } }],
  ])('%s rejects the operation and saves nothing', async (_what, overrides) => {
    const { written, calls } = answerForms(overrides as Record<string, Handler>)
    await expect(fillForm941(2026, 3)).rejects.toBeTruthy()
    expect(written).toEqual([])
    if (!('write_file_bytes' in overrides)) expect(callsOf(calls, 'save_file_parented')).toEqual([])
  })

  it('names the fields a template lacks on the console and in the outcome', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const missing = `${P}Page1[0].f1_12[0]`
    answerForms({ read_form_template: async () => bytesToBase64(await standInFormOnce(FORM_941_MAP, { omit: [missing] })) })
    const outcome = await fillForm941(2026, 3)
    expect(outcome.saved).toBe(true)
    expect(outcome.failedFields).toEqual([missing])
    expect(warn).toHaveBeenCalledWith('f941: 1 unresolved field(s)', [expect.objectContaining({ name: missing })])
  })

  it('fills the 940 and the 943/944 from their own figures under their own names', async () => {
    const { calls, written } = answerForms()
    await fillForm940(2026)
    await fillForm94x(2026, '943')
    await fillForm94x(2025, '944')
    expect(callsOf(calls, 'read_form_template')).toEqual([{ name: 'f940' }, { name: 'f943' }, { name: 'f944' }])
    expect(callsOf(calls, 'get_form_940')).toEqual([{ year: 2026 }])
    expect(callsOf(calls, 'get_form_94x')).toEqual([{ year: 2026 }, { year: 2025 }])
    expect(written.map((w) => w.path)).toEqual([
      '/tmp/out/Form940_2026.pdf', '/tmp/out/Form943_2026.pdf', '/tmp/out/Form944_2025.pdf',
    ])
    for (const w of written) expect(await fieldsOf(w.bytes)).toHaveLength(0)
    expect(dialogQueue).toHaveLength(0)
  })

  it('saves with an optional message through the shared path', async () => {
    const { written } = answerForms()
    const map: FormMap = { name: { kind: 'text', field: 'Name' } }
    invoke.mockImplementationOnce(async () => bytesToBase64(await makeStandInForm(map, { xfa: false })))
    const outcome = await fillAndSaveForm('fw3', map, { name: 'Acme' }, 'W3.pdf', 'Mail it by January 31.')
    expect(outcome).toEqual({ saved: true, path: '/tmp/out/W3.pdf', failedFields: [] })
    expect(written).toHaveLength(1)
    expect(dialogQueue.map((d) => d.message)).toEqual(['Mail it by January 31.'])
    settleCurrentDialog(true)
  })
})

describe('filled values of the 940 and 94x maps', () => {
  const f940 = {
    year: 2026, company_name: 'Acme', ein: '12-3456789', total_payments: 30000, exempt_payments: 0,
    exempt_fringe_benefits: 0, exempt_other: 0, excess_payments: 9000, subtotal: 9000,
    taxable_futa_wages: 21000, futa_tax: 126, total_futa_after: 126, deposits: 0, balance_due: 126,
    overpayment: 0, quarterly_futa: [42, 42, 42, 0] as Array<number | null> | null, prior_payroll_note: null,
  }
  const quarterFields = [1, 3, 5, 7].map((i) => `${P}Page2[0].f2_${i}[0]`)

  it('the 940 fills line 5, both EINs and the quarters; a missing quarterly list leaves Part 5 blank', async () => {
    const { values } = await filledValues(FORM_940_MAP, form940Data(f940, settings))
    expect([values[`${P}Page1[0].f1_18[0]`], values[`${P}Page1[0].f1_19[0]`]]).toEqual(['9,000', '00'])
    expect(quarterFields.map((f) => values[f])).toEqual(['42', '42', '42', undefined])
    expect([values[`${P}Page2[0].f1_1[0]`], values[`${P}Page2[0].f1_2[0]`]]).toEqual(['12', '3456789'])
    const none = await filledValues(FORM_940_MAP, form940Data({ ...f940, quarterly_futa: null }, settings))
    expect(quarterFields.map((f) => none.values[f])).toEqual(Array(4).fill(undefined))
    expect(none.values[`${P}Page2[0].f2_9[0]`]).toBe('126')
  })

  it('the 943 and 944 maps take only their own lines from the same data', async () => {
    const data = form94xData(figures({ quarter: 0, ss_tips_tax: 12.4, ss_tips_wages: 100 }), settings)
    const f943 = await filledValues(FORM_943_MAP, data)
    const f944 = await filledValues(FORM_944_MAP, data)
    expect(f943.failedFields).toEqual([])
    // Line 1 of Form 943 is its employee count; Form 944 has none and starts with wages.
    expect(f943.values[`${P}Page1[0].f1_12[0]`]).toBe('4')
    expect([f944.values[`${P}Page1[0].f1_12[0]`], f944.values[`${P}Page1[0].f1_13[0]`]]).toEqual(['1,234,567', '50'])
    expect([f944.values[`${P}Page1[0].f1_22[0]`], f944.values[`${P}Page1[0].f1_23[0]`]]).toEqual(['12', '40'])
    expect(f944.values[`${P}Page1[0].EntityArea[0].EIN_F944[0].f1_1[0]`]).toBe('12')
  })
})

describe('mergePdfs', () => {
  it('keeps every page of each input in order', async () => {
    const one = await makeStandInForm({ a: { kind: 'text', field: 'A' } }, { title: 'first' })
    const many = await makeStandInForm(FORM_941_MAP, { title: 'second' })
    const merged = await PDFDocument.load(await mergePdfs([one, many, one]))
    const pages = [one, many, one].map(async (b) => (await PDFDocument.load(b)).getPageCount())
    const counts = await Promise.all(pages)
    expect(merged.getPageCount()).toBe(counts[0] + counts[1] + counts[2])
    expect(counts[1]).toBeGreaterThan(0)
  })
})
