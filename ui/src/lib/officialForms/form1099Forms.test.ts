import { describe, expect, it, vi } from 'vitest'
import { PDFDict, PDFDocument, PDFName, PDFRawStream, PDFRef, decodePDFRawStream, type PDFPage } from 'pdf-lib'
import { base64ToBytes, bytesToBase64 } from '@/lib/base64'
import { dialogQueue } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import { setUpViewTests } from '@/testing/mountView'
import { standInFormOnce } from '@/testing/standInForms.mjs'
import type { Form1099Report } from '@/stores/taxReports'
import { report1099, vendor1099 } from '@/views/reports/tax/taxFixtures'
import { mapValues, type FormMap } from './filler'
import { F1096_MAP, F1099NEC_MAP, NEC_COPIES, necCopyFieldName } from './form1099Maps'
import {
  fillOfficial1096,
  fillOfficial1099Nec,
  form1096Data,
  form1099NecData,
  payerBlock,
  recipientsOf,
  type PayerSettings,
} from './form1099Forms'

setUpViewTests()

const payer: PayerSettings = {
  company_name: 'Harbor Books LLC', address_line1: '9 Dock Rd', address_line2: 'Suite 2', city: 'Portland', state: 'OR',
  postal_code: '97201', tax_id: '12-3456789', phone: '503-555-0100', email: 'books@harbor.test',
}

const fieldsOf = (map: FormMap, key: string): string[] => {
  const entry = map[key]
  if (entry.kind === 'text') return [entry.field]
  if (entry.kind === 'oneOf') return Object.values(entry.options)
  if ('fields' in entry) return entry.fields
  throw new Error(`${key} has no plain fields`)
}

describe('the 1099-NEC map', () => {
  it.each([
    ['topmostSubform[0].CopyA[0].LeftCol[0].f1_5[0]', 'CopyA', 'topmostSubform[0].CopyA[0].LeftCol[0].f1_5[0]'],
    ['topmostSubform[0].CopyA[0].LeftCol[0].f1_5[0]', 'CopyB', 'topmostSubform[0].CopyB[0].LeftCol[0].f2_5[0]'],
    ['topmostSubform[0].CopyA[0].RightCol[0].f1_9[0]', 'Copy2', 'topmostSubform[0].Copy2[0].RightCol[0].f2_9[0]'],
    ['topmostSubform[0].CopyA[0].RightCol[0].c1_3[0]', 'CopyC', 'topmostSubform[0].CopyC[0].RightCol[0].c2_3[0]'],
    ['topmostSubform[0].CopyA[0].PgHeader[0].CalendarYear[0].f1_1[0]', 'Copy1', 'topmostSubform[0].Copy1[0].PgHeader[0].CalendarYear[0].f2_1[0]'],
  ] as const)('%s on %s is %s', (copyA, copy, name) => {
    expect(necCopyFieldName(copyA, copy)).toBe(name)
  })

  it('puts every box on all five copies under names no other box uses', () => {
    const all = Object.keys(F1099NEC_MAP).flatMap((key) => fieldsOf(F1099NEC_MAP, key))
    for (const key of Object.keys(F1099NEC_MAP)) expect(fieldsOf(F1099NEC_MAP, key), key).toHaveLength(NEC_COPIES.length)
    expect(new Set(all).size).toBe(all.length)
  })
})

describe('the data of the official 1099-NEC and 1096', () => {
  const nec = (key: string) => fieldsOf(F1099NEC_MAP, key)[0]
  const f1096 = (key: string) => fieldsOf(F1096_MAP, key)[0]

  it("writes the payer's block, the recipient and box 1 on Copy A and Copy B alike", () => {
    const v = mapValues(
      F1099NEC_MAP,
      form1099NecData(2026, payer, vendor1099({ company_name: 'Birch & Co', address_line2: 'Unit 7', tax_id: '987-65-4321', total_payments: 1234567.5 })),
    )
    for (const copy of [0, 2]) {
      const at = (key: string) => v[fieldsOf(F1099NEC_MAP, key)[copy]]
      expect(at('payerNameAddress')).toBe('Harbor Books LLC\n9 Dock Rd, Suite 2\nPortland, OR 97201\n503-555-0100')
      expect(at('payerTin')).toBe('12-3456789')
      expect(at('recipientTin')).toBe('987-65-4321')
      expect(at('recipientName')).toBe('Birch & Co')
      expect(at('recipientStreet')).toBe('1 Main St, Unit 7')
      expect(at('recipientCityLine')).toBe('Salem, OR 97301')
      expect(at('box1Nonemployee')).toBe('1,234,567.50')
      expect(at('calendarYear')).toBe('26')
    }
    for (const never of ['accountNumber', 'box2DirectSales', 'box4FederalTax']) expect(v, never).not.toHaveProperty(nec(never))
  })

  it('leaves out the parts of an address that are not there', () => {
    const bare: PayerSettings = { company_name: 'Solo', tax_id: null, phone: '', address_line1: null, city: 'Bend', state: 'OR' }
    expect(payerBlock(bare)).toBe('Solo\nBend, OR')
    const v = mapValues(F1099NEC_MAP, form1099NecData(2026, bare, vendor1099({ address_line1: null, city: null, state: null, postal_code: null, tax_id: null })))
    expect(v).not.toHaveProperty(nec('recipientStreet'))
    expect(v).not.toHaveProperty(nec('recipientCityLine'))
    expect(v).not.toHaveProperty(nec('recipientTin'))
    expect(v).not.toHaveProperty(nec('payerTin'))
  })

  it('counts and totals only the recipients with an amount, in whole cents', () => {
    const report = report1099({
      threshold: 0,
      vendors: [
        vendor1099({ total_payments: 0.1 }),
        vendor1099({ vendor_id: 2, total_payments: 0 }),
        vendor1099({ vendor_id: 3, total_payments: 0.2 }),
        vendor1099({ vendor_id: 4, total_payments: 0.004 }),
      ],
    })
    const recipients = recipientsOf(report)
    expect(recipients.map((v) => v.vendor_id)).toEqual([1, 3])
    const v = mapValues(F1096_MAP, form1096Data(recipients, payer))
    expect(v[f1096('box3TotalForms')]).toBe('2')
    expect(v[f1096('box5TotalAmount')]).toBe('0.30')
    expect(v[F1096_MAP.formType.kind === 'oneOf' ? F1096_MAP.formType.options['1099-NEC'] : '']).toBe(true)
    expect([v[f1096('filerName')], v[f1096('filerStreet')], v[f1096('filerCityLine')]]).toEqual(['Harbor Books LLC', '9 Dock Rd, Suite 2', 'Portland, OR 97201'])
    expect([v[f1096('contactPerson')], v[f1096('phone')], v[f1096('email')]]).toEqual(['Harbor Books LLC', '503-555-0100', 'books@harbor.test'])
    expect(v).not.toHaveProperty(f1096('box4FederalTax'))
  })

  it.each([
    ['an EIN goes in box 1', '12-3456789', '12-3456789', undefined],
    ['an SSN as written goes in box 2', '123-45-6789', undefined, '123-45-6789'],
    ['nine bare digits are taken as an EIN', '123456789', '123456789', undefined],
    ['no number leaves both blank', null, undefined, undefined],
  ])('%s', (_label, tin, box1, box2) => {
    const v = mapValues(F1096_MAP, form1096Data([vendor1099()], { ...payer, tax_id: tin }))
    expect([v[f1096('box1Ein')], v[f1096('box2Ssn')]]).toEqual([box1, box2])
  })
})

/** The texts drawn on each page of a flattened PDF: its own content and the forms it draws. */
function drawnTexts(page: PDFPage): string[] {
  const context = page.doc.context
  const streams: PDFRawStream[] = []
  const contents = page.node.Contents()
  const add = (o: unknown) => {
    const s = o instanceof PDFRef ? context.lookup(o) : o
    if (s instanceof PDFRawStream) streams.push(s)
  }
  if (contents && 'asArray' in contents) contents.asArray().forEach(add)
  else add(contents)
  const xObjects = page.node.Resources()?.lookupMaybe(PDFName.of('XObject'), PDFDict)
  for (const ref of xObjects?.values() ?? []) add(ref)
  const texts: string[] = []
  for (const stream of streams) {
    const source = Buffer.from(decodePDFRawStream(stream).decode()).toString('latin1')
    for (const m of source.matchAll(/<([0-9A-Fa-f]*)>\s*Tj/g)) texts.push(Buffer.from(m[1], 'hex').toString('latin1'))
  }
  return texts
}

describe('saving the official 1099-NEC and 1096', () => {
  function formsCore(report: Form1099Report, overrides: Record<string, Handler> = {}) {
    const maps: Record<string, FormMap> = { f1099nec: F1099NEC_MAP, f1096: F1096_MAP }
    return answerFrom(invoke, {
      get_1099_report: () => report,
      get_company_settings: () => payer,
      read_form_template: async ({ name }) => {
        const map = maps[String(name)]
        if (!map) throw `Form template '${String(name)}' not found.`
        return bytesToBase64(await standInFormOnce(map))
      },
      save_file_parented: ({ defaultFilename }) => `/tmp/${defaultFilename as string}`,
      write_file_bytes: () => null,
      ...overrides,
    })
  }

  const savedPdf = async (calls: ReturnType<typeof answerFrom>) => {
    const writes = callsOf(calls, 'write_file_bytes')
    expect(writes).toHaveLength(1)
    return PDFDocument.load(Uint8Array.from(base64ToBytes(writes[0].dataBase64 as string)))
  }

  it('merges one flattened 1099-NEC per recipient, each with its own name and amount on all five copies', async () => {
    const calls = formsCore(
      report1099({
        vendors: [
          vendor1099({ company_name: 'Alder Build', total_payments: 2500 }),
          vendor1099({ vendor_id: 2, company_name: 'Birch Crew', tax_id: '98-7654321', total_payments: 3100.25 }),
        ],
      }),
    )
    const outcome = await fillOfficial1099Nec(2026, 2000)
    expect(callsOf(calls, 'get_1099_report')).toEqual([{ taxYear: 2026, threshold: 2000 }])
    expect(callsOf(calls, 'read_form_template')).toEqual([{ name: 'f1099nec' }])
    expect(callsOf(calls, 'save_file_parented')).toEqual([{ defaultFilename: 'Form1099NEC_2026.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] }])
    expect(outcome).toEqual({ saved: true, path: '/tmp/Form1099NEC_2026.pdf', failedFields: [] })

    const saved = await savedPdf(calls)
    const perForm = (await PDFDocument.load(await standInFormOnce(F1099NEC_MAP))).getPageCount()
    expect(saved.getPageCount()).toBe(2 * perForm)
    expect(saved.getForm().getFields()).toHaveLength(0)
    const formTexts = (i: number) => saved.getPages().slice(i * perForm, (i + 1) * perForm).flatMap(drawnTexts)
    const count = (texts: string[], text: string) => texts.filter((t) => t === text).length
    const [first, second] = [formTexts(0), formTexts(1)]
    expect([count(first, 'Alder Build'), count(first, '2,500.00'), count(first, 'Birch Crew')]).toEqual([5, 5, 0])
    expect([count(second, 'Birch Crew'), count(second, '3,100.25'), count(second, '98-7654321')]).toEqual([5, 5, 5])
    expect(count(second, '12-3456789')).toBe(5)
    expect(dialogQueue).toHaveLength(0)
  })

  it('fills the 1096 from the same report and names the fields its template lacks', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const lacking = fieldsOf(F1096_MAP, 'email')[0]
    const calls = formsCore(report1099({ vendors: [vendor1099(), vendor1099({ vendor_id: 2, total_payments: 600.5 })] }), {
      read_form_template: async () => bytesToBase64(await standInFormOnce(F1096_MAP, { omit: [lacking] })),
    })
    const outcome = await fillOfficial1096(2025, 0)
    expect(callsOf(calls, 'get_1099_report')).toEqual([{ taxYear: 2025, threshold: 0 }])
    expect(outcome).toEqual({ saved: true, path: '/tmp/Form1096_2025.pdf', failedFields: [lacking] })
    const texts = (await savedPdf(calls)).getPages().flatMap(drawnTexts)
    expect(texts).toEqual(expect.arrayContaining(['Harbor Books LLC', '12-3456789', '2', '3,100.50']))
    expect(warn).toHaveBeenCalled()
    warn.mockRestore()
  })

  it.each([
    ['the 1099-NEC', fillOfficial1099Nec],
    ['the 1096', fillOfficial1096],
  ])('%s: a report without recipients alerts and reads no template; a cancelled dialog writes nothing', async (_label, fill) => {
    const none = formsCore(report1099({ vendors: [], vendors_above_threshold: 0, total_reportable_payments: 0 }))
    expect(await fill(2026, 2000)).toEqual({ saved: false, path: null, failedFields: [] })
    expect(dialogQueue.map((d) => d.message)).toEqual(['No 1099-NEC recipients for 2026.'])
    expect(callsOf(none, 'read_form_template')).toEqual([])
    expect(callsOf(none, 'write_file_bytes')).toEqual([])

    dialogQueue.splice(0)
    const cancelled = formsCore(report1099(), { save_file_parented: () => null })
    expect(await fill(2026, 2000)).toEqual({ saved: false, path: null, failedFields: [] })
    expect(callsOf(cancelled, 'save_file_parented')).toHaveLength(1)
    expect(callsOf(cancelled, 'write_file_bytes')).toEqual([])
    expect(dialogQueue).toHaveLength(0)
  })

  it('passes on a missing template as a refusal, writing nothing', async () => {
    const calls = formsCore(report1099(), { read_form_template: () => Promise.reject("Form template 'f1099nec' not found.") })
    await expect(fillOfficial1099Nec(2026, 2000)).rejects.toBe("Form template 'f1099nec' not found.")
    expect(callsOf(calls, 'write_file_bytes')).toEqual([])
  })
})
