/** The arithmetic the credit screens share: what is left on a credit and a line's figures. */
import type { CreditAmounts } from '@/types/credits'
export type { CreditAmounts } from '@/types/credits'

/** Rounded to cents, halves upward. */
export function cents(value: number): number {
  return Math.round((Number(value) || 0) * 100) / 100
}

export function isVoided(c: CreditAmounts): boolean {
  return c.status === 'void' || !!c.voided_at
}

/** What is left to apply or refund: nothing once void. */
export function remaining(c: CreditAmounts): number {
  if (isVoided(c)) return 0
  return (c.amount ?? 0) - (c.applied_amount ?? 0) - (c.refunded_amount ?? 0)
}

/** A line's amount: quantity × price, to cents; what is not a number counts as 0. */
export function lineAmount(quantity: unknown, price: unknown): number {
  return cents((Number(quantity) || 0) * (Number(price) || 0))
}

export interface CreditLineFigures {
  quantity: unknown
  price: unknown
  rate: number | null
}

/** Subtotal, sales tax and total of itemised lines, each line's tax rounded on its own. */
export function creditTotals(lines: CreditLineFigures[]): { subtotal: number; tax: number; total: number } {
  let subtotal = 0
  let tax = 0
  for (const l of lines) {
    const amount = lineAmount(l.quantity, l.price)
    subtotal += amount
    tax += cents((amount * (l.rate ?? 0)) / 100)
  }
  subtotal = cents(subtotal)
  tax = cents(tax)
  return { subtotal, tax, total: cents(subtotal + tax) }
}

/**
 * Credit amounts spread over open invoices, oldest first, after what the cash already pays on
 * each: one use per credit and invoice it touches.
 */
export function spreadCreditUses(
  credits: { id: number; amount: number }[],
  invoices: { id: number; balance_due: number }[],
  paid: Record<number, number>,
): { credit_id: number; invoice_id: number; amount: number }[] {
  const room = invoices.map((i) => ({ id: i.id, left: cents(i.balance_due - (Number(paid[i.id]) || 0)) }))
  const uses: { credit_id: number; invoice_id: number; amount: number }[] = []
  for (const c of credits) {
    let left = cents(c.amount)
    for (const r of room) {
      if (left <= 0.005) break
      if (r.left <= 0.005) continue
      const take = cents(Math.min(left, r.left))
      uses.push({ credit_id: c.id, invoice_id: r.id, amount: take })
      r.left = cents(r.left - take)
      left = cents(left - take)
    }
  }
  return uses
}

/** A vendor's address as the prepayment's check prints it. */
export interface PayeeAddress {
  address_line1?: string | null
  address_line2?: string | null
  city?: string | null
  state?: string | null
  postal_code?: string | null
}

/** The two address lines and city, state and ZIP joined by blanks; blank lines dropped, null when none is left. */
export function prepaymentPayeeAddress(v: PayeeAddress): string | null {
  const place = [v.city, v.state, v.postal_code].filter((p) => p && p.trim()).join(' ')
  const lines = [v.address_line1 ?? '', v.address_line2 ?? '', place].filter((l) => l.trim())
  return lines.length ? lines.join('\n') : null
}

/** "Check {reference} {company}.pdf" with every run of blanks made one (the reference may be empty). */
export function prepaymentCheckFileName(reference: string, company: string): string {
  return `Check ${reference} ${company}.pdf`.replace(/\s+/g, ' ')
}

/** A customer or vendor as the forms that issue credits, and the e-mail, ask for them. */
export interface CreditPartyRecord {
  id: number
  display_name?: string | null
  company_name?: string
  email?: string | null
  address_line1?: string | null
  address_line2?: string | null
  city?: string | null
  state?: string | null
  postal_code?: string | null
}
export interface CreditAccount {
  id: number
  account_number: string
  name: string
  category?: string | null
  account_type_id?: number | null
}
