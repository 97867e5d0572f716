/**
 * The page's main menu as data: the sidebar draws it and the command palette searches it. Every
 * href is the path of a route in router/routes.ts.
 */
import type { ShellIconName } from '@/lib/shellIcons'

export interface MenuEntry {
  name: string
  href: string
}

export interface MenuGroup {
  id: string
  name: string
  icon: ShellIconName
  entries: MenuEntry[]
}

export interface PaletteEntry extends MenuEntry {
  groupName: string
  groupIcon: ShellIconName
  groupId: string
}

type Entries = [name: string, href: string][]

function group(id: string, name: string, icon: ShellIconName, entries: Entries): MenuGroup {
  return { id, name, icon, entries: entries.map(([entryName, href]) => ({ name: entryName, href })) }
}

export const menuGroups: readonly MenuGroup[] = [
  group('overview', 'Overview', 'home', [
    ['Dashboard', '/'],
    ['Customers', '/customers'],
  ]),
  group('sales', 'Sales', 'invoice', [
    ['Invoices', '/invoices'],
    ['Receive Payment', '/sales/receive-payment'],
    ['Statements', '/sales/statements'],
    ['Sales Receipts', '/sales/receipts'],
    ['Giving Statements', '/sales/giving-statements'],
    ['Recurring', '/recurring-invoices'],
    ['Estimates', '/estimates'],
    ['Sales Orders', '/sales-orders'],
    ['Customer Credits', '/sales/customer-credits'],
  ]),
  group('expenses', 'Expenses', 'receipt', [
    ['Receipts', '/receipts'],
    ['Bills', '/bills'],
    ['Pay Bills', '/bills/pay'],
    ['Recurring Bills', '/expenses/recurring-bills'],
    ['Vendor Credits', '/expenses/vendor-credits'],
    ['Purchase Orders', '/purchase-orders'],
    ['Vendors', '/vendors'],
    ['Subcontractors', '/vendors/subcontractors'],
  ]),
  group('catalog', 'Catalog', 'package', [
    ['Inventory', '/inventory'],
    ['Inventory Valuation', '/inventory/valuation'],
    ['Services', '/services'],
  ]),
  group('time', 'Time Tracking', 'clock', [
    ['Projects', '/projects'],
    ['Timer', '/time-tracking'],
    ['Time Entries', '/time-tracking/entries'],
  ]),
  group('mileage', 'Mileage', 'car', [
    ['Mileage Log', '/mileage'],
    ['Vehicles', '/mileage/vehicles'],
    ['Rates', '/settings/mileage-rates'],
  ]),
  group('banking', 'Banking', 'bank', [
    ['Bank Accounts', '/banking/accounts'],
    ['Register', '/banking/register'],
    ['Reconcile', '/banking/reconcile'],
    ['Make Deposit', '/banking/deposits'],
    ['Bank Rules', '/banking/rules'],
    ['SimpleFIN Sync', '/banking/simplefin'],
  ]),
  group('accounting', 'Accounting', 'book', [
    ['Chart of Accounts', '/ledger/accounts'],
    ['Journal Entries', '/ledger/journal-entries'],
    ['Recurring Entries', '/ledger/recurring-entries'],
    ['Fixed Assets', '/ledger/fixed-assets'],
  ]),
  group('payroll', 'Payroll', 'users', [
    ['Employees', '/payroll/employees'],
    ['Pay Runs', '/payroll/pay-runs'],
    ['Direct Deposit', '/payroll/direct-deposit'],
    ['Tax Liability', '/payroll/tax-liability'],
    ['W-2 Forms', '/payroll/w2'],
    ['Prevailing Wage', '/reports/prevailing-wage'],
    ['State Tax Tables', '/settings/state-tax-tables'],
    ['Local Taxes', '/settings/local-taxes'],
  ]),
  group('budgets', 'Budgets', 'chart', [
    ['All Budgets', '/budgets'],
    ['Budget vs Actual', '/reports/budget-vs-actual'],
  ]),
  group('reports', 'Reports', 'chart-bar', [
    ['All Reports', '/reports'],
    ['Sales Tax Report', '/reports/sales-tax'],
    ['Sales Tax Filings', '/reports/sales-tax-filings'],
  ]),
  group('settings', 'Settings', 'gear', [
    ['Company', '/settings'],
    ['Tax Jurisdictions', '/settings/tax-jurisdictions'],
    ['Classes', '/settings/classes'],
    ['Locations', '/settings/locations'],
    ['Currencies', '/settings/currencies'],
    ['Opening Balances', '/settings/opening-balances'],
    ['Import Data', '/settings/import'],
    ['QuickBooks Web Connector', '/settings/quickbooks-connector'],
    ['Export & Backup', '/settings/export'],
    ["Accountant's Copy", '/settings/accountant-copy'],
    ['Encryption', '/settings/encryption'],
    ['App Password', '/settings/password'],
    ['Multi-User', '/settings/multi-user'],
    ['Connect to a Host', '/settings/connect'],
    ['About', '/settings/about'],
  ]),
]

/** The menu flattened in menu order, each entry with its group. */
export const paletteEntries: readonly PaletteEntry[] = menuGroups.flatMap((g) =>
  g.entries.map((e) => ({ name: e.name, href: e.href, groupName: g.name, groupIcon: g.icon, groupId: g.id })),
)

/** The group that opens when nothing is stored and no entry is active. */
export const DEFAULT_OPEN_GROUP = 'overview'

/**
 * The entry of the current page: "/" only on "/" itself; any other entry when the path begins
 * with its href and no longer href also begins it (on /bills/pay that is "Pay Bills", not
 * "Bills"). Null when no entry matches.
 */
export function activeEntry(path: string): PaletteEntry | null {
  let best: PaletteEntry | null = null
  for (const entry of paletteEntries) {
    const hit = entry.href === '/' ? path === '/' : path.startsWith(entry.href)
    if (hit && (best === null || entry.href.length > best.href.length)) best = entry
  }
  return best
}

export function isGroupId(id: string): boolean {
  return menuGroups.some((g) => g.id === id)
}
