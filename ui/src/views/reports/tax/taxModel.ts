import type { Form1099Report, Form1099Vendor, TaxForm, TaxLineMapping, TaxSummary, TaxSummaryLine } from '@/stores/taxReports'
import { formulaSafe } from '@/composables/useReportExport'

/** The five returns, in the order the "Return" list offers them. */
export const RETURNS: ReadonlyArray<{ value: string; label: string }> = [
  { value: 'schedule_c', label: 'Schedule C (Form 1040)' },
  { value: '1120s', label: 'Form 1120-S' },
  { value: '1065', label: 'Form 1065' },
  { value: '1120', label: 'Form 1120' },
  { value: '990', label: 'Form 990' },
]

/** The summary's lines as shown: the line kept off the return last, the others as received. */
export function linesShown(summary: TaxSummary): TaxSummaryLine[] {
  return [...summary.lines.filter((l) => l.code !== 'none'), ...summary.lines.filter((l) => l.code === 'none')]
}

/** Accounts with no line and a proposal. */
export function pendingSuggestions(mappings: readonly TaxLineMapping[]): number {
  return mappings.filter((m) => m.line === null && m.suggested !== null).length
}

/** A line as a choice reads: "{code} {label}", the label alone for "none". */
export function lineText(line: { code: string; label: string }): string {
  return line.code === 'none' ? line.label : `${line.code} ${line.label}`
}

/** A proposed code as the loaded return names it; the code alone when the return lacks it. */
export function suggestionText(form: TaxForm | null, code: string): string {
  const line = form?.lines.find((l) => l.code === code)
  return line ? lineText(line) : code
}

/** "Use the 1 suggestion", "Use the 3 suggestions", "Use the 0 suggestions". */
export function acceptLabel(n: number): string {
  return `Use the ${n} suggestion${n === 1 ? '' : 's'}`
}

/** The opening of the unmapped notice, before the accounts are listed. */
export function unmappedLead(n: number): string {
  return n === 1
    ? '1 account has activity but no line, so it is left out below: '
    : `${n} accounts have activity but no line, so they are left out below: `
}

/** A tax id as the 1099 report shows it: masked to its last four when it has four or more. */
export function taxIdShown(taxId: string | null | undefined): string {
  if (!taxId) return 'Not provided'
  return taxId.length >= 4 ? `***-**-${taxId.slice(-4)}` : taxId
}

/** A vendor's address on one line; "No address" when it has none. */
export function addressShown(v: Form1099Vendor): string {
  const place = [v.city, v.state, v.postal_code].filter((p) => p).join(', ')
  const parts = [v.address_line1, v.address_line2, place].filter((p) => p)
  return parts.length ? parts.join(', ') : 'No address'
}

/**
 * The 1099 report's own CSV: every cell in double quotes (inner quotes doubled) and made
 * formula-safe, lines joined by a line feed with none after the last.
 */
export function report1099Csv(report: Form1099Report): string {
  const selected = report.counts === 'selected'
  const header = ['Vendor Name', 'Tax ID Type', 'Tax ID', 'Address', 'Total Payments', 'Payment Count']
  if (selected) header.push('Paid', 'Not Counted')
  const lines = [header]
  for (const v of report.vendors) {
    const cells = [
      v.company_name,
      v.tax_id_type.toUpperCase(),
      v.tax_id ?? '',
      addressShown(v),
      v.total_payments.toFixed(2),
      String(v.payment_count),
    ]
    if (selected) cells.push((v.paid_total ?? v.total_payments).toFixed(2), (v.not_counted ?? 0).toFixed(2))
    lines.push(cells)
  }
  return lines.map((cells) => cells.map((c) => `"${formulaSafe(c).replace(/"/g, '""')}"`).join(',')).join('\n')
}
