import { localDate, toIsoDate } from '@/lib/dates'
import { formatCurrency, formatShortDate, roundCents } from '@/lib/format'
import type { JurisdictionType, FilingFrequency, FilingStatus, JurisdictionFilter, FilingFilter, UpcomingFiling, FilingPayment, UnassignedRate } from '@/types/salesTax'
import type { SalesTaxCollected, SalesTaxFiling, SalesTaxFilingInput, SalesTaxFilingListRow, SalesTaxReport, SalesTaxReportRow, TaxJurisdiction, TaxJurisdictionInput } from '@/generated/commands'
export type { JurisdictionType, FilingFrequency, FilingStatus, JurisdictionFilter, FilingFilter, UpcomingFiling, FilingPayment } from '@/types/salesTax'
export type { TaxJurisdiction, TaxJurisdictionInput, TaxJurisdictionListRow, SalesTaxReportRow, SalesTaxReport, SalesTaxFiling, SalesTaxFilingInput, SalesTaxFilingListRow, SalesTaxCollected } from '@/generated/commands'

export interface Period {
  start: string
  end: string
}

/** "county" → "County". */
export function capitalized(word: string | null | undefined): string {
  return word ? word.charAt(0).toUpperCase() + word.slice(1) : ''
}

/** A published rate: three decimals and "%". */
export function rateText(rate: number | null | undefined): string {
  return `${Number(rate ?? 0).toFixed(3)}%`
}

/** The dialog's form: a new jurisdiction's defaults, or a copy of the row being edited. */
export function jurisdictionForm(row?: TaxJurisdictionInput | null): TaxJurisdictionInput {
  if (!row) {
    return {
      name: '',
      jurisdiction_type: 'state',
      state_code: '',
      tax_rate: 0,
      is_active: true,
      filing_frequency: 'monthly',
      next_filing_date: '',
      freight_taxable: false,
    }
  }
  return {
    id: row.id,
    name: row.name,
    jurisdiction_type: row.jurisdiction_type,
    state_code: row.state_code ?? '',
    tax_rate: row.tax_rate,
    is_active: row.is_active,
    filing_frequency: row.filing_frequency,
    next_filing_date: row.next_filing_date ?? '',
    freight_taxable: row.freight_taxable,
  }
}

/** What a save sends: the form, with an empty state code and next filing date left out. */
export function jurisdictionToSave(form: TaxJurisdictionInput, editing: boolean): TaxJurisdictionInput {
  const out: TaxJurisdictionInput = {
    name: form.name,
    jurisdiction_type: form.jurisdiction_type,
    tax_rate: Number(form.tax_rate),
    is_active: form.is_active,
    filing_frequency: form.filing_frequency,
    freight_taxable: form.freight_taxable,
  }
  if (editing && form.id != null) out.id = form.id
  if (form.state_code) out.state_code = form.state_code
  if (form.next_filing_date) out.next_filing_date = form.next_filing_date
  return out
}

/** The list filter of the jurisdictions screen's two choices. */
export function jurisdictionFilter(type: string, status: 'all' | 'active' | 'inactive'): JurisdictionFilter {
  const filter: JurisdictionFilter = {}
  if (type) filter.jurisdiction_type = type
  if (status === 'active') filter.is_active = true
  if (status === 'inactive') filter.is_active = false
  return filter
}

/** The ids of the jurisdictions an active tax rate points at: the others are not charged. */
export function chargedJurisdictions(rates: readonly { jurisdiction_id?: number | null; is_active?: boolean }[]): Set<number> {
  const ids = new Set<number>()
  for (const r of rates) if (r.is_active !== false && r.jurisdiction_id != null) ids.add(r.jurisdiction_id)
  return ids
}

/** The report's period buttons: from the first day of this month, calendar quarter or year to today. */
export function reportPeriod(which: 'month' | 'quarter' | 'year', now = new Date()): Period {
  const end = toIsoDate(now)
  const y = now.getFullYear()
  const month = now.getMonth() + 1
  if (which === 'month') return { start: toIsoDate(localDate(y, month, 1)), end }
  if (which === 'quarter') return { start: toIsoDate(localDate(y, Math.floor((month - 1) / 3) * 3 + 1, 1)), end }
  return { start: toIsoDate(localDate(y, 1, 1)), end }
}

/** The filing dialog's period buttons: the whole previous month or calendar quarter. */
export function lastPeriod(which: 'month' | 'quarter', now = new Date()): Period {
  const y = now.getFullYear()
  const month = now.getMonth() + 1
  if (which === 'month') {
    // Day 0 of this month is the last day of the previous one.
    return { start: toIsoDate(localDate(y, month - 1, 1)), end: toIsoDate(localDate(y, month, 0)) }
  }
  const thisQuarter = Math.floor((month - 1) / 3) * 3 + 1
  return { start: toIsoDate(localDate(y, thisQuarter - 3, 1)), end: toIsoDate(localDate(y, thisQuarter, 0)) }
}

/** The filing saved from the figures: tax due is what was collected plus the adjustments. */
export function filingFromFigures(
  figures: SalesTaxFilingInput,
  jurisdictionId: number,
  adjustments: number,
  notes: string,
): SalesTaxFilingInput {
  const adj = Number(adjustments) || 0
  const filing: SalesTaxFilingInput = {
    ...figures,
    jurisdiction_id: jurisdictionId,
    adjustments: adj,
    tax_due: roundCents(figures.tax_collected + adj),
    status: 'draft',
  }
  delete filing.notes
  if (notes.trim()) filing.notes = notes
  return filing
}

/** A deadline a week or less away is shown with its count of days, in red. */
export function deadlineIsNear(upcoming: UpcomingFiling): boolean {
  return upcoming.days_until_due <= 7
}

/** The account a payment is proposed from: the first checking account, else the first. */
export function proposedBankAccount(accounts: readonly { id: number; account_type?: string | null }[]): number | null {
  return (accounts.find((a) => a.account_type === 'checking') ?? accounts[0])?.id ?? null
}

/** A period as the filing list shows it: "Jan 1, 2024 - Jan 31, 2024", dates in the page's one form. */
export function filingPeriodText(start: string, end: string): string {
  return `${formatShortDate(start)} - ${formatShortDate(end)}`
}


/**
 * What the report says of tax charged under rates with no jurisdiction: which rates, what they
 * charged, and why their sales read as exempt. Empty when there are none.
 */
export function unassignedRatesSentence(rates: readonly UnassignedRate[]): string {
  if (rates.length === 0) return ''
  const named = rates.map((r) => `${r.name} (${rateText(r.rate)}, ${formatCurrency(r.tax_charged)} charged)`)
  const list = named.length === 1 ? named[0] : `${named.slice(0, -1).join(', ')} and ${named[named.length - 1]}`
  const subject = rates.length === 1 ? 'This rate is' : 'These rates are'
  return (
    `Tax was charged under ${rates.length === 1 ? 'a rate' : 'rates'} with no jurisdiction: ${list}. ` +
    `${subject} on no return, so ${rates.length === 1 ? 'its' : 'their'} sales show here as exempt. ` +
    `Attach ${rates.length === 1 ? 'it' : 'each'} to a jurisdiction to report ${rates.length === 1 ? 'it' : 'them'}.`
  )
}
