import type { InventoryValuationLine, ServiceListRow } from '@/generated/commands'

export interface Product {
  id?: number | null
  sku: string | null
  name: string
  description: string | null
  category_id?: number | null
  unit_price: number
  cost_price: number
  track_inventory: boolean
  quantity_on_hand: number
  reorder_point: number
  reorder_quantity: number
  unit_of_measure: string
  income_account_id?: number | null
  expense_account_id?: number | null
  asset_account_id?: number | null
  tax_rate_id?: number | null
  vendor_id?: number | null
  is_taxable: boolean
  is_service: boolean
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
  row_version?: number
}

export interface StockAdjustment {
  id: number
  product_id: number
  adjustment_type: string
  quantity_change: number
  quantity_before: number
  quantity_after: number
  unit_cost: number | null
  reference_type: string | null
  reference_id: number | null
  notes: string | null
  adjusted_by: string | null
  adjusted_at: string | null
}

export interface StockChange {
  productId: number
  quantityChange: number
  adjustmentType: 'adjustment_add' | 'adjustment_remove'
  notes: string | null
}

export interface Service {
  id?: number | null
  code?: string | null
  name: string
  description?: string | null
  default_price: number
  income_account_id?: number | null
  tax_rate_id?: number | null
  is_taxable: boolean
  is_active: boolean
  created_at?: string | null
  updated_at?: string | null
  row_version?: number
}

export type { ServiceListRow }

export interface InventoryValuation {
  as_of_date: string
  lines: InventoryValuationLine[]
  total_value: number
  inventory_account: string
  ledger_balance: number
  difference: number
  last_valued_on: string | null
  warnings: string[]
  blocked: string | null
}

export type { InventoryValuationLine }

/** A product as the list answers it: a stored row. */
export interface ProductRow extends Product {
  id: number
}

export interface CatalogReplies {
}
