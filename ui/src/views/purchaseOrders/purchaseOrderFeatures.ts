/**
 * The parts of the purchase-order screens whose commands this build carries; a control whose
 * commands are not built yet stays hidden until its entry is switched on.
 */
export interface PurchaseOrderFeatures {
  /** The order's attachment list (`get_attachments`). */
  attachments: boolean
}

export const purchaseOrderFeatures: PurchaseOrderFeatures = {
  attachments: true,
}
