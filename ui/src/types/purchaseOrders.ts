/** The purchase-order records as the core reads and writes them. */
import type { PurchaseOrderInput, PurchaseOrderLineItemInput, LineAttribute } from '@/generated/commands'
import type { StoredRecord } from './stored'
import type { Owned } from '@/lib/invoke'
import type { GivenFilter, Stored } from '@/lib/rows'
import type { PurchaseOrderFilterInput } from '@/generated/commands'
import type { PurchaseOrderReceiptItem } from '@/generated/commands'
import type { PurchaseOrderSummary, PurchaseOrderReceipt } from '@/generated/commands'
import type {
  ConvertToBillRequestInput,
  BillFromOrderRequestInput,
  ReceiveItemsRequestInput,
} from '@/generated/commands'

export type PurchaseOrderStatus = 'draft' | 'sent' | 'partial' | 'received' | 'cancelled'

export type { LineAttribute }

/** A line as the order form holds it: the line the core takes, in its place on the order. */
export type PurchaseOrderLine = Omit<PurchaseOrderLineItemInput, 'attributes' | 'row_version'> & {
  attributes?: LineAttribute[]
  line_order: number
}

/** An order as the order form holds and sends it. */
export type PurchaseOrderForm = StoredRecord<Omit<PurchaseOrderInput, 'status' | 'line_items'>> & {
  status: PurchaseOrderStatus
  line_items: PurchaseOrderLine[]
}

export type PurchaseOrderFilter = GivenFilter<PurchaseOrderFilterInput>

export type ReceiveItemsRequest = ReceiveItemsRequestInput

export type BillFromOrderRequest = BillFromOrderRequestInput

export type ConvertToBillRequest = ConvertToBillRequestInput

export type { PurchaseOrderSummary, PurchaseOrderReceipt }

/** A receipt of goods as the order page lists it: a stored row, its lines stored rows too. */
export type StoredReceipt = Stored<Owned<PurchaseOrderReceipt>> & { items: Stored<Owned<PurchaseOrderReceiptItem>>[] }
