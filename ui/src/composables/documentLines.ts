/**
 * The arithmetic of a purchase's lines (a bill's, a purchase order's): each line quantity times
 * cost; the subtotal their sum; the total the subtotal and the tax typed for the whole document; a
 * bill's balance what is unpaid. `round` is how each figure is rounded: a bill rounds to cents, a
 * purchase order keeps the products as they come.
 */

/** A purchase line's figures: what is bought and at what cost. */
export interface PurchaseLine {
  quantity: number
  unit_price: number
  line_total: number
}

/** What a purchase document carries for its lines' arithmetic. */
export interface PurchaseDocument {
  line_items: PurchaseLine[]
  subtotal: number
  tax_amount: number
  total: number
  amount_paid?: number
  balance_due?: number
}

export type Rounding = (amount: number) => number

const asIs: Rounding = (n) => n

/** The document's subtotal, total (and balance, where it keeps one) again from its lines' totals and tax. */
export function figurePurchase(doc: PurchaseDocument, round: Rounding = asIs): void {
  const subtotal = doc.line_items.reduce((sum, l) => sum + (Number(l.line_total) || 0), 0)
  doc.subtotal = round(subtotal)
  doc.total = round(doc.subtotal + (Number(doc.tax_amount) || 0))
  if ('balance_due' in doc) doc.balance_due = round(doc.total - (Number(doc.amount_paid) || 0))
}

/** A line's total again from its quantity and cost (`lines` absent: every line's), then the document's figures. */
export function figurePurchaseLines(doc: PurchaseDocument, round: Rounding = asIs, lines: PurchaseLine[] = doc.line_items): void {
  for (const l of lines) l.line_total = round((Number(l.quantity) || 0) * (Number(l.unit_price) || 0))
  figurePurchase(doc, round)
}
