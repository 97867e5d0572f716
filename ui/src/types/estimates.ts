import type { EstimateInput, EstimateLineItemInput } from '@/generated/commands'
import type { StoredRecord } from './stored'
import type { EstimateSummary } from '@/generated/commands'

export type EstimateStatus = EstimateInput['status'] & string

/** A line as the estimate form holds and sends it. */
export type EstimateLineForm = StoredRecord<
  EstimateLineItemInput,
  'line_order' | 'quantity' | 'unit_price' | 'discount_percent' | 'attributes' | 'tax_amount' | 'line_total'
>

/** An estimate as the estimate form holds and sends it: the record's input with the figures the core fills. */
export type EstimateForm = StoredRecord<
  Omit<EstimateInput, 'line_items'>,
  'expiry_date' | 'status' | 'subtotal' | 'tax_amount' | 'discount_amount' | 'discount_percent' | 'total' | 'notes' | 'terms' | 'footer'
> & {
  line_items: EstimateLineForm[]
}

export interface EstimateFilter {
  per_page: number
  status?: string
  customer_id?: number
}

export type { EstimateSummary }
