/**
 * The IIF import screen's figures and texts, worked out from the core's preview and result: what
 * would be created, the import button, the counts line, the accounts that need matching and
 * where each created document is shown.
 */
import { counted } from '@/composables/useImportSummary'
import type { IifImportOptions } from '@/types/imports'
export type { IifImportOptions } from '@/types/imports'
export type { IifImportResult, IifPreview } from '@/generated/commands'
import type { IifAccountUse, IifCreatedDocument, IifImportResult, IifNameSummary, IifPreview, IifPreviewTransaction } from '@/generated/commands'
export type { IifAccountUse, IifCreatedDocument, IifNameSummary, IifPreviewTransaction } from '@/generated/commands'

export function defaultOptions(): IifImportOptions {
  return {
    account_map: {},
    create_missing_accounts: false,
    create_missing_customers: true,
    create_missing_vendors: true,
    create_missing_items: false,
  }
}

/** "1 account, 3 vendors" from counts in the order accounts, vendors, customers, items. */
function listOf(accounts: number, vendors: number, customers: number, items: number): string {
  return [
    [accounts, 'account', 'accounts'],
    [vendors, 'vendor', 'vendors'],
    [customers, 'customer', 'customers'],
    [items, 'item', 'items'],
  ]
    .filter(([n]) => (n as number) > 0)
    .map(([n, one, many]) => counted(n as number, one as string, many as string))
    .join(', ')
}

/** The accounts the preview would create. */
export function accountsToCreate(preview: IifPreview, options: IifImportOptions): IifAccountUse[] {
  return preview.accounts.filter(
    (a) =>
      a.can_create && (a.matched_by === 'create' || (a.account_id == null && !options.create_missing_accounts)),
  )
}

/** What an import would create, as a list of counted nouns ("" when nothing). */
export function creationList(preview: IifPreview, options: IifImportOptions): string {
  const accounts = options.create_missing_accounts
    ? preview.accounts.filter((a) => a.matched_by === 'create').length
    : 0
  return listOf(
    accounts,
    options.create_missing_vendors ? preview.vendors.new_names.length : 0,
    options.create_missing_customers ? preview.customers.new_names.length : 0,
    options.create_missing_items ? preview.items.new_names.length : 0,
  )
}

/** What the run added, from its counters. */
export function addedList(result: IifImportResult): string {
  return listOf(result.accounts_created, result.vendors_created, result.customers_created, result.items_created)
}

export function statusCounts(preview: IifPreview) {
  const of = (s: string) => preview.transactions.filter((t) => t.status === s).length
  return { ready: of('ready'), problem: of('problem'), already: of('already_imported'), skipped: of('skipped') }
}

export function countsLine(preview: IifPreview): string {
  const c = statusCounts(preview)
  let line = `${c.ready} ready `
  if (c.problem) line += `· ${c.problem} need attention`
  if (c.already) line += `${c.problem ? ' ' : ''}· ${c.already} already imported`
  if (c.skipped)
    line += `${c.problem || c.already ? ' ' : ''}· ${c.skipped} not imported (payments are recorded on their invoice or bill here)`
  return line.trimEnd()
}

/** The import button's text without its verb: "2 transactions, 1 account", or "". */
export function importWhat(preview: IifPreview, options: IifImportOptions): string {
  const ready = statusCounts(preview).ready
  return [ready ? counted(ready, 'transaction', 'transactions') : '', creationList(preview, options)]
    .filter(Boolean)
    .join(', ')
}

export function importButtonText(preview: IifPreview, options: IifImportOptions, busy: boolean): string {
  if (busy) return 'Working…'
  const what = importWhat(preview, options)
  return what ? `Import ${what}` : 'Nothing to import'
}

export function importQuestion(preview: IifPreview, options: IifImportOptions): string {
  const what = importWhat(preview, options)
  return statusCounts(preview).ready
    ? `Import ${what}? The transactions post to your books.`
    : `Import ${what}?`
}

/** Accounts the file uses that resolve to nothing and would not be created. */
export function unresolvedAccounts(preview: IifPreview): IifAccountUse[] {
  return preview.accounts.filter((a) => a.uses > 0 && a.account_id == null && a.matched_by !== 'create')
}

export function needMatchingLine(count: number): string {
  return `${count} account${count === 1 ? '' : 's'} need${count === 1 ? 's' : ''} matching — choose the account here each one posts to.`
}

/** The first entry of an account's choice list. */
export function firstChoiceText(use: IifAccountUse): string {
  if (use.matched_by === 'create') return 'Create it'
  if (use.account_id != null && use.matched_by !== 'map') return `${use.account_label} (matched)`
  return 'Choose…'
}

/** "{n} new: a, b, c, d, e, f…" or "" when there are none. */
export function newNamesSummary(names: readonly string[]): string {
  if (!names.length) return ''
  return `${names.length} new: ${names.slice(0, 6).join(', ')}${names.length > 6 ? '…' : ''}`
}

const becomesWords: Record<string, string> = {
  invoice: 'Invoice',
  bill: 'Bill',
  purchase_order: 'Purchase order',
  sales_order: 'Sales order',
  customer_credit: 'Customer credit',
  vendor_credit: 'Vendor credit',
  journal_entry: 'Journal entry',
  skip: '—',
}

export function becomesText(word: string): string {
  return becomesWords[word] ?? word
}

export function statusBadge(status: string): { text: string; tone: string } {
  switch (status) {
    case 'ready':
      return { text: 'Ready', tone: 'badge-success' }
    case 'already_imported':
      return { text: 'Already imported', tone: '' }
    case 'problem':
      return { text: 'Needs attention', tone: 'badge-warning' }
    case 'skipped':
      return { text: 'Not imported', tone: '' }
    default:
      return { text: status, tone: '' }
  }
}

/** The result card's first sentence, or "" when nothing was counted. */
export function resultLine(result: IifImportResult): string {
  if (!result.imported && !result.already_imported && !result.skipped) return ''
  let line = `${result.imported} transaction${result.imported === 1 ? '' : 's'} imported`
  if (result.already_imported) line += `, ${result.already_imported} already here`
  if (result.skipped) line += `, ${result.skipped} not imported`
  return `${line}. `
}

export function documentLink(doc: IifCreatedDocument): string {
  switch (doc.becomes) {
    case 'invoice':
      return `/invoices/${doc.id}`
    case 'bill':
      return `/bills/${doc.id}`
    case 'purchase_order':
      return `/purchase-orders/${doc.id}`
    case 'sales_order':
      return `/sales-orders/${doc.id}`
    case 'customer_credit':
      return '/sales/customer-credits'
    case 'vendor_credit':
      return '/expenses/vendor-credits'
    default:
      return '/ledger/journal-entries'
  }
}
