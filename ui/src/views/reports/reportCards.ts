/** The reports index: one card per report, in the order shown. Titles marked `term` follow the company's terminology. */
export interface ReportCard {
  title: string
  to: string
  description: string | ((t: (label: string) => string) => string)
  badge?: string
  term?: boolean
}

export const reportCards: ReportCard[] = [
  { title: 'Profit & Loss', to: '/reports/profit-loss', description: 'Income statement report', term: true },
  { title: 'Balance Sheet', to: '/reports/balance-sheet', description: 'Assets, liabilities, and equity', term: true },
  {
    title: 'Comparative Reports',
    to: '/reports/comparison',
    description: (t) =>
      `${t('Profit & Loss')} by month or quarter, or against last year; ${t('Balance Sheet')} against a year ago`,
  },
  { title: 'Tax Summary', to: '/reports/tax-summary', description: 'The year by line of Schedule C, 1120-S, 1065, 1120 or 990' },
  { title: 'Cash Flow Statement', to: '/reports/cash-flow', description: 'Operating, investing, and financing activities' },
  { title: 'Trial Balance', to: '/reports/trial-balance', description: 'Verify debits equal credits across all accounts' },
  {
    title: 'Inventory Valuation',
    to: '/inventory/valuation',
    description: 'Stock on hand at cost on a day, and the month-end entry for it',
  },
  { title: 'General Ledger', to: '/reports/general-ledger', description: 'Detailed transaction history by account' },
  {
    title: 'Custom Transaction Report',
    to: '/reports/custom-transactions',
    description: 'Build your own view: date range, account & source filters, grouping',
    badge: 'Flexible',
  },
  {
    title: 'Custom Report Builder',
    to: '/reports/builder',
    description: 'Design reports over invoices, bills, transactions & time — columns, filters, totals, saved for reuse',
    badge: 'Build & Save',
  },
  { title: 'A/R Aging Report', to: '/reports/ar-aging', description: 'Outstanding customer invoices by age' },
  { title: 'A/P Aging Report', to: '/reports/ap-aging', description: 'Outstanding vendor bills by age' },
  { title: 'Profit Margin Analysis', to: '/reports/profit-margin', description: 'Profit margins by product and service' },
  { title: '1099-NEC Report', to: '/reports/1099', description: 'Vendor payments for tax reporting', badge: 'Tax' },
  { title: 'Sales Tax Report', to: '/reports/sales-tax', description: 'Sales tax collected by jurisdiction', badge: 'Tax' },
  { title: 'Sales Tax Filings', to: '/reports/sales-tax-filings', description: 'Manage and track tax filing status', badge: 'Tax' },
  { title: 'Expense by Vendor', to: '/reports/expense-by-vendor', description: 'Total expenses broken down by vendor' },
  { title: 'Income by Customer', to: '/reports/income-by-customer', description: 'Revenue breakdown by customer', term: true },
  {
    title: 'Payroll Summary & Paycheck Register',
    to: '/reports/payroll-summary',
    description: 'Gross, taxes, 401(k), benefits, net & employer taxes per employee, or each paycheck with its check number',
    badge: 'Payroll',
  },
  {
    title: "Workers' Comp Payroll",
    to: '/reports/workers-comp',
    description: "Payroll by class code, less overtime premium and tips, for the insurer's audit",
    badge: 'Payroll',
  },
  { title: 'New Hires', to: '/reports/new-hires', description: 'Who to report to the state registry, and by when', badge: 'Payroll' },
  {
    title: 'Prevailing Wage & Fringe',
    to: '/reports/prevailing-wage',
    description: 'Fringe benefit accruals by employee, project, and category',
    badge: 'Payroll',
  },
  {
    title: 'Profit & Loss by Location',
    to: '/reports/profit-loss-by-location',
    description: 'Income and expenses for each store, branch or site, side by side',
  },
  {
    title: 'Audit Trail',
    to: '/reports/audit-trail',
    description: 'Every change logged — what, when, by whom, and the values before and after',
  },
  { title: 'Budget vs Actual', to: '/reports/budget-vs-actual', description: 'Compare budgeted to actual spending', badge: 'Budget' },
]
