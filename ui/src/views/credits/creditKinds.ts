/**
 * What the credits screen needs to know of the party whose credits it shows: a customer's credit
 * memos (and bad-debt write-offs) or what a vendor owes back (credits and prepayments). Each kind
 * names its words, its commands and what its rows offer; the screen is the same for both.
 */
import { creditCommands } from '@/stores/credits'
import { customerMemo, vendorMemo, type CreditMemoKind } from './creditMemo'
import { cents, isVoided, remaining, type CreditAccount, type CreditAmounts, type CreditPartyRecord } from './creditModel'
import type { PartyCredit } from '@/types/credits'
export type { PartyCredit } from '@/types/credits'

export type CreditParty = 'customer' | 'vendor'

export interface CreditBank {
  id: number
  name: string
  is_active?: boolean | null
  account_type?: string | null
}
/** An open invoice or bill a credit can be applied to. */
export interface OpenDocument {
  id: number
  partyId: number
  number: string
  due: number
  status: string
}
export interface CreditRefund {
  creditId: number
  amount: number
  date: string
  bankAccountId: number | null
  /** How the customer was paid back, and its check number or reference; a vendor's has none. */
  method: string
  reference: string
}

export interface CreditKind {
  party: CreditParty
  /** The page's test id and the start of its rows' ids: cc for customers, vc for vendors. */
  testId: string
  prefix: 'cc' | 'vc'
  title: string
  blurb: string
  /** The party column's heading, and the route's query key that shows one party's credits. */
  partyHeading: string
  queryKey: string
  emptyText: string
  filteredText: string
  /** The document a credit is applied to. */
  document: 'invoice' | 'bill'
  partyId: (c: PartyCredit) => number
  partyName: (c: PartyCredit) => string | null
  /** How the kind's credit memo is issued. */
  memo: CreditMemoKind
  /** A customer's credit memos print and go by e-mail. */
  memos: boolean
  /** A vendor's credits list the goods sent back under the vendor. */
  listsReturnedGoods: boolean
  /** A customer's refund is by card, check, transfer or cash, with a reference. */
  refundMethods: boolean
  refundBlurb: string
  refundBankLabel: string
  defaultRefundBank: (banks: CreditBank[]) => number | null
  statusClass: (c: PartyCredit) => Record<string, boolean>
  /** What a row's refunded money shows beside its state (customers). */
  showsRefund: boolean
  voidable: (c: PartyCredit) => boolean
  voidQuestion: (c: PartyCredit, amount: string) => string
  voidFailed: string
  loadFailed: string
  listParties: () => Promise<CreditPartyRecord[]>
  listDocuments: () => Promise<OpenDocument[]>
  listCredits: () => Promise<PartyCredit[]>
  apply: (creditId: number, documentId: number, amount: number) => Promise<unknown>
  refund: (r: CreditRefund) => Promise<unknown>
  voidCredit: (creditId: number) => Promise<unknown>
}

const nothingLeft = (c: PartyCredit) => (c.applied_amount ?? 0) < 0.005 && (c.refunded_amount ?? 0) < 0.005

export const creditKinds: Record<CreditParty, CreditKind> = {
  customer: {
    party: 'customer',
    testId: 'customer-credits',
    prefix: 'cc',
    title: 'Customer Credits',
    blurb: "Credit memos that reduce a customer's balance; apply them to open invoices, or refund them to the customer",
    partyHeading: 'Customer',
    queryKey: 'customer',
    emptyText: 'No customer credits yet',
    filteredText: "Showing one customer's credits.",
    document: 'invoice',
    partyId: (c) => c.customer_id ?? 0,
    partyName: (c) => c.customer_name ?? null,
    memo: customerMemo,
    memos: true,
    listsReturnedGoods: false,
    refundMethods: true,
    refundBlurb:
      'Pay the credit back to the customer rather than leave it against their next invoice. Choose the account the money leaves from — for a card refund, the account your card processor draws refunds from.',
    refundBankLabel: 'From account',
    defaultRefundBank: (banks) => banks.find((b) => b.account_type !== 'credit_card')?.id ?? null,
    statusClass: (c) => ({ 'badge-success': c.status === 'open', 'badge-danger': isVoided(c) }),
    showsRefund: true,
    voidable: (c) => !isVoided(c) && !c.is_write_off && nothingLeft(c),
    voidQuestion: (c, amount) =>
      `Void credit ${c.credit_number} (${amount})? Its entry is reversed, anything restocked leaves stock again, and the tax goes back on the sales tax report.`,
    voidFailed: 'Could not void the credit: ',
    loadFailed: 'Failed to load customer credits:',
    listParties: async () => (await creditCommands.getCustomers({ filter: {} })) ?? [],
    listDocuments: async () =>
      ((await creditCommands.getInvoices({ filter: {} })) ?? []).map((i) => ({
        id: i.id,
        partyId: i.customer_id,
        number: i.invoice_number,
        due: i.balance_due,
        status: i.status,
      })),
    listCredits: async () => (await creditCommands.listCustomerCredits({ customerId: null })) ?? [],
    apply: (creditId, invoiceId, amount) => creditCommands.applyCustomerCredit({ creditId, invoiceId, amount }),
    refund: (r) =>
      creditCommands.refundCustomerCredit({
        refund: {
          credit_id: r.creditId,
          amount: r.amount,
          refund_date: r.date,
          bank_account_id: r.bankAccountId,
          method: r.method,
          reference: r.reference.trim() || null,
        },
      }),
    voidCredit: (creditId) => creditCommands.voidCustomerCredit({ creditId }),
  },
  vendor: {
    party: 'vendor',
    testId: 'vendor-credits',
    prefix: 'vc',
    title: 'Vendor Credits',
    blurb: 'Credit memos from vendors; apply them to open bills',
    partyHeading: 'Vendor',
    queryKey: 'vendor',
    emptyText: 'No vendor credits yet',
    filteredText: "Showing only the chosen vendor's credits.",
    document: 'bill',
    partyId: (c) => c.vendor_id ?? 0,
    partyName: (c) => c.vendor_name ?? null,
    memo: vendorMemo,
    memos: false,
    listsReturnedGoods: true,
    refundMethods: false,
    refundBlurb:
      'The vendor sent the money back, rather than leaving it against the next order. Choose the account it arrived in — a credit card is a valid choice, and reduces what you owe on the card.',
    refundBankLabel: 'Refunded to',
    defaultRefundBank: (banks) => banks[0]?.id ?? null,
    statusClass: (c) => ({ 'badge-success': c.status !== 'applied' }),
    showsRefund: false,
    voidable: (c) => !!c.is_prepayment && c.status !== 'void' && nothingLeft(c),
    voidQuestion: (c, amount) =>
      `Void prepayment ${c.credit_number} (${amount})? The payment is reversed and the money is back in the account it left.`,
    voidFailed: 'Could not void: ',
    loadFailed: 'Failed to load vendor credits:',
    listParties: async () => (await creditCommands.getVendors({ filter: {} })) ?? [],
    listDocuments: async () =>
      ((await creditCommands.getBills({ filter: {} })) ?? []).map((b) => ({
        id: b.id,
        partyId: b.vendor_id,
        number: b.bill_number,
        due: b.balance_due ?? 0,
        status: b.status,
      })),
    listCredits: async () => (await creditCommands.listVendorCredits({ vendorId: null })) ?? [],
    apply: (creditId, billId, amount) => creditCommands.applyVendorCredit({ creditId, billId, amount }),
    refund: (r) =>
      creditCommands.refundVendorCredit({
        creditId: r.creditId,
        amount: r.amount,
        refundDate: r.date,
        bankAccountId: r.bankAccountId,
      }),
    voidCredit: (creditId) => creditCommands.voidVendorPrepayment({ creditId }),
  },
}

/** What is left on a credit to the cent, never below nothing. */
export function leftOn(c: PartyCredit): number {
  return Math.max(0, cents(remaining(c)))
}
