/**
 * The field maps of the official W-2 and W-3 (templates "fw2" and "fw3").
 *
 * The W-2 template carries six copies of the same boxes (A, 1, B, C, 2, D). Their field names
 * follow one pattern, so the map is written once with Copy A's names and the other five copies'
 * names are derived from them.
 *
 * Only types come from the filler, so the browser tests can load this file on its own to make
 * stand-in templates with the very names the page fills.
 */
import type { FormMap, MapEntry } from './filler'

export const W2_COPIES = ['CopyA', 'Copy1', 'CopyB', 'CopyC', 'Copy2', 'CopyD'] as const
export type W2Copy = (typeof W2_COPIES)[number]

/** Only Copies A and D have a "Void" box. */
const VOID_COPIES: readonly W2Copy[] = ['CopyA', 'CopyD']

/**
 * A Copy A field's name on another copy: the copy's own name, the field number's leading 1
 * becomes 2 (f1_09 → f2_09, c1_3 → c2_3), and the box 12 lines are "Box12_ReadOrder".
 */
export function copyFieldName(copyAName: string, copy: W2Copy): string {
  if (copy === 'CopyA') return copyAName
  return copyAName
    .replace('.CopyA[0].', `.${copy}[0].`)
    .replace('.Line12_ReadOrder[0].', '.Box12_ReadOrder[0].')
    .replace(/\.([fc])1_(\d+\[\d+\])$/, (_, letter: string, rest: string) => `.${letter}2_${rest}`)
}

type FanKind = 'fanout' | 'moneyFan' | 'checkFan'

const A = 'topmostSubform[0].CopyA[0].'
const RIGHT = `${A}Col_Right[0].`
const LINE12 = `${RIGHT}Line12_ReadOrder[0].`

/** Each W-2 data key, how it is written, and its Copy A field. */
const W2_COPY_A: ReadonlyArray<[key: string, kind: FanKind, field: string]> = [
  ['void', 'checkFan', `${A}Void_ReadOrder[0].c1_1[0]`],
  ['employeeSsn', 'fanout', `${A}BoxA_ReadOrder[0].f1_01[0]`],
  ['ein', 'fanout', `${A}Col_Left[0].f1_02[0]`],
  ['employerNameAddress', 'fanout', `${A}Col_Left[0].f1_03[0]`],
  ['employeeFirstName', 'fanout', `${A}Col_Left[0].FirstName_ReadOrder[0].f1_05[0]`],
  ['employeeLastName', 'fanout', `${A}Col_Left[0].LastName_ReadOrder[0].f1_06[0]`],
  ['employeeSuffix', 'fanout', `${A}Col_Left[0].f1_07[0]`],
  ['employeeAddress', 'fanout', `${A}Col_Left[0].f1_08[0]`],
  ['box1Wages', 'moneyFan', `${RIGHT}Box1_ReadOrder[0].f1_09[0]`],
  ['box2FederalTax', 'moneyFan', `${RIGHT}f1_10[0]`],
  ['box3SsWages', 'moneyFan', `${RIGHT}Box3_ReadOrder[0].f1_11[0]`],
  ['box4SsTax', 'moneyFan', `${RIGHT}f1_12[0]`],
  ['box5MedicareWages', 'moneyFan', `${RIGHT}Box5_ReadOrder[0].f1_13[0]`],
  ['box6MedicareTax', 'moneyFan', `${RIGHT}f1_14[0]`],
  ['box7SsTips', 'moneyFan', `${RIGHT}Box7_ReadOrder[0].f1_15[0]`],
  ['box8AllocatedTips', 'moneyFan', `${RIGHT}f1_16[0]`],
  ['box10DependentCare', 'moneyFan', `${RIGHT}Box10_ReadOrder[0].f1_18[0]`],
  ['box11NonqualifiedPlans', 'moneyFan', `${RIGHT}f1_19[0]`],
  ['box12aCode', 'fanout', `${LINE12}f1_20[0]`],
  ['box12aAmount', 'moneyFan', `${LINE12}f1_21[0]`],
  ['box12bCode', 'fanout', `${LINE12}f1_22[0]`],
  ['box12bAmount', 'moneyFan', `${LINE12}f1_23[0]`],
  ['box12cCode', 'fanout', `${LINE12}f1_24[0]`],
  ['box12cAmount', 'moneyFan', `${LINE12}f1_25[0]`],
  ['box12dCode', 'fanout', `${LINE12}f1_26[0]`],
  ['box12dAmount', 'moneyFan', `${LINE12}f1_27[0]`],
  ['box13Statutory', 'checkFan', `${RIGHT}Statutory_ReadOrder[0].c1_2[0]`],
  ['box13Retirement', 'checkFan', `${RIGHT}Retirement_ReadOrder[0].c1_3[0]`],
  ['box13ThirdPartySick', 'checkFan', `${RIGHT}c1_4[0]`],
  ['box14Other', 'fanout', `${RIGHT}f1_28[0]`],
  ['box15State', 'fanout', `${A}Boxes15_ReadOrder[0].Box15_ReadOrder[0].f1_31[0]`],
  ['box15EmployerStateId', 'fanout', `${A}Boxes15_ReadOrder[0].f1_32[0]`],
  ['box16StateWages', 'moneyFan', `${A}Box16_ReadOrder[0].f1_35[0]`],
  ['box17StateTax', 'moneyFan', `${A}Box17_ReadOrder[0].f1_37[0]`],
  ['box18LocalWages', 'moneyFan', `${A}Box18_ReadOrder[0].f1_39[0]`],
  ['box19LocalTax', 'moneyFan', `${A}Box19_ReadOrder[0].f1_41[0]`],
  ['box20LocalityName', 'fanout', `${A}f1_43[0]`],
]

function fanEntry(kind: FanKind, fields: string[]): MapEntry {
  return { kind, fields }
}

/** The W-2 map (template "fw2"): every key fills its box on each copy that has it. */
export const W2_MAP: FormMap = Object.fromEntries(
  W2_COPY_A.map(([key, kind, field]) => {
    const copies = key === 'void' ? VOID_COPIES : W2_COPIES
    return [key, fanEntry(kind, copies.map((copy) => copyFieldName(field, copy)))]
  }),
)

const W3 = 'topmostSubform[0].Page1[0].'
const W3_BOXES = `${W3}Boxes1-14[0].`

/** The W-3 map (template "fw3"), one page. */
export const W3_MAP: FormMap = {
  totalFormsW2: { kind: 'text', field: `${W3}BoxesC-H[0].f1_02[0]` },
  ein: { kind: 'text', field: `${W3}BoxesC-H[0].f1_04[0]` },
  employerName: { kind: 'text', field: `${W3}BoxesC-H[0].f1_05[0]` },
  employerAddress: { kind: 'text', field: `${W3}BoxesC-H[0].f1_06[0]` },
  box1Wages: { kind: 'moneyFan', fields: [`${W3_BOXES}f1_08[0]`] },
  box2FederalTax: { kind: 'moneyFan', fields: [`${W3_BOXES}f1_09[0]`] },
  box3SsWages: { kind: 'moneyFan', fields: [`${W3_BOXES}f1_10[0]`] },
  box4SsTax: { kind: 'moneyFan', fields: [`${W3_BOXES}f1_11[0]`] },
  box5MedicareWages: { kind: 'moneyFan', fields: [`${W3_BOXES}f1_12[0]`] },
  box6MedicareTax: { kind: 'moneyFan', fields: [`${W3_BOXES}f1_13[0]`] },
  box7SsTips: { kind: 'moneyFan', fields: [`${W3_BOXES}f1_14[0]`] },
  box12aDeferredComp: { kind: 'moneyFan', fields: [`${W3_BOXES}Line12_ReadOrder[0].f1_19[0]`] },
  box15State: { kind: 'text', field: `${W3}f1_23[0]` },
  box16StateWages: { kind: 'moneyFan', fields: [`${W3}f1_25[0]`] },
  box17StateTax: { kind: 'moneyFan', fields: [`${W3}f1_26[0]`] },
  contactPerson: { kind: 'text', field: `${W3}f1_29[0]` },
  phone: { kind: 'text', field: `${W3}f1_30[0]` },
  email: { kind: 'text', field: `${W3}f1_32[0]` },
}
