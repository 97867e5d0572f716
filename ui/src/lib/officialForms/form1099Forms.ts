/**
 * The official 1099-NEC and 1096: the data each form gets from the year's 1099 report and the
 * company settings, and the two actions of the 1099 report screen that fill and save them (maps
 * in ./form1099Maps).
 */
import { toCents } from '@/lib/format'
import { invokeCommand } from '@/lib/invoke'
import { notify } from '@/stores/dialogs'
import type { Form1099Report, Form1099Vendor } from '@/stores/taxReports'
import type { CompanySettings } from '@/types/settings'
import { fillAndSaveForm, fillMergeAndSave, type SaveOutcome } from './filler'
import { F1096_MAP, F1099NEC_MAP } from './form1099Maps'
import { cityLine, sumCents } from './w2Forms'

export type PayerSettings = Pick<
  CompanySettings,
  'company_name' | 'address_line1' | 'address_line2' | 'city' | 'state' | 'postal_code' | 'tax_id' | 'phone' | 'email'
>

const present = (parts: Array<string | null | undefined>): string[] => parts.filter((p): p is string => !!p && p.trim() !== '')

/** A street line with its second line after a comma ("1 Main St, Suite 4"). */
const streetLine = (line1: string | null | undefined, line2: string | null | undefined) => present([line1, line2]).join(', ')

/**
 * The vendors that get a form: those the report lists with an amount. A report made without a
 * threshold also lists vendors whose counted payments come to nothing, and a 1099-NEC for $0.00
 * reports nothing.
 */
export function recipientsOf(report: Form1099Report): Form1099Vendor[] {
  return report.vendors.filter((v) => toCents(v.total_payments) > 0)
}

/** The payer's box: name, street, city line and telephone, one to a line. */
export function payerBlock(settings: PayerSettings): string {
  return present([
    settings.company_name,
    streetLine(settings.address_line1, settings.address_line2),
    cityLine(settings.city, settings.state, settings.postal_code),
    settings.phone,
  ]).join('\n')
}

/** The data of one recipient's official 1099-NEC. */
export function form1099NecData(year: number, settings: PayerSettings, v: Form1099Vendor): Record<string, unknown> {
  return {
    // The form prints the "20" of "For calendar year 20__"; its field takes the last two digits.
    calendarYear: String(year).slice(-2),
    payerNameAddress: payerBlock(settings),
    payerTin: settings.tax_id,
    recipientTin: v.tax_id,
    recipientName: v.company_name,
    recipientStreet: streetLine(v.address_line1, v.address_line2),
    recipientCityLine: cityLine(v.city, v.state, v.postal_code),
    box1Nonemployee: v.total_payments,
  }
}

/** An SSN as written (123-45-6789) goes in the 1096's box 2; any other number is an EIN, box 1. */
const SSN_SHAPE = /^\d{3}-\d{2}-\d{4}$/

/** The data of the official 1096 sent with the year's 1099-NEC forms. */
export function form1096Data(recipients: Form1099Vendor[], settings: PayerSettings): Record<string, unknown> {
  const tin = settings.tax_id?.trim() ?? ''
  const ssn = SSN_SHAPE.test(tin)
  return {
    filerName: settings.company_name,
    filerStreet: streetLine(settings.address_line1, settings.address_line2),
    filerCityLine: cityLine(settings.city, settings.state, settings.postal_code),
    contactPerson: settings.company_name,
    phone: settings.phone,
    email: settings.email,
    box1Ein: ssn ? null : tin,
    box2Ssn: ssn ? tin : null,
    box3TotalForms: String(recipients.length),
    box5TotalAmount: sumCents(recipients.map((v) => v.total_payments)),
    formType: '1099-NEC',
  }
}

const NOTHING_SAVED: SaveOutcome = { saved: false, path: null, failedFields: [] }

/** The year's recipients and the payer, or null (after saying so) when there is no recipient. */
async function recipientsAndPayer(year: number, threshold: number): Promise<[Form1099Vendor[], PayerSettings] | null> {
  const [report, settings] = await Promise.all([
    invokeCommand('get_1099_report', { taxYear: year, threshold }),
    invokeCommand('get_company_settings'),
  ])
  const recipients = recipientsOf(report)
  if (!recipients.length) {
    notify(`No 1099-NEC recipients for ${year}.`)
    return null
  }
  return [recipients, settings]
}

/**
 * "Official 1099-NEC PDF": one filled, flattened 1099-NEC (all five copies) per recipient of the
 * report made with this threshold, merged into one file. Resolves when saved or cancelled, naming
 * the fields the template lacked; rejects with the failure's text.
 */
export async function fillOfficial1099Nec(taxYear: number, threshold: number): Promise<SaveOutcome> {
  const found = await recipientsAndPayer(taxYear, threshold)
  if (!found) return NOTHING_SAVED
  const [recipients, settings] = found
  return fillMergeAndSave(
    'f1099nec',
    F1099NEC_MAP,
    recipients.map((v) => form1099NecData(taxYear, settings, v)),
    `Form1099NEC_${taxYear}.pdf`,
  )
}

/** "Official 1096 PDF": the count and total of the year's 1099-NEC forms on the 1096. */
export async function fillOfficial1096(taxYear: number, threshold: number): Promise<SaveOutcome> {
  const found = await recipientsAndPayer(taxYear, threshold)
  if (!found) return NOTHING_SAVED
  const [recipients, settings] = found
  return fillAndSaveForm('f1096', F1096_MAP, form1096Data(recipients, settings), `Form1096_${taxYear}.pdf`)
}

