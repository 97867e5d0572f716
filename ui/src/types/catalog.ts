import type { InventoryValuationLine, Product, ServiceListRow } from '@/generated/commands'

export interface StockChange {
  productId: number
  quantityChange: number
  adjustmentType: 'adjustment_add' | 'adjustment_remove'
  notes: string | null
}

/** A product as the list answers it: a stored row. */
export interface ProductRow extends Product {
  id: number
}
