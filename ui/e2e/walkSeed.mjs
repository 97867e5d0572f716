// The records that the walks over the page's screens open: one of each kind, made through the
// core's commands against a fresh company.
import assert from 'node:assert/strict'
import { invokeOk } from './harness.mjs'

/**
 * One record of each kind the built screens show, so that a walk over the screens opens real
 * records and the lists have rows to check, not only their empty states. The first of each kind
 * has the id 1, a walk's sample id. Gives the ids made, by kind.
 */
export async function seedRecords(page) {
  // A bank account over the checking account, with a check written first (so that the walk's
  // sample id, 1, is a register entry) and a statement reconciliation begun: the account's
  // register, feed, check and reconciliation screens open real records.
  const chart = await invokeOk(page, 'get_accounts')
  const bank = await invokeOk(page, 'create_bank_account', {
    account: {
      name: 'Walk Checking', account_type: 'checking', current_balance: 0,
      ledger_account_id: chart.find((a) => a.system_role === 'checking').id,
    },
  })
  const check = await invokeOk(page, 'create_bank_register_entry', {
    entry: {
      bank_account_id: bank.id, entry_type: 'check', date: '2026-01-08', amount: 40, payee: 'Dock Rentals',
      category_account_id: chart.find((a) => a.category === 'expense' && a.is_active).id,
    },
  })
  assert.equal(check, 1, 'the check is not the first journal entry')
  const reconciliation = await invokeOk(page, 'start_bank_reconciliation', { bankAccountId: bank.id, statementDate: '2026-01-31', statementEndingBalance: -40 })
  const customer = await invokeOk(page, 'create_customer', {
    customer: {
      company_name: 'Walkthrough Goods',
      first_name: 'Ada',
      email: 'ada@walkthrough.test',
      billing_address_line1: '1 Main Street',
      billing_city: 'Austin',
      billing_state: 'TX',
      is_active: true,
    },
  })
  const customerId = typeof customer === 'object' ? customer.id : customer
  await invokeOk(page, 'create_customer_contact', {
    contact: { customer_id: customerId, name: 'Sam Ortiz', title: null, email: null, phone: null, is_primary: true },
  })
  // A sent invoice, part paid into Undeposited Funds: its screen shows its actions and payments,
  // and the deposit screen a payment row to tick.
  const invoice = await invokeOk(page, 'create_invoice', {
    invoice: {
      invoice_number: '', customer_id: customerId, invoice_date: '2026-01-10', due_date: '2026-02-09', status: 'sent',
      line_items: [{ description: 'Shelving install', quantity: 2, unit_price: 120, tax_amount: 0, line_order: 1 }],
    },
  })
  await invokeOk(page, 'record_payment', {
    payment: { invoice_id: invoice.id, payment_date: '2026-01-20', amount: 100, payment_method: 'check', reference_number: '2201', to_undeposited_funds: true },
  })
  const product = await invokeOk(page, 'create_product', { product: { name: 'Walnut Shelf', sku: 'WS-1', unit_price: 80, cost_price: 35, track_inventory: true } })
  const service = await invokeOk(page, 'create_service', { service: { name: 'Assembly', default_price: 45, is_taxable: false, is_active: true } })
  const [debit, credit] = (await invokeOk(page, 'get_accounts')).filter((a) => a.is_active)
  const line = (account, amount, order) => ({
    id: null, account_id: account.id, description: null, line_order: order, class_id: null, location_id: null,
    debit_amount: amount > 0 ? amount : 0, credit_amount: amount < 0 ? -amount : 0,
  })
  const journalEntry = await invokeOk(page, 'create_journal_entry', {
    entry: {
      id: null, entry_number: 'JE-WALK-1', entry_date: '2026-01-15', description: 'Owner funds the till',
      source_type: null, source_id: null, is_posted: true, is_adjusting: false, is_closing: false,
      lines: [line(debit, 250, 0), line(credit, -250, 1)],
    },
  })
  // A budget with a line and an alert, so the budget screens open a real one.
  const budgetId = await invokeOk(page, 'create_budget', {
    budget: {
      name: 'Walk Budget', fiscal_year: 2026, start_date: '2026-01-01', end_date: '2026-12-31', budget_type: 'annual',
      status: 'active', total_budgeted: 0, total_spent: 0,
    },
  })
  await invokeOk(page, 'create_budget_item', {
    item: {
      budget_id: budgetId, account_id: debit.id, period_start: '2026-01-01', period_end: '2026-12-31',
      budgeted_amount: 500, actual_amount: 0, variance: 500,
    },
  })
  await invokeOk(page, 'create_budget_alert', {
    alert: { budget_id: budgetId, budget_item_id: null, alert_type: 'threshold', threshold_percent: 80, is_enabled: true },
  })
  // A vendor and one bill of theirs, so the vendor and bill screens open real records.
  const vendorId = await invokeOk(page, 'create_vendor', {
    vendor: { company_name: 'Walkthrough Paper', email: 'ap@paper.test', city: 'Austin', state: 'TX', is_active: true },
  })
  const expense = (await invokeOk(page, 'get_accounts')).find((a) => a.category === 'expense' && a.is_active)
  const bill = await invokeOk(page, 'create_bill', {
    bill: {
      bill_number: 'BILL-0001', vendor_id: vendorId, bill_date: '2026-01-20', due_date: '2026-02-19', status: 'unpaid',
      subtotal: 40, tax_amount: 0, total: 40, amount_paid: 0, balance_due: 40,
      line_items: [{ account_id: expense.id, description: 'Printer paper', quantity: 4, unit_price: 10, line_total: 40, line_order: 0 }],
    },
  })
  // A purchase order from that vendor, so the order screens open a real record.
  const purchaseOrder = await invokeOk(page, 'create_purchase_order', {
    order: {
      po_number: 'PO-0001', vendor_id: vendorId, order_date: '2026-01-18', status: 'sent', subtotal: 40, tax_amount: 0, total: 40,
      line_items: [{ description: 'Printer paper', quantity: 4, unit_price: 10, received_quantity: 0, line_total: 40, line_order: 0 }],
    },
  })
  // An employee with bank details, so the employee form opens with its panels and the direct
  // deposit screen lists someone; a pay run of theirs for the pay-run screens.
  const employee = await invokeOk(page, 'create_employee', {
    employee: {
      first_name: 'Walker', last_name: 'Reyes', state: 'TX', hire_date: '2026-01-05', pay_rate: 52000,
      bank_routing_number: '011000015', bank_account_number: '123456789', bank_account_type: 'checking',
    },
  })
  const payRun = await invokeOk(page, 'create_pay_run', {
    payPeriodStart: '2026-01-01', payPeriodEnd: '2026-01-14', payDate: '2026-01-20', employeeIds: [employee.id],
  })
  // The customer's other documents: an estimate, a sales order, a project and a recurring invoice.
  const lines = [{ description: 'Shelving survey', quantity: 1, unit_price: 60 }]
  const estimate = await invokeOk(page, 'create_estimate', {
    estimate: { estimate_number: '', customer_id: customerId, estimate_date: '2026-01-12', line_items: lines },
  })
  const salesOrder = await invokeOk(page, 'create_sales_order', {
    order: { order_number: '', customer_id: customerId, order_date: '2026-01-12', line_items: lines },
  })
  const project = await invokeOk(page, 'create_project', { project: { name: 'Shop Fit-out', customer_id: customerId } })
  const recurringInvoice = await invokeOk(page, 'create_recurring_invoice', {
    recurring: {
      customer_id: customerId, frequency: 'monthly', start_date: '2026-02-01', next_run_date: '2026-02-01',
      template_data: JSON.stringify({ line_items: lines, discount_percent: 0 }),
    },
  })
  return {
    bankAccount: bank.id, check, reconciliation: idOf(reconciliation), customer: customerId, invoice: invoice.id,
    product: idOf(product), service: idOf(service), journalEntry, budget: budgetId, vendor: vendorId, bill,
    purchaseOrder, employee: employee.id, payRun: idOf(payRun), estimate: idOf(estimate), salesOrder: idOf(salesOrder),
    project: idOf(project), recurringInvoice: idOf(recurringInvoice),
  }
}

/** The id of a record a command made: some answer with the record, some with its id. */
export const idOf = (made) => (typeof made === 'object' && made !== null ? made.id : made)

// A one-pixel PNG: a receipt image the core stores as it would a scan.
export const RECEIPT_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64')
export const CLERK = 'Walk Clerk'

/**
 * What the lists that `seedRecords` leaves empty need to show a row, and their records; and what
 * the accessibility walk's dialogs need behind them: a check waiting to be printed, a pay run
 * processed (for the W-2 page), e-mail set up (for sending an invoice), a receipt, and a user of the
 * hosted company.
 */
export async function seedLists(page, made) {
  const vehicle = await invokeOk(page, 'create_vehicle', { vehicle: { name: 'Walk Van', make: 'Ford', model: 'Transit', is_active: true } })
  const rate = await invokeOk(page, 'get_current_mileage_rate', { date: '2026-01-09' })
  const trip = await invokeOk(page, 'create_mileage_entry', {
    entry: {
      entry_date: '2026-01-09', starting_location: 'Shop', ending_location: 'Harbor site', distance: 10, purpose: 'Site visit',
      vehicle_id: idOf(vehicle), rate_per_mile: rate.rate_per_mile, total_amount: Math.round(10 * rate.rate_per_mile * 100) / 100,
    },
  })
  await invokeOk(page, 'create_time_entry', {
    entry: { project_id: made.project, customer_id: made.customer, entry_date: '2026-01-13', duration_minutes: 90, hourly_rate: 60, description: 'Site survey' },
  })
  await invokeOk(page, 'create_class', { class: { name: 'Retail', is_active: true } })
  await invokeOk(page, 'create_location', { location: { name: 'Main Street', is_active: true } })
  await invokeOk(page, 'create_tax_jurisdiction', {
    jurisdiction: { name: 'Texas', jurisdiction_type: 'state', state_code: 'TX', tax_rate: 6.25, is_active: true, filing_frequency: 'monthly' },
  })
  const accounts = await invokeOk(page, 'get_accounts')
  const numbered = (n) => accounts.find((a) => a.account_number === n).id
  await invokeOk(page, 'save_bank_rule', {
    rule: {
      name: 'Office supplies', priority: 100, direction: 'out', match_type: 'contains', match_text: 'OFFICE',
      category_account_id: accounts.find((a) => a.category === 'expense' && a.is_active).id, auto_post: false,
    },
  })
  await invokeOk(page, 'save_fixed_asset', {
    asset: {
      name: 'Delivery van', asset_account_id: numbered('1500'), accumulated_account_id: numbered('1510'), expense_account_id: numbered('6600'),
      acquired_date: '2026-01-02', in_service_date: '2026-01-02', cost: 24000, salvage_value: 0, useful_life_months: 60, method: 'straight_line',
    },
  })
  const income = accounts.find((a) => a.category === 'revenue' && a.is_active)
  await invokeOk(page, 'create_sales_receipt', {
    receipt: { customer_id: made.customer, receipt_date: '2026-01-16', amount: 75, income_account_id: income.id },
  })
  await invokeOk(page, 'create_bank_register_entry', {
    entry: {
      bank_account_id: made.bankAccount, entry_type: 'check', date: '2026-01-21', amount: 65, payee: 'Harbor Signs',
      category_account_id: accounts.find((a) => a.category === 'expense' && a.is_active).id, to_print: true,
    },
  })
  const processed = await invokeOk(page, 'create_pay_run', {
    payPeriodStart: '2026-01-15', payPeriodEnd: '2026-01-28', payDate: '2026-02-03', employeeIds: [made.employee],
  })
  await invokeOk(page, 'approve_pay_run', { id: idOf(processed) })
  await invokeOk(page, 'process_pay_run', { id: idOf(processed) })
  await invokeOk(page, 'update_email_settings', {
    settings: {
      ...(await invokeOk(page, 'get_email_settings')),
      smtp_host: '127.0.0.1', smtp_port: 2525, smtp_username: 'walk', smtp_password: 'walk-mail-secret', smtp_encryption: 'none',
      from_email: 'billing@walkthrough.test', from_name: 'Walkthrough Billing',
    },
  })
  await invokeOk(page, 'upload_receipt', { originalName: 'harbor-signs.png', fileDataBase64: RECEIPT_PNG.toString('base64'), mimeType: 'image/png' })
  await invokeOk(page, 'create_company_user', {
    login: 'clerk', displayName: CLERK, password: 'walk-clerk-password', isAdmin: false,
    grants: [{ area: 'sales', can_read: true, can_write: false }],
  })
  return { mileageEntry: idOf(trip) }
}

// Which seeded record an address opens, by the part of its path before its first parameter.
const RECORD_OF_BASE = {
  '/customers': 'customer',
  '/invoices': 'invoice',
  '/sales-orders': 'salesOrder',
  '/estimates': 'estimate',
  '/inventory': 'product',
  '/services': 'service',
  '/projects': 'project',
  '/payroll/pay-runs': 'payRun',
  '/budgets': 'budget',
  '/vendors': 'vendor',
  '/purchase-orders': 'purchaseOrder',
  '/bills': 'bill',
  '/recurring-invoices': 'recurringInvoice',
  '/mileage': 'mileageEntry',
  '/ledger/journal-entries': 'journalEntry',
  '/payroll/employees': 'employee',
  '/banking/accounts': 'bankAccount',
  '/banking/reconciliations': 'reconciliation',
}
// Parameters that name a record of their own, whatever the address.
const RECORD_OF_PARAM = { entryId: 'check', reconciliationId: 'reconciliation' }

/**
 * The addresses that open a route: its path with its parameters filled from the seeded records;
 * a route with an optional parameter is opened with and without it. A route whose parameters no
 * seeded record fills fails the walk, so that a new screen gets a record of its own.
 */
export function addressesOf(routePath, records) {
  const base = routePath.split('/:')[0]
  const fill = (withOptional) =>
    routePath.replace(/\/:(\w+)(\?)?/g, (_, param, optional) => {
      if (optional && !withOptional) return ''
      const kind = RECORD_OF_PARAM[param] ?? RECORD_OF_BASE[base]
      const id = records[kind]
      if (id === undefined || id === null) throw new Error(`no seeded record for :${param} of ${routePath}`)
      return `/${id}`
    })
  return /:\w+\?/.test(routePath) ? [fill(false), fill(true)] : [fill(true)]
}

/** Both seeds on a fresh company: the ids of the records made, by kind. */
export async function seedWalk(page) {
  const made = await seedRecords(page)
  return { ...made, ...(await seedLists(page, made)) }
}
