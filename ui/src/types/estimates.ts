import type { LineAttribute } from '@/types/invoices'

export type EstimateStatus = 'draft' | 'sent' | 'accepted' | 'rejected' | 'converted' | 'expired'

export interface EstimateLineItem {
  id?: number | null
  estimate_id?: number | null
  product_id?: number | null
  service_id?: number | null
  line_order: number
  description: string
  quantity: number
  unit_price: number
  discount_percent: number
  tax_rate_id?: number | null
  attributes: LineAttribute[]
  tax_amount: number
  line_total: number
}

export interface Estimate {
  id?: number | null
  estimate_number: string
  customer_id: number
  estimate_date: string
  expiry_date: string | null
  status: EstimateStatus
  subtotal: number
  tax_amount: number
  discount_amount: number
  discount_percent: number
  total: number
  notes: string | null
  terms: string | null
  footer: string | null
  converted_to_invoice_id?: number | null
  converted_at?: string | null
  line_items: EstimateLineItem[]
  created_at?: string | null
  updated_at?: string | null
  row_version?: number
}

export interface EstimateSummary {
  id: number
  estimate_number: string
  customer_id: number
  customer_name: string
  estimate_date: string
  expiry_date: string | null
  status: EstimateStatus
  total: number
}

export interface EstimateFilter {
  per_page: number
  status?: string
  customer_id?: number
}
