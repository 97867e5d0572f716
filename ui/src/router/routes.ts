import type { RouteRecordRaw } from 'vue-router'
import { viewLoaders, type ViewName } from './views'

/** One screen of the page: where it lives, what it is called and what it shows. */
export interface ScreenRoute {
  path: string
  name: string
  title: string
  view: ViewName
  /** Fixed properties handed to the view. */
  props?: Record<string, unknown>
}

/** A path that only forwards to another; `to` uses the same parameter names as `path`. */
export interface RedirectRoute {
  path: string
  to: string
}

/** The view names' stems that have all three of a family's views: list, form and detail. */
type StemOf<V> = V extends `${infer P}ListView` ? P : never
type ListStem = StemOf<ViewName>
type FamilyStem = {
  [P in ListStem]: `${P}FormView` extends ViewName ? (`${P}DetailView` extends ViewName ? P : never) : never
}[ListStem]

/**
 * A record family: the list at the base path, a new record at /new, one record at /:id and its
 * edit form at /:id/edit. One form view serves both the new and the edit route. The record's
 * noun ("Sales Order") names the other three routes ("sales-order-new") and their titles; the
 * views are the stem's (`SalesOrderListView`, `SalesOrderFormView`, `SalesOrderDetailView`).
 */
interface Family {
  base: string
  list: [name: string, title: string]
  noun: string
  views: FamilyStem
  /** The one record's title, where it is not "<noun> Details". */
  detailTitle?: string
}

function family({ base, list, noun, views, detailTitle }: Family): ScreenRoute[] {
  const stem = noun.toLowerCase().replaceAll(' ', '-')
  return [
    { path: base, name: list[0], title: list[1], view: `${views}ListView` },
    { path: `${base}/new`, name: `${stem}-new`, title: `New ${noun}`, view: `${views}FormView` },
    { path: `${base}/:id`, name: `${stem}-detail`, title: detailTitle ?? `${noun} Details`, view: `${views}DetailView` },
    { path: `${base}/:id/edit`, name: `${stem}-edit`, title: `Edit ${noun}`, view: `${views}FormView` },
  ]
}

const families: Family[] = [
  { base: '/customers', list: ['customers', 'Customers'], noun: 'Customer', views: 'Customer' },
  { base: '/invoices', list: ['invoices', 'Invoices'], noun: 'Invoice', views: 'Invoice' },
  { base: '/sales-orders', list: ['sales-orders', 'Sales Orders'], noun: 'Sales Order', views: 'SalesOrder', detailTitle: 'Sales Order' },
  { base: '/estimates', list: ['estimates', 'Estimates'], noun: 'Estimate', views: 'Estimate' },
  { base: '/inventory', list: ['inventory', 'Inventory'], noun: 'Product', views: 'Product' },
  { base: '/services', list: ['services', 'Services'], noun: 'Service', views: 'Service' },
  { base: '/projects', list: ['projects', 'Projects'], noun: 'Project', views: 'Project' },
  { base: '/payroll/pay-runs', list: ['pay-runs', 'Pay Runs'], noun: 'Pay Run', views: 'PayRun' },
  { base: '/budgets', list: ['budgets', 'Budgets'], noun: 'Budget', views: 'Budget' },
  { base: '/vendors', list: ['vendors', 'Vendors'], noun: 'Vendor', views: 'Vendor' },
  { base: '/purchase-orders', list: ['purchase-orders', 'Purchase Orders'], noun: 'Purchase Order', views: 'PurchaseOrder' },
  { base: '/bills', list: ['bills', 'Bills & Expenses'], noun: 'Bill', views: 'Bill' },
  {
    base: '/recurring-invoices',
    list: ['recurring-invoices', 'Recurring Invoices'],
    noun: 'Recurring Invoice',
    views: 'RecurringInvoice',
  },
]

export const familyRoutes: ScreenRoute[] = families.flatMap(family)

type Row = [path: string, name: string, view: ViewName, title: string]

/** A record's form outside a family: a new one at <base>/new, one to edit at <base>/:id/edit. */
function formRows(base: string, stem: string, view: ViewName, noun: string, newTitle = `New ${noun}`): Row[] {
  return [
    [`${base}/new`, `${stem}-new`, view, newTitle],
    [`${base}/:id/edit`, `${stem}-edit`, view, `Edit ${noun}`],
  ]
}

// In the order of the router's table.
const otherRows: Row[] = [
  ['/', 'dashboard', 'DashboardView', 'Dashboard'],
  ['/inventory/valuation', 'inventory-valuation', 'InventoryValuationView', 'Inventory Valuation'],
  ['/time-tracking', 'time-tracking', 'TimerView', 'Time Tracking'],
  ['/time-tracking/entries', 'time-entries', 'TimeEntryListView', 'Time Entries'],
  ['/mileage', 'mileage', 'MileageListView', 'Mileage Tracking'],
  ...formRows('/mileage', 'mileage', 'MileageFormView', 'Mileage Entry'),
  ['/mileage/vehicles', 'vehicles', 'VehicleListView', 'Vehicles'],
  ['/settings/mileage-rates', 'mileage-rates', 'MileageRatesView', 'Mileage Rates'],
  ['/ledger/accounts', 'chart-of-accounts', 'ChartOfAccountsView', 'Chart of Accounts'],
  ['/ledger/journal-entries', 'journal-entries', 'JournalEntryListView', 'Journal Entries'],
  ['/ledger/fixed-assets', 'fixed-assets', 'FixedAssetsView', 'Fixed Assets'],
  [
    '/ledger/recurring-entries',
    'recurring-journal-entries',
    'RecurringJournalEntriesView',
    'Recurring Entries',
  ],
  ...formRows('/ledger/journal-entries', 'journal-entry', 'JournalEntryFormView', 'Journal Entry'),
  ['/payroll/employees', 'employees', 'EmployeeListView', 'Employees'],
  ...formRows('/payroll/employees', 'employee', 'EmployeeFormView', 'Employee'),
  ['/payroll/direct-deposit', 'direct-deposit', 'DirectDepositView', 'Direct Deposit'],
  ['/payroll/tax-liability', 'tax-liability', 'TaxLiabilityView', 'Tax Liability Report'],
  ['/payroll/tax-forms', 'tax-forms', 'TaxFormsView', 'Tax Forms'],
  ['/payroll/w2', 'w2-forms', 'W2View', 'W-2 Forms'],
  ['/settings/state-tax-tables', 'state-tax-tables', 'StateTaxTablesView', 'State Tax Tables'],
  ['/settings/local-taxes', 'local-taxes', 'LocalTaxesView', 'Local Taxes'],
  ['/settings/currencies', 'currencies', 'CurrenciesView', 'Currencies'],
  ['/banking/accounts', 'bank-accounts', 'BankAccountListView', 'Bank Accounts'],
  ...formRows('/banking/accounts', 'bank-account', 'BankAccountFormView', 'Bank Account', 'Add Bank Account'),
  [
    '/banking/accounts/:id/transactions',
    'bank-transactions',
    'BankAccountTransactionsView',
    'Account Transactions',
  ],
  ['/banking/accounts/:id/import', 'bank-import', 'ImportTransactionsView', 'Import Transactions'],
  ['/banking/rules', 'bank-rules', 'BankRulesView', 'Bank Rules'],
  ['/banking/deposits', 'deposits', 'DepositsView', 'Make Deposit'],
  ['/banking/register', 'bank-register-shortcut', 'RegisterShortcutView', 'Register'],
  ['/banking/reconcile', 'bank-reconcile-shortcut', 'RegisterShortcutView', 'Reconcile'],
  ['/banking/accounts/:id/register', 'bank-register', 'BankRegisterView', 'Bank Register'],
  [
    '/banking/accounts/:id/checks/:entryId?',
    'register-check',
    'RegisterCheckView',
    'Write Checks',
  ],
  ['/banking/accounts/:id/reconcile', 'bank-reconcile', 'ReconciliationView', 'Bank Feed'],
  [
    '/banking/accounts/:id/statement-reconciliation',
    'bank-statement-reconciliation',
    'StatementReconciliationView',
    'Bank Reconciliation',
  ],
  [
    '/banking/reconciliations/:reconciliationId/report',
    'bank-reconciliation-report',
    'ReconciliationReportView',
    'Reconciliation Report',
  ],
  ['/banking/simplefin', 'simplefin-setup', 'SimplefinSetupView', 'SimpleFIN Setup'],
  ['/reports', 'reports', 'ReportsIndexView', 'Reports'],
  ['/reports/profit-loss', 'profit-loss', 'ProfitLossView', 'Profit & Loss'],
  ['/reports/tax-summary', 'tax-summary', 'TaxSummaryView', 'Tax Summary'],
  ['/reports/comparison', 'comparative-reports', 'ComparativeReportView', 'Comparative Reports'],
  ['/reports/balance-sheet', 'balance-sheet', 'BalanceSheetView', 'Balance Sheet'],
  ['/reports/profit-margin', 'profit-margin', 'ProfitMarginView', 'Profit Margin Analysis'],
  ['/reports/ar-aging', 'ar-aging', 'ARAgingView', 'A/R Aging Report'],
  ['/reports/ap-aging', 'ap-aging', 'APAgingView', 'A/P Aging Report'],
  ['/reports/1099', '1099-report', 'Report1099View', '1099-NEC Report'],
  ['/reports/sales-tax', 'sales-tax-report', 'SalesTaxReportView', 'Sales Tax Report'],
  ['/reports/sales-tax-filings', 'sales-tax-filings', 'SalesTaxFilingsView', 'Sales Tax Filings'],
  ['/reports/budget-vs-actual', 'budget-vs-actual', 'BudgetVsActualView', 'Budget vs Actual'],
  ['/reports/cash-flow', 'cash-flow', 'CashFlowView', 'Cash Flow Statement'],
  ['/reports/trial-balance', 'trial-balance', 'TrialBalanceView', 'Trial Balance'],
  ['/reports/general-ledger', 'general-ledger', 'GeneralLedgerView', 'General Ledger'],
  [
    '/reports/custom-transactions',
    'custom-transactions',
    'CustomTransactionReportView',
    'Custom Transaction Report',
  ],
  ['/reports/builder', 'report-builder', 'ReportBuilderView', 'Custom Report Builder'],
  [
    '/reports/payroll-summary',
    'payroll-summary',
    'PayrollSummaryView',
    'Payroll Summary by Employee',
  ],
  ['/sales/receipts', 'sales-receipts', 'SalesReceiptsView', 'Sales Receipts'],
  ['/sales/giving-statements', 'giving-statements', 'GivingStatementsView', 'Giving Statements'],
  ['/sales/receive-payment', 'receive-payment', 'ReceivePaymentView', 'Receive Payment'],
  ['/sales/statements', 'customer-statements', 'CustomerStatementsView', 'Customer Statements'],
  ['/sales/customer-credits', 'customer-credits', 'CreditsView', 'Customer Credits'],
  ['/expenses/vendor-credits', 'vendor-credits', 'CreditsView', 'Vendor Credits'],
  ['/expenses/recurring-bills', 'recurring-bills', 'RecurringBillsView', 'Recurring Bills'],
  ['/reports/expense-by-vendor', 'expense-by-vendor', 'ExpenseByVendorView', 'Expense by Vendor'],
  [
    '/reports/income-by-customer',
    'income-by-customer',
    'IncomeByCustomerView',
    'Income by Customer',
  ],
  ['/reports/workers-comp', 'workers-comp-report', 'WorkersCompReportView', "Workers' Comp Payroll"],
  [
    '/reports/profit-loss-by-location',
    'profit-loss-by-location',
    'ProfitLossByLocationView',
    'Profit & Loss by Location',
  ],
  ['/reports/audit-trail', 'audit-trail', 'AuditTrailView', 'Audit Trail'],
  ['/reports/new-hires', 'new-hire-report', 'NewHireReportView', 'New Hires'],
  [
    '/reports/prevailing-wage',
    'prevailing-wage-report',
    'PrevailingWageReportView',
    'Prevailing Wage Report',
  ],
  ['/settings/tax-jurisdictions', 'tax-jurisdictions', 'TaxJurisdictionsView', 'Tax Jurisdictions'],
  ['/vendors/subcontractors', 'subcontractors', 'SubcontractorView', 'Subcontractors'],
  ['/receipts', 'receipts', 'ReceiptListView', 'Receipts'],
  ['/bills/pay', 'pay-bills', 'PayBillsView', 'Pay Bills'],
  ['/settings', 'settings', 'SettingsView', 'Settings'],
  ['/settings/opening-balances', 'opening-balances', 'OpeningBalancesView', 'Opening Balances'],
  ['/settings/export', 'export-backup', 'ExportBackupView', 'Export & Backup'],
  ['/settings/encryption', 'encryption-settings', 'EncryptionSettingsView', 'Data Encryption'],
  ['/settings/password', 'password-settings', 'PasswordSettingsView', 'App Password'],
  [
    '/settings/quickbooks-connector',
    'quickbooks-connector',
    'QuickBooksConnectorView',
    'QuickBooks Web Connector',
  ],
  ['/settings/import/iif', 'iif-import', 'IifImportView', 'Import QuickBooks IIF'],
  ['/settings/import/orders', 'order-import', 'OrderImportView', 'Import Orders & Invoices'],
  ['/settings/import', 'data-import', 'DataImportView', 'Import Data'],
  ['/settings/companies', 'companies', 'CompaniesView', 'Companies'],
  ['/settings/accountant-copy', 'accountant-copy', 'AccountantCopyView', "Accountant's Copy"],
  ['/settings/multi-user', 'multi-user', 'MultiUserView', 'Multi-User'],
  ['/settings/connect', 'client-connect', 'ClientConnectView', 'Connect to a Host'],
  ['/settings/classes', 'classes', 'ClassesView', 'Classes'],
  ['/settings/locations', 'locations', 'LocationsView', 'Locations'],
  ['/settings/about', 'about', 'AboutView', 'About'],
]

const fixedProps: Record<string, Record<string, unknown>> = {
  'customer-credits': { party: 'customer' },
  'vendor-credits': { party: 'vendor' },
  'bank-reconcile-shortcut': {
    target: 'statement-reconciliation',
    title: 'Reconcile',
    blurb: 'Choose the account to reconcile to its bank statement.',
    linkText: 'Reconcile',
  },
}

export const otherRoutes: ScreenRoute[] = otherRows.map(([path, name, view, title]) => {
  const props = fixedProps[name]
  return props ? { path, name, title, view, props } : { path, name, title, view }
})

/** Every named screen of the page. */
export const screenRoutes: ScreenRoute[] = [...otherRoutes, ...familyRoutes]

// An employee has no detail screen of its own: its address opens the edit form.
export const redirectRoutes: RedirectRoute[] = [
  { path: '/payroll/employees/:id', to: '/payroll/employees/:id/edit' },
]

function toRecord(screen: ScreenRoute): RouteRecordRaw {
  const record: RouteRecordRaw = {
    path: screen.path,
    name: screen.name,
    component: viewLoaders[screen.view],
    meta: { title: screen.title },
  }
  if (screen.props) record.props = screen.props
  return record
}

function toRedirect(redirect: RedirectRoute): RouteRecordRaw {
  return {
    path: redirect.path,
    redirect: (to) => ({
      path: redirect.to.replace(/:(\w+)/g, (_, key: string) => {
        const value = to.params[key]
        return encodeURIComponent(Array.isArray(value) ? value.join('/') : (value ?? ''))
      }),
      query: to.query,
      hash: to.hash,
    }),
  }
}

/** The router's table. There is deliberately no catch-all: an unknown path shows an empty main area. */
export const routes: RouteRecordRaw[] = [
  ...otherRoutes.map(toRecord),
  ...redirectRoutes.map(toRedirect),
  ...familyRoutes.map(toRecord),
]
