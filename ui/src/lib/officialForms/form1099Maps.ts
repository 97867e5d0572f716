/**
 * The field maps of the official 1099-NEC and 1096 (templates "f1099nec" and "f1096").
 *
 * The 1099-NEC template carries five copies of the same boxes (A, 1, B, 2, C). As on the W-2,
 * their field names follow one pattern, so the map is written once with Copy A's names and the
 * other copies' names are derived from them.
 *
 * Only types come from the filler, so the browser tests can load this file on its own to make
 * stand-in templates with the very names the page fills.
 */
import type { FormMap, MapEntry } from './filler'

export const NEC_COPIES = ['CopyA', 'Copy1', 'CopyB', 'Copy2', 'CopyC'] as const
export type NecCopy = (typeof NEC_COPIES)[number]

/**
 * A Copy A field's name on another copy: the copy's own name, and the field number's leading 1
 * becomes 2 (f1_09 → f2_09, c1_2 → c2_2).
 */
export function necCopyFieldName(copyAName: string, copy: NecCopy): string {
  if (copy === 'CopyA') return copyAName
  return copyAName
    .replace('.CopyA[0].', `.${copy}[0].`)
    .replace(/\.([fc])1_(\d+\[\d+\])$/, (_, letter: string, rest: string) => `.${letter}2_${rest}`)
}

const A = 'topmostSubform[0].CopyA[0].'
const HEADER = `${A}PgHeader[0].`
const LEFT = `${A}LeftCol[0].`
const RIGHT = `${A}RightCol[0].`

/** Each 1099-NEC data key, how it is written, and its Copy A field. */
const NEC_COPY_A: ReadonlyArray<[key: string, kind: 'fanout' | 'moneyFan' | 'checkFan', field: string]> = [
  ['calendarYear', 'fanout', `${HEADER}CalendarYear[0].f1_1[0]`],
  ['payerNameAddress', 'fanout', `${LEFT}f1_2[0]`],
  ['payerTin', 'fanout', `${LEFT}f1_3[0]`],
  ['recipientTin', 'fanout', `${LEFT}f1_4[0]`],
  ['recipientName', 'fanout', `${LEFT}f1_5[0]`],
  ['recipientStreet', 'fanout', `${LEFT}f1_6[0]`],
  ['recipientCityLine', 'fanout', `${LEFT}f1_7[0]`],
  ['accountNumber', 'fanout', `${LEFT}f1_8[0]`],
  ['box1Nonemployee', 'moneyFan', `${RIGHT}f1_9[0]`],
  ['box2DirectSales', 'checkFan', `${RIGHT}c1_3[0]`],
  ['box4FederalTax', 'moneyFan', `${RIGHT}f1_11[0]`],
]

/** The 1099-NEC map (template "f1099nec"): every key fills its box on each of the five copies. */
export const F1099NEC_MAP: FormMap = Object.fromEntries(
  NEC_COPY_A.map(([key, kind, field]): [string, MapEntry] => [
    key,
    { kind, fields: NEC_COPIES.map((copy) => necCopyFieldName(field, copy)) },
  ]),
)

const P = 'topmostSubform[0].Page1[0].'

/** The 1096 map (template "f1096"), one page. */
export const F1096_MAP: FormMap = {
  filerName: { kind: 'text', field: `${P}f1_1[0]` },
  filerStreet: { kind: 'text', field: `${P}f1_2[0]` },
  filerCityLine: { kind: 'text', field: `${P}f1_3[0]` },
  contactPerson: { kind: 'text', field: `${P}f1_4[0]` },
  phone: { kind: 'text', field: `${P}f1_5[0]` },
  email: { kind: 'text', field: `${P}f1_6[0]` },
  box1Ein: { kind: 'text', field: `${P}f1_8[0]` },
  box2Ssn: { kind: 'text', field: `${P}f1_9[0]` },
  box3TotalForms: { kind: 'text', field: `${P}f1_10[0]` },
  box4FederalTax: { kind: 'moneyFan', fields: [`${P}f1_11[0]`] },
  box5TotalAmount: { kind: 'moneyFan', fields: [`${P}f1_12[0]`] },
  // Box 6, the kind of form sent with this 1096: one box per kind, in the form's own order.
  formType: { kind: 'oneOf', options: { '1099-NEC': `${P}c1_20[0]` } },
}
