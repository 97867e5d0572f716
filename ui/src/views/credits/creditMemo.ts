/**
 * A credit memo as its form edits it, customer's or vendor's: one amount, or lines of what was
 * returned or allowed. The two kinds differ in their words, their accounts, what a line carries
 * (a customer's gives sales tax back and may restock goods; a vendor's lists the goods sent back
 * at their cost) and the command that records them; each kind names those here, and the form is
 * the same for both. The books number the memo ("CC-" or "VC-" and the next in line).
 */
import { creditCommands } from '@/stores/credits'
import type { CreditAccount, CreditPartyRecord } from './creditModel'
import { creditTotals } from './creditModel'

/** A line as the form edits it; `item` is "p:<id>" for a product, "s:<id>" for a service, "" for none. */
export interface CreditMemoLine {
  item: string
  description: string
  quantity: number
  unit_price: number
  tax_rate_id: number | null
  restock: boolean
}

export interface CreditMemoDraft {
  party_id: number | null
  credit_date: string
  amount: number
  account_id: number | null
  location_id: number | null
  notes: string
  itemised: boolean
  lines: CreditMemoLine[]
}

export interface CreditMemoRate {
  id: number
  name: string
  rate: number
  is_default?: boolean | null
}

/** Something a line can credit, and what choosing it fills the line with. */
export interface CreditMemoItem {
  value: string
  label: string
  /** The heading it is listed under, or null where the kind lists one kind of item. */
  group: string | null
  description: string
  price: number
  /** Whether choosing it sets the line's tax (to the default rate or none); null leaves the tax as it is. */
  taxable: boolean | null
  restockable: boolean
}

/** What a memo's lines can choose from. */
export interface CreditMemoChoices {
  /** The headings the items are listed under, in order (null: listed without one). */
  groups: (string | null)[]
  items: CreditMemoItem[]
  rates: CreditMemoRate[]
}

export interface CreditMemoTotals {
  subtotal: number
  tax: number
  total: number
}

export interface CreditMemoKind {
  /** The start of the form's test ids and field ids: cc for customers, vc for vendors. */
  prefix: 'cc' | 'vc'
  title: string
  partyLabel: string
  partyPlaceholder: string
  partyName: (p: CreditPartyRecord) => string
  /** The account field's id, its label and what choosing none means. */
  accountField: string
  accountLabel: string
  accountDefault: string
  accountsOf: (accounts: CreditAccount[]) => CreditAccount[]
  /** A customer's memo is placed at a location. */
  located: boolean
  /**
   * How the lines are asked for: a button that lists them under their own heading with their
   * sales tax and totals (customers), or a box to tick (vendors).
   */
  itemiseBy: 'button' | 'checkbox'
  itemiseText: string
  /** A customer's lines give sales tax back and may restock the goods that came back. */
  taxed: boolean
  restocks: boolean
  priceLabel: string
  /** A vendor's itemised memo keeps at least one line. */
  keepsOneLine: boolean
  /** The test id of the total shown in place of the amount. */
  totalTestid: string
  submitText: string
  submitTestid: string
  failed: string
  /** What the lines can choose from; a list that cannot be read is left empty. */
  loadChoices: () => Promise<CreditMemoChoices>
  /** Records the memo with its amount (the lines' total when itemised). */
  send: (draft: CreditMemoDraft, amount: number) => Promise<unknown>
}

/** The rate a line starts on and a taxable item brings: the company's default, or none. */
function defaultRateId(rates: readonly CreditMemoRate[]): number | null {
  return rates.find((r) => r.is_default)?.id ?? null
}

/** A new line, on the default rate as an invoice's line starts (`rates`: what the memo can choose). */
export function blankLine(rates: readonly CreditMemoRate[] = []): CreditMemoLine {
  return { item: '', description: '', quantity: 1, unit_price: 0, tax_rate_id: defaultRateId(rates), restock: false }
}

export function blankDraft(partyId: number | null, date: string): CreditMemoDraft {
  return { party_id: partyId, credit_date: date, amount: 0, account_id: null, location_id: null, notes: '', itemised: false, lines: [] }
}

/** The id a line's item names, of the kind `prefix` ("p" or "s"), or null. */
export function itemId(line: CreditMemoLine, prefix: 'p' | 's'): number | null {
  return line.item.startsWith(prefix + ':') ? Number(line.item.slice(2)) : null
}

/** The line filled from the item it now names; a line naming no known item stays as it is. */
export function pickCreditItem(line: CreditMemoLine, choices: CreditMemoChoices): void {
  const item = choices.items.find((i) => i.value === line.item)
  if (!item) return
  line.description = item.description
  line.unit_price = item.price
  if (item.taxable !== null) line.tax_rate_id = item.taxable ? defaultRateId(choices.rates) : null
  line.restock = item.restockable
}

/** Subtotal, tax and total of the lines, each line's tax rounded on its own; untaxed kinds give no tax. */
export function memoTotals(lines: CreditMemoLine[], rates: CreditMemoRate[], taxed: boolean): CreditMemoTotals {
  const rateOf = (id: number | null) => (taxed ? (rates.find((r) => r.id === id)?.rate ?? null) : null)
  return creditTotals(lines.map((l) => ({ quantity: l.quantity, price: l.unit_price, rate: rateOf(l.tax_rate_id) })))
}

/** The memo's party; `refuseMemo` keeps a memo with none from being sent. */
function partyOf(draft: CreditMemoDraft): number {
  if (draft.party_id === null) throw new Error('Choose who the memo is for.')
  return draft.party_id
}

/** Why the memo cannot be recorded as it is, or null when it can. */
export function refuseMemo(draft: CreditMemoDraft, totals: CreditMemoTotals, partyLabel: string): string | null {
  if (draft.party_id === null) return `Choose a ${partyLabel.toLowerCase()}.`
  if (!draft.itemised) return Number(draft.amount) > 0 ? null : 'Enter an amount above zero.'
  if (!draft.lines.length) return 'Add a line.'
  if (!draft.lines.every((l) => l.description.trim() !== '' && Number(l.quantity) > 0))
    return 'Every line needs a description and a quantity above zero.'
  return totals.total > 0 ? null : 'The credit must come to more than zero.'
}

const settle = async <T>(p: Promise<T[] | null | undefined>, failed?: string): Promise<T[]> => {
  try {
    return (await p) ?? []
  } catch (e) {
    if (failed) console.error(failed, e)
    return []
  }
}

const byCategory = (accounts: CreditAccount[], category: string, typeIds: number[] = []) =>
  accounts.filter((a) => (a.category ? a.category === category : typeIds.includes(a.account_type_id ?? -1)))

export const customerMemo: CreditMemoKind = {
  prefix: 'cc',
  title: 'Issue a Credit',
  partyLabel: 'Customer',
  partyPlaceholder: 'Select customer…',
  partyName: (c) => c.display_name || 'Customer',
  accountField: 'cc-income',
  accountLabel: 'Income Account',
  accountDefault: 'Default (Sales Revenue)',
  accountsOf: (accounts) => byCategory(accounts, 'revenue', [12, 13]),
  located: true,
  itemiseBy: 'button',
  itemiseText: 'List what was returned or allowed (items, sales tax, restock)',
  taxed: true,
  restocks: true,
  priceLabel: 'Price',
  keepsOneLine: false,
  totalTestid: 'cc-total-box',
  submitText: 'Issue Credit',
  submitTestid: 'cc-issue',
  failed: 'Failed to issue credit: ',
  async loadChoices() {
    const [products, services, rates] = await Promise.all([
      settle(creditCommands.getProducts({ filter: { is_active: true } })),
      settle(creditCommands.getServices({ filter: { is_active: true } })),
      settle(creditCommands.getTaxRates()),
    ])
    const items: CreditMemoItem[] = [
      ...products.map((p) => ({
        value: `p:${p.id}`,
        label: p.name,
        group: 'Products',
        description: p.name,
        price: p.unit_price ?? 0,
        taxable: !!p.is_taxable,
        restockable: !!p.track_inventory,
      })),
      ...services.map((s) => ({
        value: `s:${s.id}`,
        label: s.name,
        group: 'Services',
        description: s.name,
        price: s.default_price ?? 0,
        taxable: null,
        restockable: false,
      })),
    ]
    return { groups: ['Products', 'Services'], items, rates: rates.filter((r) => r.is_active !== false) }
  },
  send: (d, amount) =>
    creditCommands.issueCustomerCredit({
      credit: {
        customer_id: partyOf(d),
        credit_date: d.credit_date,
        income_account_id: d.account_id,
        location_id: d.location_id,
        amount,
        notes: d.notes || null,
        lines: d.itemised
          ? d.lines.map((l) => ({
              product_id: itemId(l, 'p'),
              service_id: itemId(l, 's'),
              description: l.description.trim(),
              quantity: Number(l.quantity) || 0,
              unit_price: Number(l.unit_price) || 0,
              tax_rate_id: l.tax_rate_id,
              restock: itemId(l, 'p') !== null && l.restock,
            }))
          : [],
      },
    }),
}

export const vendorMemo: CreditMemoKind = {
  prefix: 'vc',
  title: 'Record a Vendor Credit',
  partyLabel: 'Vendor',
  partyPlaceholder: 'Select vendor…',
  partyName: (v) => v.company_name ?? '',
  accountField: 'vc-account',
  accountLabel: 'Expense Account',
  accountDefault: 'Default expense',
  accountsOf: (accounts) => accounts.filter((a) => a.category === 'expense'),
  located: false,
  itemiseBy: 'checkbox',
  itemiseText: 'List the items sent back — returned inventory leaves stock',
  taxed: false,
  restocks: false,
  priceLabel: 'Unit cost',
  keepsOneLine: true,
  totalTestid: 'vc-total',
  submitText: 'Record Credit',
  submitTestid: 'vc-record',
  failed: 'Failed to record credit: ',
  async loadChoices() {
    const products = await settle(creditCommands.getProducts({ filter: { is_active: true } }), 'Failed to load vendor credits:')
    const items = products
      .filter((p) => !p.is_service)
      .map((p) => ({
        value: `p:${p.id}`,
        label: p.sku ? `${p.sku} - ${p.name}` : p.name,
        group: null,
        description: p.name,
        price: p.cost_price ?? 0,
        taxable: null,
        restockable: false,
      }))
    return { groups: [null], items, rates: [] }
  },
  send: (d, amount) =>
    creditCommands.issueVendorCredit({
      credit: {
        vendor_id: partyOf(d),
        credit_date: d.credit_date,
        amount,
        expense_account_id: d.account_id,
        notes: d.notes || null,
        lines: d.itemised
          ? d.lines.map((l) => ({
              product_id: itemId(l, 'p'),
              description: l.description.trim(),
              quantity: Number(l.quantity),
              unit_cost: Number(l.unit_price),
            }))
          : [],
      },
    }),
}
