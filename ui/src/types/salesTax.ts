import type { SalesTaxCollectedInput } from '@/generated/commands'

export type JurisdictionType = 'state' | 'county' | 'city' | 'special'

export type FilingFrequency = 'monthly' | 'quarterly' | 'annual'

export type FilingStatus = 'draft' | 'filed' | 'paid'

/** A tax jurisdiction as the core sends and takes it (the list leaves out `created_at`). */
export interface TaxJurisdiction {
  id?: number | null
  name: string
  jurisdiction_type: JurisdictionType
  state_code?: string | null
  tax_rate: number
  is_active: boolean
  filing_frequency: FilingFrequency
  next_filing_date?: string | null
  created_at?: string | null
  rate_updated_at?: string | null
  freight_taxable: boolean
}

export interface JurisdictionFilter {
  is_active?: boolean
  jurisdiction_type?: string
  state_code?: string
}

export interface SalesTaxReportRow {
  jurisdiction_id: number
  jurisdiction_name: string
  jurisdiction_type: JurisdictionType
  state_code: string | null
  tax_rate: number
  total_taxable_sales: number
  total_tax_collected: number
  invoice_count: number
  zero_rate: boolean
  total_untaxed_sales: number
  gross_sales?: number | null
  exempt_sales?: number | null
}

export interface SalesTaxReport {
  period_start: string
  period_end: string
  jurisdictions: SalesTaxReportRow[]
  total_gross_sales: number
  total_taxable_sales: number
  total_exempt_sales: number
  total_tax_collected: number
  total_zero_rate_sales?: number | null
  /** Tax the period's documents posted to sales tax payable that no jurisdiction's line holds. */
  tax_without_jurisdiction?: number | null
  /** The rates that charged it, by name. */
  rates_without_jurisdiction?: UnassignedRate[] | null
}

/** A rate that charged tax in the period without naming a jurisdiction. */
export interface UnassignedRate {
  rate_id: number
  name: string
  rate: number
  tax_charged: number
}

export interface SalesTaxFiling {
  id?: number | null
  jurisdiction_id: number
  period_start: string
  period_end: string
  gross_sales: number
  taxable_sales: number
  exempt_sales: number
  tax_collected: number
  tax_due: number
  adjustments: number
  status: FilingStatus
  filed_at?: string | null
  paid_at?: string | null
  confirmation_number?: string | null
  notes?: string | null
  created_at?: string | null
  jurisdiction_name?: string | null
}

export interface SalesTaxFilingListRow {
  id: number
  jurisdiction_id: number
  jurisdiction_name: string
  period_start: string
  period_end: string
  gross_sales: number
  taxable_sales: number
  tax_collected: number
  tax_due: number
  status: FilingStatus
  filed_at: string | null
  paid_at: string | null
}

export interface FilingFilter {
  jurisdiction_id?: number
  status?: FilingStatus
}

export interface UpcomingFiling {
  jurisdiction_id: number
  jurisdiction_name: string
  filing_frequency: FilingFrequency
  next_filing_date: string
  days_until_due: number
  estimated_tax_due: number
}

export type SalesTaxCollected = SalesTaxCollectedInput

export interface FilingPayment {
  bankAccountId: number | null
  paymentDate: string
  amount: number
}

/** A jurisdiction as the lists answer it: a stored row. */
export interface TaxJurisdictionRow extends TaxJurisdiction {
  id: number
}
