/**
 * The bank register's and the check writer's own decisions, apart from their screens: the
 * remembered account, the list's filters and sorting, its export rows, the category choices, the
 * payee's address, the split check and the amount in words on the check face.
 */
import type { OdsRow } from '@/composables/useReportExport'
import { formatCurrency } from '@/lib/format'
import type { BankRegisterEntry, CategorySplit, RegisterEntryDetail } from '@/types/banking'
import type { Owned } from '@/lib/invoke'
import type { RegisterLine as Line, RegisterWindow as Window } from '@/generated/commands'
export type { BankRegisterEntry, CategorySplit, RegisterEntryDetail } from '@/types/banking'
export type RegisterLine = Owned<Line>
export type RegisterWindow = Owned<Window>

export const REMEMBERED_ACCOUNT_KEY = 'register:last-account'

/** The remembered register account: an id above 0, anything else none. */
export function rememberedAccount(storage: Pick<Storage, 'getItem'> = localStorage): number | null {
  const text = storage.getItem(REMEMBERED_ACCOUNT_KEY)
  if (text === null || !/^\s*\d+\s*$/.test(text)) return null
  const id = Number(text)
  return Number.isSafeInteger(id) && id > 0 ? id : null
}

/** The account the shortcut opens: the remembered one when still active, else the only one. */
export function shortcutAccount<T extends { id?: number | null; is_active?: boolean | null }>(
  accounts: readonly T[],
  remembered: number | null,
): T | null {
  const active = accounts.filter((a) => a.is_active !== false)
  const kept = remembered === null ? undefined : active.find((a) => a.id === remembered)
  if (kept) return kept
  return active.length === 1 ? active[0]! : null
}

// ---- The list: filters, sorting, the count line ----

export type ShowFilter = 'all' | 'payments' | 'deposits' | 'checks' | 'uncleared' | 'to_print'

export interface RegisterFilters {
  search: string
  from: string
  to: string
  show: ShowFilter
}

export const emptyFilters = (): RegisterFilters => ({ search: '', from: '', to: '', show: 'all' })

/** The memo column: a register entry's own memo; any other line's memo, else its description. */
export function memoShown(line: RegisterLine): string {
  if (line.entry_type !== null && line.entry_type !== undefined) return line.memo ?? ''
  return line.memo || line.description || ''
}

/** What the Num column shows. */
export function numShown(line: RegisterLine): string {
  return line.to_print ? 'To print' : (line.reference ?? '')
}

function searchedAmount(text: string): number | null {
  const cleaned = text.replace(/[$,]/g, '').trim()
  if (!/^\d*\.?\d+$/.test(cleaned)) return null
  const value = Number(cleaned)
  return value > 0 ? value : null
}

function matchesShow(line: RegisterLine, show: ShowFilter): boolean {
  switch (show) {
    case 'payments':
      return line.payment > 0
    case 'deposits':
      return line.deposit > 0
    case 'checks':
      return line.entry_type === 'check' || (!!line.reference && line.payment > 0)
    case 'uncleared':
      return !line.cleared
    case 'to_print':
      return line.to_print
    default:
      return true
  }
}

export function filterRegister(lines: readonly RegisterLine[], f: RegisterFilters): RegisterLine[] {
  const text = f.search.trim().toLowerCase()
  const amount = text ? searchedAmount(text) : null
  return lines.filter((l) => {
    if (f.from && l.date < f.from) return false
    if (f.to && l.date > f.to) return false
    if (!matchesShow(l, f.show)) return false
    if (!text) return true
    const words = [l.reference, l.payee, memoShown(l), l.category, l.description, l.vendor_name, l.customer_name]
    if (words.some((w) => (w ?? '').toLowerCase().includes(text))) return true
    return amount !== null && (Math.abs(l.payment - amount) < 0.005 || Math.abs(l.deposit - amount) < 0.005)
  })
}

export type SortField = 'date' | 'num' | 'payee' | 'memo' | 'category' | 'payment' | 'deposit'
export type SortDir = 'asc' | 'desc'

export const SORT_LABELS: Record<SortField, string> = {
  date: 'Date',
  num: 'Num',
  payee: 'Payee',
  memo: 'Memo',
  category: 'Category',
  payment: 'Payment',
  deposit: 'Deposit',
}

const ASCENDING_FIRST: SortField[] = ['num', 'payee', 'memo', 'category']

/** A click on a header: the same one turns the direction round, a new one starts its own way. */
export function nextSort(current: { by: SortField; dir: SortDir }, field: SortField): { by: SortField; dir: SortDir } {
  if (current.by === field) return { by: field, dir: current.dir === 'asc' ? 'desc' : 'asc' }
  return { by: field, dir: ASCENDING_FIRST.includes(field) ? 'asc' : 'desc' }
}

function sortKey(line: RegisterLine, by: SortField): number | string {
  switch (by) {
    case 'num': {
      const n = Number((line.reference ?? '').trim())
      return line.reference && Number.isFinite(n) ? n : 0
    }
    case 'payee':
      return (line.payee ?? '').toLowerCase()
    case 'memo':
      return memoShown(line).toLowerCase()
    case 'category':
      return line.category.toLowerCase()
    case 'payment':
      return line.payment
    case 'deposit':
      return line.deposit
    default:
      return 0
  }
}

/** Lines arrive newest first; by date that order stands (ascending is its reverse). */
export function sortRegister(lines: readonly RegisterLine[], by: SortField, dir: SortDir): RegisterLine[] {
  if (by === 'date') return dir === 'desc' ? [...lines] : [...lines].reverse()
  const sign = dir === 'asc' ? 1 : -1
  return lines
    .map((line, index) => ({ line, index, key: sortKey(line, by) }))
    .sort((a, b) => (a.key < b.key ? -sign : a.key > b.key ? sign : a.index - b.index))
    .map((x) => x.line)
}

export function countLine(shown: readonly RegisterLine[], total: number, by: SortField): string {
  const live = shown.filter((l) => !l.voided)
  const payments = live.reduce((s, l) => s + l.payment, 0)
  const deposits = live.reduce((s, l) => s + l.deposit, 0)
  return windowCountLine({ total, matched: shown.length, payments, deposits }, by)
}

/** The count line from the figures the core answers with a window. */
export function windowCountLine(
  w: Pick<RegisterWindow, 'total' | 'matched' | 'payments' | 'deposits'>,
  by: SortField,
): string {
  const money = formatCurrency
  let text = w.matched === w.total ? `${w.total} entries` : `${w.matched} of ${w.total} entries`
  text += ` · payments ${money(w.payments)} · deposits ${money(w.deposits)}`
  if (by !== 'date') text += ` · sorted by ${SORT_LABELS[by].toLowerCase()}, so the running balance is hidden`
  return text
}

// ---- Windows of the register from the core ----

/**
 * A window cut from the whole list in the page, for a host that answers the register whole (a
 * hosted company): the same filters, order and figures the core gives a window.
 */
export function windowFromLines(
  lines: readonly RegisterLine[],
  f: RegisterFilters,
  by: SortField,
  dir: SortDir,
  offset: number,
  limit: number,
): RegisterWindow {
  const matched = sortRegister(filterRegister(lines, f), by, dir)
  const live = matched.filter((l) => !l.voided)
  const shown = matched.slice(offset, offset + limit)
  const earliest = shown.reduce<RegisterLine | null>((e, l) => (e === null || lines.indexOf(l) > lines.indexOf(e) ? l : e), null)
  return {
    total: lines.length,
    matched: matched.length,
    offset,
    payments: live.reduce((s, l) => s + l.payment, 0),
    deposits: live.reduce((s, l) => s + l.deposit, 0),
    opening_balance: earliest ? earliest.balance - earliest.deposit + earliest.payment : null,
    lines: shown,
    checks_to_print: lines.filter((l) => l.to_print && !l.voided && l.source_type === 'bank_register' && l.entry_type === 'check').reverse(),
  }
}

/** What the core is asked for: the screen's filters and order (empty dates and search left out). */
export function windowRequest(f: RegisterFilters, by: SortField, dir: SortDir, offset: number, limit: number) {
  const search = f.search.trim()
  return {
    offset,
    limit,
    sort: by,
    direction: dir,
    show: f.show,
    ...(search ? { search } : {}),
    ...(f.from ? { from: f.from } : {}),
    ...(f.to ? { to: f.to } : {}),
  }
}

/** The words after the payee: what kind of line it is when the columns do not say. */
export function typeWord(line: RegisterLine): string {
  if (line.entry_type === 'withdrawal') return 'withdrawal'
  if (line.entry_type === 'transfer') return 'transfer out'
  if (line.entry_type === 'transfer_in') return 'transfer in'
  return ''
}

// ---- Where a line leads ----

export function documentPath(line: RegisterLine, bankAccountId: number): string {
  const id = line.document_id
  if (id) {
    switch (line.document_kind) {
      case 'register':
        return `/banking/accounts/${bankAccountId}/checks/${id}`
      case 'bill':
        return `/bills/${id}`
      case 'invoice':
        return `/invoices/${id}`
      case 'pay_run':
        return `/payroll/pay-runs/${id}`
      case 'vendor':
        return `/vendors/${id}`
      case 'customer':
        return `/customers/${id}`
    }
  }
  return `/ledger/journal-entries/${line.journal_entry_id}/edit`
}

export function documentHint(line: RegisterLine): string {
  if (!line.document_id) return 'Open the journal entry'
  switch (line.document_kind) {
    case 'register':
      return line.entry_type === 'check' ? 'Open this check' : 'Open this entry'
    case 'bill':
      return 'Open the bill this paid'
    case 'invoice':
      return 'Open the invoice this paid'
    case 'pay_run':
      return 'Open the pay run'
    case 'vendor':
      return 'Open the vendor'
    case 'customer':
      return 'Open the customer'
    default:
      return 'Open the journal entry'
  }
}

/** What the void dialog is opened with for a line, or null when the line cannot be voided here. */
export function voidTarget(line: RegisterLine): { kind: 'register' | 'bill_payment' | 'vendor_payment'; id: number } | null {
  if (line.voided || !(line.payment > 0)) return null
  if (line.source_type === 'bank_register') return { kind: 'register', id: line.journal_entry_id }
  if (line.source_id === null || line.source_id === undefined) return null
  if (line.source_type === 'bill_payment') return { kind: 'bill_payment', id: line.source_id }
  if (line.source_type === 'vendor_payment') return { kind: 'vendor_payment', id: line.source_id }
  return null
}

export function voidLabel(
  reference: string | null | undefined,
  amount: number,
  payee: string | null | undefined,
  currency?: string,
): string {
  const money = formatCurrency(amount, currency)
  let label = reference ? `Check #${reference} for ${money}` : `Check for ${money}`
  if (payee) label += ` to ${payee}`
  return label
}

/** One check of the print dialog's list. */
export interface PrintableCheck {
  journal_entry_id: number
  date: string
  payee: string
  reference: string
  amount: number
}

export function printableCheck(line: RegisterLine): PrintableCheck {
  return {
    journal_entry_id: line.journal_entry_id,
    date: line.date,
    payee: line.payee ?? '',
    reference: line.to_print ? '' : (line.reference ?? ''),
    amount: line.payment,
  }
}

/** The register checks waiting to print, oldest first. */
export function checksToPrint(lines: readonly RegisterLine[]): PrintableCheck[] {
  return lines
    .filter((l) => l.to_print && !l.voided && l.source_type === 'bank_register' && l.entry_type === 'check')
    .reverse()
    .map(printableCheck)
}

// ---- Export ----

export function exportFileName(accountName: string, kind: 'csv' | 'ods'): string {
  return `${accountName.replace(/[^A-Za-z0-9_-]+/g, '-')}-register.${kind}`
}

const twoDecimals = (v: number) => (v === 0 ? '' : v.toFixed(2))

export function registerExportRows(accountName: string, lines: readonly RegisterLine[], byDate: boolean): OdsRow[] {
  const rows: OdsRow[] = [
    { cells: [`${accountName} — Register`], bold: true },
    { cells: [], bold: false },
    { cells: ['Date', 'Num', 'Payee', 'Memo', 'Category', 'Payment', 'Deposit', 'Cleared', 'Balance'], bold: true },
  ]
  for (const l of lines) {
    rows.push({
      cells: [
        l.date,
        numShown(l),
        (l.voided ? 'VOID ' : '') + (l.payee ?? ''),
        memoShown(l),
        l.category,
        twoDecimals(l.payment),
        twoDecimals(l.deposit),
        l.cleared ? 'Yes' : '',
        byDate ? l.balance.toFixed(2) : '',
      ],
      bold: false,
    })
  }
  return rows
}

// ---- The entry forms ----

export interface ChartAccount {
  id: number
  account_number?: string | null
  name: string
  category?: string | null
  account_type_id?: number | null
  is_active?: boolean | null
}

function isRevenue(a: ChartAccount): boolean {
  return a.category ? a.category === 'revenue' : a.account_type_id === 12 || a.account_type_id === 13
}

function isExpense(a: ChartAccount): boolean {
  return a.category
    ? a.category === 'expense'
    : a.account_type_id === 14 || a.account_type_id === 15 || a.account_type_id === 16
}

/** The accounts an entry of this type may go to: never the bank's own, no expense for money in, no revenue for money out. */
export function categoryChoices(accounts: readonly ChartAccount[], bankLedgerId: number | null, entryType: string): ChartAccount[] {
  const moneyIn = entryType === 'deposit'
  return accounts.filter(
    (a) => a.is_active !== false && a.id !== bankLedgerId && !(moneyIn ? isExpense(a) : isRevenue(a)),
  )
}

export const accountOption = (a: ChartAccount) => (a.account_number ? `${a.account_number} - ${a.name}` : a.name)

export interface VendorAddress {
  address_line1?: string | null
  address_line2?: string | null
  city?: string | null
  state?: string | null
  postal_code?: string | null
}

/** The address block printed on a check: two street lines, then "City, ST 12345"; blanks left out. */
export function payeeAddress(v: VendorAddress | null | undefined): string | null {
  if (!v) return null
  const t = (s: string | null | undefined) => (s ?? '').trim()
  const stateZip = [t(v.state), t(v.postal_code)].filter(Boolean).join(' ')
  const cityLine = [t(v.city), stateZip].filter(Boolean).join(', ')
  const lines = [t(v.address_line1), t(v.address_line2), cityLine].filter(Boolean)
  return lines.length ? lines.join('\n') : null
}

const cents = (v: number) => Math.sign(v) * Math.round(Math.abs(v) * 100)

export interface SplitDraft {
  account_id: number | null
  amount: number | string | null
}

/** Split lines that may be sent: each with an account and at least half a cent, summing to the whole. */
export function splitsBalanced(lines: readonly SplitDraft[], amount: number, minimum = 2): boolean {
  if (lines.length < minimum) return false
  let sum = 0
  for (const l of lines) {
    const value = Number(l.amount)
    if (!l.account_id || !Number.isFinite(value) || Math.abs(value) < 0.005) return false
    sum += cents(value)
  }
  return Math.abs(sum - cents(amount)) < 0.5
}

// ---- The check face ----

const ONES = [
  '', 'One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten', 'Eleven', 'Twelve',
  'Thirteen', 'Fourteen', 'Fifteen', 'Sixteen', 'Seventeen', 'Eighteen', 'Nineteen',
]
const TENS = ['', '', 'Twenty', 'Thirty', 'Forty', 'Fifty', 'Sixty', 'Seventy', 'Eighty', 'Ninety']
const SCALES = ['', 'Thousand', 'Million', 'Billion']

function underThousand(n: number): string {
  const words: string[] = []
  const hundreds = Math.floor(n / 100)
  const rest = n % 100
  if (hundreds) words.push(`${ONES[hundreds]} Hundred`)
  if (rest >= 20) words.push(TENS[Math.floor(rest / 10)]! + (rest % 10 ? `-${ONES[rest % 10]}` : ''))
  else if (rest) words.push(ONES[rest]!)
  return words.join(' ')
}

/** "One Thousand Two Hundred Thirty-Four and 56/100 Dollars"; the cents always as two digits. */
export function amountInWords(amount: number): string {
  const total = Math.round(Math.abs(amount) * 100 + 1e-9)
  let dollars = Math.floor(total / 100)
  const cc = String(total % 100).padStart(2, '0')
  const groups: string[] = []
  for (let scale = 0; dollars > 0 && scale < SCALES.length; scale++) {
    const group = dollars % 1000
    if (group) groups.unshift(underThousand(group) + (SCALES[scale] ? ` ${SCALES[scale]}` : ''))
    dollars = Math.floor(dollars / 1000)
  }
  const words = groups.length ? groups.join(' ') : 'Zero'
  return `${words} and ${cc}/100 Dollars`
}

/** An account line of an entry as the entry forms edit it: the amount may still be blank. */
export interface AccountLine {
  account_id: number | null
  amount: number | null
  class_id: number | null
  location_id: number | null
  memo: string
}

export const emptyAccountLine = (): AccountLine => ({ account_id: null, amount: null, class_id: null, location_id: null, memo: '' })

/** A stored entry's splits as account lines. */
export function splitLines(e: BankRegisterEntry): AccountLine[] {
  return e.splits.map((s) => ({ account_id: s.account_id, amount: s.amount, class_id: s.class_id, location_id: s.location_id, memo: s.memo ?? '' }))
}
