import type { EstimateForm, EstimateLineForm } from '@/types/estimates'

export * from '@/types/estimates'

// The estimate screens edit their own copies of an estimate and its lines.
export type Estimate = EstimateForm
export type EstimateLineItem = EstimateLineForm
