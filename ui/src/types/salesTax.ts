import type { SalesTaxCollectedInput, TaxJurisdiction } from '@/generated/commands'
import type {
  RateWithoutJurisdiction as RateWithoutJurisdictionRecord,
  UpcomingSalesTaxFiling as UpcomingSalesTaxFilingRecord,
} from '@/generated/commands'
import type { Owned } from '@/lib/invoke'
import type { TaxJurisdictionFilterInput } from '@/generated/commands'

export type JurisdictionType = 'state' | 'county' | 'city' | 'special'

export type FilingFrequency = 'monthly' | 'quarterly' | 'annual'

export type FilingStatus = 'draft' | 'filed' | 'paid'

export type JurisdictionFilter = TaxJurisdictionFilterInput

/** A rate that charged tax in the period without naming a jurisdiction. */
export type UnassignedRate = Owned<RateWithoutJurisdictionRecord>

export interface FilingFilter {
  jurisdiction_id?: number
  status?: FilingStatus
}

export type UpcomingFiling = Owned<UpcomingSalesTaxFilingRecord>

export interface FilingPayment {
  bankAccountId: number | null
  paymentDate: string
  amount: number
}

/** A jurisdiction as the lists answer it: a stored row. */
export interface TaxJurisdictionRow extends TaxJurisdiction {
  id: number
}
