import type { Component } from 'vue'

export type ViewLoader = () => Promise<Component | { default: Component }>

// Screens whose subsystem is not in this version yet all open the one placeholder; each subsystem
// swaps in its own views here as it arrives.
const placeholder: ViewLoader = () => import('@/views/shell/PlaceholderView.vue')

/** Every view a route can show, by name, loaded the first time one of its routes is visited. */
export const viewLoaders = {
  // Dashboard and tax summaries
  DashboardView: () => import('@/views/dashboard/DashboardView.vue'),
  TaxSummaryView: () => import('@/views/reports/tax/TaxSummaryView.vue'),
  Report1099View: () => import('@/views/reports/tax/Report1099View.vue'),
  ReportBuilderView: () => import('@/views/reports/ReportBuilderView.vue'),

  // Customers, products and services
  CustomerListView: () => import('@/views/customers/CustomerListView.vue'),
  CustomerFormView: () => import('@/views/customers/CustomerFormView.vue'),
  CustomerDetailView: () => import('@/views/customers/CustomerDetailView.vue'),
  ProductListView: () => import('@/views/catalog/ProductListView.vue'),
  ProductFormView: () => import('@/views/catalog/ProductFormView.vue'),
  ProductDetailView: () => import('@/views/catalog/ProductDetailView.vue'),
  InventoryValuationView: () => import('@/views/catalog/InventoryValuationView.vue'),
  ServiceListView: () => import('@/views/catalog/ServiceListView.vue'),
  ServiceFormView: () => import('@/views/catalog/ServiceFormView.vue'),
  ServiceDetailView: () => import('@/views/catalog/ServiceDetailView.vue'),

  // Invoices
  InvoiceListView: () => import('@/views/invoices/InvoiceListView.vue'),
  InvoiceFormView: () => import('@/views/invoices/InvoiceFormView.vue'),
  InvoiceDetailView: () => import('@/views/invoices/InvoiceDetailView.vue'),

  // Receipts of money, deposits
  SalesReceiptsView: () => import('@/views/moneyin/SalesReceiptsView.vue'),
  ReceivePaymentView: () => import('@/views/moneyin/ReceivePaymentView.vue'),
  DepositsView: () => import('@/views/moneyin/DepositsView.vue'),

  // Estimates and sales orders
  SalesOrderListView: () => import('@/views/salesOrders/SalesOrderListView.vue'),
  SalesOrderFormView: () => import('@/views/salesOrders/SalesOrderFormView.vue'),
  SalesOrderDetailView: () => import('@/views/salesOrders/SalesOrderDetailView.vue'),
  EstimateListView: () => import('@/views/estimates/EstimateListView.vue'),
  EstimateFormView: () => import('@/views/estimates/EstimateFormView.vue'),
  EstimateDetailView: () => import('@/views/estimates/EstimateDetailView.vue'),

  // Vendors, bills and purchase orders
  VendorListView: () => import('@/views/vendors/VendorListView.vue'),
  VendorFormView: () => import('@/views/vendors/VendorFormView.vue'),
  VendorDetailView: () => import('@/views/vendors/VendorDetailView.vue'),
  PurchaseOrderListView: () => import('@/views/purchaseOrders/PurchaseOrderListView.vue'),
  PurchaseOrderFormView: () => import('@/views/purchaseOrders/PurchaseOrderFormView.vue'),
  PurchaseOrderDetailView: () => import('@/views/purchaseOrders/PurchaseOrderDetailView.vue'),
  BillListView: () => import('@/views/bills/BillListView.vue'),
  BillFormView: () => import('@/views/bills/BillFormView.vue'),
  BillDetailView: () => import('@/views/bills/BillDetailView.vue'),
  SubcontractorView: () => import('@/views/vendors/SubcontractorView.vue'),
  PayBillsView: () => import('@/views/bills/PayBillsView.vue'),

  // Credits
  CreditsView: () => import('@/views/credits/CreditsView.vue'),

  // Banking
  BankAccountListView: () => import('@/views/banking/BankAccountListView.vue'),
  BankAccountFormView: () => import('@/views/banking/BankAccountFormView.vue'),
  BankAccountTransactionsView: () => import('@/views/banking/BankAccountTransactionsView.vue'),
  ImportTransactionsView: () => import('@/views/banking/ImportTransactionsView.vue'),
  BankRulesView: () => import('@/views/banking/BankRulesView.vue'),
  RegisterShortcutView: () => import('@/views/banking/RegisterShortcutView.vue'),
  BankRegisterView: () => import('@/views/banking/BankRegisterView.vue'),
  RegisterCheckView: () => import('@/views/banking/RegisterCheckView.vue'),
  ReconciliationView: () => import('@/views/banking/ReconciliationView.vue'),
  StatementReconciliationView: () => import('@/views/banking/StatementReconciliationView.vue'),
  ReconciliationReportView: () => import('@/views/banking/ReconciliationReportView.vue'),
  SimplefinSetupView: () => import('@/views/banking/SimplefinSetupView.vue'),

  // Ledger
  ChartOfAccountsView: () => import('@/views/ledger/ChartOfAccountsView.vue'),
  JournalEntryListView: () => import('@/views/ledger/JournalEntryListView.vue'),
  JournalEntryFormView: () => import('@/views/ledger/JournalEntryFormView.vue'),
  RecurringJournalEntriesView: () => import('@/views/ledger/RecurringJournalEntriesView.vue'),
  OpeningBalancesView: () => import('@/views/ledger/OpeningBalancesView.vue'),
  FixedAssetsView: () => import('@/views/ledger/FixedAssetsView.vue'),
  CurrenciesView: () => import('@/views/settings/CurrenciesView.vue'),
  ClassesView: () => import('@/views/settings/ClassesView.vue'),
  LocationsView: () => import('@/views/settings/LocationsView.vue'),

  // Reports
  ReportsIndexView: () => import('@/views/reports/ReportsIndexView.vue'),
  ProfitLossView: () => import('@/views/reports/ProfitLossView.vue'),
  ComparativeReportView: () => import('@/views/reports/ComparativeReportView.vue'),
  BalanceSheetView: () => import('@/views/reports/BalanceSheetView.vue'),
  ProfitMarginView: () => import('@/views/reports/ProfitMarginView.vue'),
  ARAgingView: () => import('@/views/reports/ARAgingView.vue'),
  APAgingView: () => import('@/views/reports/APAgingView.vue'),
  CashFlowView: () => import('@/views/reports/CashFlowView.vue'),
  TrialBalanceView: () => import('@/views/reports/TrialBalanceView.vue'),
  GeneralLedgerView: () => import('@/views/reports/GeneralLedgerView.vue'),
  CustomTransactionReportView: () => import('@/views/reports/CustomTransactionReportView.vue'),
  ExpenseByVendorView: () => import('@/views/reports/ExpenseByVendorView.vue'),
  IncomeByCustomerView: () => import('@/views/reports/IncomeByCustomerView.vue'),
  ProfitLossByLocationView: () => import('@/views/reports/ProfitLossByLocationView.vue'),
  AuditTrailView: () => import('@/views/reports/AuditTrailView.vue'),

  // Payroll
  PayRunListView: () => import('@/views/payroll/payRuns/PayRunListView.vue'),
  PayRunFormView: () => import('@/views/payroll/payRuns/PayRunFormView.vue'),
  PayRunDetailView: () => import('@/views/payroll/payRuns/PayRunDetailView.vue'),
  PayrollSummaryView: () => import('@/views/reports/PayrollSummaryView.vue'),
  PrevailingWageReportView: () => import('@/views/reports/PrevailingWageReportView.vue'),
  EmployeeListView: () => import('@/views/payroll/employees/EmployeeListView.vue'),
  EmployeeFormView: () => import('@/views/payroll/employees/EmployeeFormView.vue'),
  WorkersCompReportView: () => import('@/views/payroll/employees/WorkersCompReportView.vue'),
  NewHireReportView: () => import('@/views/payroll/employees/NewHireReportView.vue'),
  DirectDepositView: () => import('@/views/payroll/directDeposit/DirectDepositView.vue'),
  TaxLiabilityView: () => import('@/views/payroll/taxLiability/TaxLiabilityView.vue'),
  TaxFormsView: () => import('@/views/payroll/taxForms/TaxFormsView.vue'),
  W2View: () => import('@/views/payroll/w2/W2View.vue'),
  StateTaxTablesView: () => import('@/views/payroll/taxTables/StateTaxTablesView.vue'),
  LocalTaxesView: () => import('@/views/payroll/taxTables/LocalTaxesView.vue'),

  // Recurring documents and statements
  RecurringInvoiceListView: () => import('@/views/recurringInvoices/RecurringInvoiceListView.vue'),
  RecurringInvoiceFormView: () => import('@/views/recurringInvoices/RecurringInvoiceFormView.vue'),
  RecurringInvoiceDetailView: () => import('@/views/recurringInvoices/RecurringInvoiceDetailView.vue'),
  CustomerStatementsView: () => import('@/views/statements/CustomerStatementsView.vue'),
  RecurringBillsView: () => import('@/views/bills/RecurringBillsView.vue'),

  // Budgets and sales tax
  BudgetListView: () => import('@/views/budgets/BudgetListView.vue'),
  BudgetFormView: () => import('@/views/budgets/BudgetFormView.vue'),
  BudgetDetailView: () => import('@/views/budgets/BudgetDetailView.vue'),
  BudgetVsActualView: () => import('@/views/budgets/BudgetVsActualView.vue'),
  SalesTaxReportView: () => import('@/views/salesTax/SalesTaxReportView.vue'),
  SalesTaxFilingsView: () => import('@/views/salesTax/SalesTaxFilingsView.vue'),
  TaxJurisdictionsView: () => import('@/views/salesTax/TaxJurisdictionsView.vue'),

  // Projects, time and mileage
  ProjectListView: () => import('@/views/timeTracking/ProjectListView.vue'),
  ProjectFormView: () => import('@/views/timeTracking/ProjectFormView.vue'),
  ProjectDetailView: () => import('@/views/timeTracking/ProjectDetailView.vue'),
  TimerView: () => import('@/views/timeTracking/TimerView.vue'),
  TimeEntryListView: () => import('@/views/timeTracking/TimeEntryListView.vue'),
  MileageListView: () => import('@/views/mileage/MileageListView.vue'),
  MileageFormView: () => import('@/views/mileage/MileageFormView.vue'),
  VehicleListView: () => import('@/views/mileage/VehicleListView.vue'),
  MileageRatesView: () => import('@/views/mileage/MileageRatesView.vue'),

  // Receipts inbox, giving statements
  ReceiptListView: () => import('@/views/receipts/ReceiptListView.vue'),
  GivingStatementsView: () => import('@/views/giving/GivingStatementsView.vue'),

  // Settings, import and export, security, connections
  SettingsView: () => import('@/views/settings/SettingsView.vue'),
  CompaniesView: () => import('@/views/company/CompaniesView.vue'),
  AboutView: () => import('@/views/shell/AboutView.vue'),
  EncryptionSettingsView: () => import('@/views/security/EncryptionSettingsView.vue'),
  PasswordSettingsView: () => import('@/views/security/PasswordSettingsView.vue'),
  ExportBackupView: () => import('@/views/settings/ExportBackupView.vue'),
  IifImportView: () => import('@/views/settings/IifImportView.vue'),
  OrderImportView: () => import('@/views/settings/OrderImportView.vue'),
  DataImportView: () => import('@/views/settings/DataImportView.vue'),
  AccountantCopyView: () => import('@/views/accountant/AccountantCopyView.vue'),
  QuickBooksConnectorView: () => import('@/views/settings/QuickBooksConnectorView.vue'),
  MultiUserView: () => import('@/views/settings/MultiUserView.vue'),
  ClientConnectView: () => import('@/views/settings/ClientConnectView.vue'),
} satisfies Record<string, ViewLoader>

export type ViewName = keyof typeof viewLoaders

/** True when the view is still the shared placeholder. */
export function isPlaceholderView(view: ViewName): boolean {
  return viewLoaders[view] === placeholder
}
