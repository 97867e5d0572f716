import type { SalesTaxCollectedInput, TaxJurisdiction } from '@/generated/commands'

export type JurisdictionType = 'state' | 'county' | 'city' | 'special'

export type FilingFrequency = 'monthly' | 'quarterly' | 'annual'

export type FilingStatus = 'draft' | 'filed' | 'paid'

export interface JurisdictionFilter {
  is_active?: boolean
  jurisdiction_type?: string
  state_code?: string
}

/** A rate that charged tax in the period without naming a jurisdiction. */
export interface UnassignedRate {
  rate_id: number
  name: string
  rate: number
  tax_charged: number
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

export interface FilingPayment {
  bankAccountId: number | null
  paymentDate: string
  amount: number
}

/** A jurisdiction as the lists answer it: a stored row. */
export interface TaxJurisdictionRow extends TaxJurisdiction {
  id: number
}
