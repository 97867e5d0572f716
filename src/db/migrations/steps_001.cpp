// Schema step 1: the base schema and its seed rows.
//
// Frozen text. Columns that later steps add with ALTER TABLE are deliberately absent here, so a
// new file and an upgraded one end up with the same columns in the same order.
#include "db/migrations/steps.h"

namespace velquorn::db::migrations {

namespace {

// Supplies the SQL for version 1 of a company file: one script that creates the base tables with
// their indexes and inserts the first rows. The script is the single element of a constant array,
// and steps_001() hands that array out as a span. build_steps() in schema.cpp takes this range
// first, so the text lands at index 0 of the full step list and the step numbers that follow count
// on from it. Within the script order matters where rows are inserted: each seed INSERT comes
// after its own table and after the rows it refers to.
constexpr std::string_view kSteps[] = {
    // ---- step 1 ----
    R"sql(
CREATE TABLE IF NOT EXISTS company_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    company_name TEXT NOT NULL DEFAULT 'My Company',
    address_line1 TEXT,
    address_line2 TEXT,
    city TEXT,
    state TEXT,
    postal_code TEXT,
    country TEXT DEFAULT 'US',
    phone TEXT,
    email TEXT,
    website TEXT,
    tax_id TEXT,
    logo_path TEXT,
    currency_code TEXT DEFAULT 'USD',
    fiscal_year_start_month INTEGER DEFAULT 1,
    invoice_prefix TEXT DEFAULT 'INV-',
    estimate_prefix TEXT DEFAULT 'EST-',
    next_invoice_number INTEGER DEFAULT 1000,
    next_estimate_number INTEGER DEFAULT 1000,
    default_payment_terms INTEGER DEFAULT 30,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO company_settings (id, company_name) VALUES (1, 'My Company');

CREATE TABLE IF NOT EXISTS tax_rates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    rate REAL NOT NULL,
    description TEXT,
    is_default INTEGER DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS customers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    customer_number TEXT UNIQUE,
    company_name TEXT,
    first_name TEXT,
    last_name TEXT,
    email TEXT,
    phone TEXT,
    mobile TEXT,
    billing_address_line1 TEXT,
    billing_address_line2 TEXT,
    billing_city TEXT,
    billing_state TEXT,
    billing_postal_code TEXT,
    billing_country TEXT DEFAULT 'US',
    shipping_address_line1 TEXT,
    shipping_address_line2 TEXT,
    shipping_city TEXT,
    shipping_state TEXT,
    shipping_postal_code TEXT,
    shipping_country TEXT DEFAULT 'US',
    shipping_same_as_billing INTEGER DEFAULT 1,
    payment_terms INTEGER DEFAULT 30,
    credit_limit REAL,
    tax_rate_id INTEGER REFERENCES tax_rates(id),
    tax_exempt INTEGER DEFAULT 0,
    notes TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_customers_email ON customers (email);
CREATE INDEX IF NOT EXISTS idx_customers_company ON customers (company_name);
CREATE INDEX IF NOT EXISTS idx_customers_active ON customers (is_active);

CREATE TABLE IF NOT EXISTS product_categories (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    parent_id INTEGER REFERENCES product_categories(id),
    description TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS products (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sku TEXT UNIQUE,
    name TEXT NOT NULL,
    description TEXT,
    category_id INTEGER REFERENCES product_categories(id),
    unit_price REAL NOT NULL DEFAULT 0,
    cost_price REAL DEFAULT 0,
    track_inventory INTEGER DEFAULT 1,
    quantity_on_hand REAL DEFAULT 0,
    reorder_point REAL DEFAULT 0,
    reorder_quantity REAL DEFAULT 0,
    unit_of_measure TEXT DEFAULT 'each',
    income_account_id INTEGER REFERENCES accounts(id),
    expense_account_id INTEGER REFERENCES accounts(id),
    asset_account_id INTEGER REFERENCES accounts(id),
    tax_rate_id INTEGER REFERENCES tax_rates(id),
    is_taxable INTEGER DEFAULT 1,
    is_service INTEGER DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_products_sku ON products (sku);
CREATE INDEX IF NOT EXISTS idx_products_category ON products (category_id);
CREATE INDEX IF NOT EXISTS idx_products_active ON products (is_active);

CREATE TABLE IF NOT EXISTS stock_adjustments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_id INTEGER NOT NULL REFERENCES products(id),
    adjustment_type TEXT NOT NULL,
    quantity_change REAL NOT NULL,
    quantity_before REAL NOT NULL,
    quantity_after REAL NOT NULL,
    unit_cost REAL,
    reference_type TEXT,
    reference_id INTEGER,
    notes TEXT,
    adjusted_by TEXT,
    adjusted_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_stock_adjustments_product ON stock_adjustments (product_id);

-- No AUTOINCREMENT: the sixteen ids are fixed by the seed rows below and never added to.
CREATE TABLE IF NOT EXISTS account_types (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    category TEXT NOT NULL,
    normal_balance TEXT NOT NULL
);

INSERT OR IGNORE INTO account_types (id, name, category, normal_balance) VALUES
    (1, 'Cash and Bank', 'asset', 'debit'),
    (2, 'Accounts Receivable', 'asset', 'debit'),
    (3, 'Inventory', 'asset', 'debit'),
    (4, 'Fixed Assets', 'asset', 'debit'),
    (5, 'Other Current Assets', 'asset', 'debit'),
    (6, 'Accounts Payable', 'liability', 'credit'),
    (7, 'Credit Card', 'liability', 'credit'),
    (8, 'Current Liabilities', 'liability', 'credit'),
    (9, 'Long Term Liabilities', 'liability', 'credit'),
    (10, 'Owner Equity', 'equity', 'credit'),
    (11, 'Retained Earnings', 'equity', 'credit'),
    (12, 'Sales Revenue', 'revenue', 'credit'),
    (13, 'Other Revenue', 'revenue', 'credit'),
    (14, 'Cost of Goods Sold', 'expense', 'debit'),
    (15, 'Operating Expenses', 'expense', 'debit'),
    (16, 'Payroll Expenses', 'expense', 'debit');

-- system_role is not declared here: step 82 adds it, so that a file created new and one
-- brought up to date have their columns in the same order.
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_number TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    account_type_id INTEGER NOT NULL REFERENCES account_types(id),
    parent_account_id INTEGER REFERENCES accounts(id),
    description TEXT,
    is_system_account INTEGER DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    current_balance REAL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_accounts_number ON accounts (account_number);
CREATE INDEX IF NOT EXISTS idx_accounts_type ON accounts (account_type_id);

-- Ignored by account number on a file that already has these accounts.
INSERT OR IGNORE INTO accounts (account_number, name, account_type_id, is_system_account) VALUES
    ('1000', 'Cash', 1, 1),
    ('1010', 'Checking Account', 1, 1),
    ('1020', 'Savings Account', 1, 0),
    ('1100', 'Accounts Receivable', 2, 1),
    ('1200', 'Inventory Asset', 3, 1),
    ('1300', 'Prepaid Expenses', 5, 0),
    ('1500', 'Equipment', 4, 0),
    ('1510', 'Accumulated Depreciation', 4, 0),
    ('2000', 'Accounts Payable', 6, 1),
    ('2100', 'Credit Card', 7, 0),
    ('2200', 'Sales Tax Payable', 8, 1),
    ('2300', 'Payroll Liabilities', 8, 1),
    ('2500', 'Long Term Loan', 9, 0),
    ('3000', 'Owner Capital', 10, 1),
    ('3100', 'Owner Draws', 10, 0),
    ('3200', 'Retained Earnings', 11, 1),
    ('4000', 'Sales Revenue', 12, 1),
    ('4100', 'Service Revenue', 12, 1),
    ('4200', 'Other Income', 13, 1),
    ('4300', 'Freight Income', 12, 1),
    ('4900', 'Foreign Exchange Gain (Loss)', 13, 1),
    ('5000', 'Cost of Goods Sold', 14, 1),
    ('5100', 'Purchase Discounts', 14, 1),
    ('6000', 'Salaries & Wages', 16, 1),
    ('6100', 'Payroll Taxes', 16, 1),
    ('6200', 'Rent Expense', 15, 0),
    ('6300', 'Utilities Expense', 15, 0),
    ('6400', 'Office Supplies', 15, 0),
    ('6500', 'Insurance Expense', 15, 0),
    ('6600', 'Depreciation Expense', 15, 0),
    ('6700', 'Bank Fees', 15, 0),
    ('6800', 'Professional Services', 15, 0),
    ('6900', 'Employee Reimbursements', 15, 1);

CREATE TABLE IF NOT EXISTS journal_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entry_number TEXT UNIQUE NOT NULL,
    entry_date TEXT NOT NULL,
    description TEXT,
    source_type TEXT,
    source_id INTEGER,
    is_posted INTEGER DEFAULT 0,
    is_adjusting INTEGER DEFAULT 0,
    is_closing INTEGER DEFAULT 0,
    posted_at TEXT,
    posted_by TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_journal_entries_date ON journal_entries (entry_date);
CREATE INDEX IF NOT EXISTS idx_journal_entries_source ON journal_entries (source_type, source_id);

CREATE TABLE IF NOT EXISTS journal_entry_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    journal_entry_id INTEGER NOT NULL REFERENCES journal_entries(id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    description TEXT,
    debit_amount REAL DEFAULT 0,
    credit_amount REAL DEFAULT 0,
    line_order INTEGER DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_journal_lines_entry ON journal_entry_lines (journal_entry_id);
CREATE INDEX IF NOT EXISTS idx_journal_lines_account ON journal_entry_lines (account_id);

CREATE TABLE IF NOT EXISTS estimates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    estimate_number TEXT UNIQUE NOT NULL,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    estimate_date TEXT NOT NULL,
    expiry_date TEXT,
    status TEXT DEFAULT 'draft',
    subtotal REAL DEFAULT 0,
    tax_amount REAL DEFAULT 0,
    discount_amount REAL DEFAULT 0,
    discount_percent REAL DEFAULT 0,
    total REAL DEFAULT 0,
    notes TEXT,
    terms TEXT,
    footer TEXT,
    converted_to_invoice_id INTEGER REFERENCES invoices(id),
    converted_at TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_estimates_customer ON estimates (customer_id);
CREATE INDEX IF NOT EXISTS idx_estimates_status ON estimates (status);

CREATE TABLE IF NOT EXISTS estimate_line_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    estimate_id INTEGER NOT NULL REFERENCES estimates(id) ON DELETE CASCADE,
    product_id INTEGER REFERENCES products(id),
    line_order INTEGER DEFAULT 0,
    description TEXT NOT NULL,
    quantity REAL NOT NULL DEFAULT 1,
    unit_price REAL NOT NULL DEFAULT 0,
    discount_percent REAL DEFAULT 0,
    tax_rate_id INTEGER REFERENCES tax_rates(id),
    tax_amount REAL DEFAULT 0,
    line_total REAL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_estimate_items_estimate ON estimate_line_items (estimate_id);

CREATE TABLE IF NOT EXISTS invoices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_number TEXT UNIQUE NOT NULL,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    estimate_id INTEGER REFERENCES estimates(id),
    invoice_date TEXT NOT NULL,
    due_date TEXT NOT NULL,
    status TEXT DEFAULT 'draft',
    subtotal REAL DEFAULT 0,
    tax_amount REAL DEFAULT 0,
    discount_amount REAL DEFAULT 0,
    discount_percent REAL DEFAULT 0,
    total REAL DEFAULT 0,
    amount_paid REAL DEFAULT 0,
    balance_due REAL DEFAULT 0,
    notes TEXT,
    terms TEXT,
    footer TEXT,
    sent_at TEXT,
    viewed_at TEXT,
    paid_at TEXT,
    journal_entry_id INTEGER REFERENCES journal_entries(id),
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_invoices_customer ON invoices (customer_id);
CREATE INDEX IF NOT EXISTS idx_invoices_status ON invoices (status);
CREATE INDEX IF NOT EXISTS idx_invoices_due_date ON invoices (due_date);

CREATE TABLE IF NOT EXISTS invoice_line_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    product_id INTEGER REFERENCES products(id),
    line_order INTEGER DEFAULT 0,
    description TEXT NOT NULL,
    quantity REAL NOT NULL DEFAULT 1,
    unit_price REAL NOT NULL DEFAULT 0,
    discount_percent REAL DEFAULT 0,
    tax_rate_id INTEGER REFERENCES tax_rates(id),
    tax_amount REAL DEFAULT 0,
    line_total REAL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_invoice_items_invoice ON invoice_line_items (invoice_id);

CREATE TABLE IF NOT EXISTS payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id),
    payment_date TEXT NOT NULL,
    amount REAL NOT NULL,
    payment_method TEXT,
    reference_number TEXT,
    notes TEXT,
    journal_entry_id INTEGER REFERENCES journal_entries(id),
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_payments_invoice ON payments (invoice_id);

CREATE TABLE IF NOT EXISTS projects (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    customer_id INTEGER REFERENCES customers(id),
    name TEXT NOT NULL,
    description TEXT,
    status TEXT DEFAULT 'active',
    budget_hours REAL,
    budget_amount REAL,
    hourly_rate REAL,
    start_date TEXT,
    end_date TEXT,
    is_billable INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_projects_customer ON projects (customer_id);
CREATE INDEX IF NOT EXISTS idx_projects_status ON projects (status);

CREATE TABLE IF NOT EXISTS time_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER REFERENCES projects(id),
    customer_id INTEGER REFERENCES customers(id),
    employee_id INTEGER REFERENCES employees(id),
    entry_date TEXT NOT NULL,
    start_time TEXT,
    end_time TEXT,
    duration_minutes INTEGER NOT NULL,
    description TEXT,
    is_billable INTEGER DEFAULT 1,
    is_billed INTEGER DEFAULT 0,
    hourly_rate REAL,
    invoice_id INTEGER REFERENCES invoices(id),
    invoice_line_item_id INTEGER REFERENCES invoice_line_items(id),
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_time_entries_project ON time_entries (project_id);
CREATE INDEX IF NOT EXISTS idx_time_entries_employee ON time_entries (employee_id);
CREATE INDEX IF NOT EXISTS idx_time_entries_date ON time_entries (entry_date);

CREATE TABLE IF NOT EXISTS project_employees (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
    hourly_rate REAL,
    is_active INTEGER DEFAULT 1,
    assigned_at TEXT DEFAULT (datetime('now')),
    UNIQUE(project_id, employee_id)
);

CREATE INDEX IF NOT EXISTS idx_project_employees_project ON project_employees (project_id);
CREATE INDEX IF NOT EXISTS idx_project_employees_employee ON project_employees (employee_id);

CREATE TABLE IF NOT EXISTS active_timers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER REFERENCES projects(id),
    employee_id INTEGER REFERENCES employees(id),
    description TEXT,
    status TEXT DEFAULT 'running',
    started_at TEXT NOT NULL,
    paused_at TEXT,
    total_paused_seconds INTEGER DEFAULT 0,
    is_billable INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_active_timers_employee ON active_timers (employee_id);
CREATE INDEX IF NOT EXISTS idx_active_timers_status ON active_timers (status);

CREATE TABLE IF NOT EXISTS employees (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_number TEXT UNIQUE,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    email TEXT,
    phone TEXT,
    address_line1 TEXT,
    address_line2 TEXT,
    city TEXT,
    state TEXT,
    postal_code TEXT,
    country TEXT DEFAULT 'US',
    hire_date TEXT,
    termination_date TEXT,
    employment_type TEXT DEFAULT 'full_time',
    department TEXT,
    job_title TEXT,
    pay_type TEXT DEFAULT 'salary',
    pay_rate REAL NOT NULL,
    pay_frequency TEXT DEFAULT 'biweekly',
    tax_filing_status TEXT DEFAULT 'single',
    federal_allowances INTEGER DEFAULT 0,
    state_allowances INTEGER DEFAULT 0,
    additional_withholding REAL DEFAULT 0,
    bank_name TEXT,
    bank_routing_number TEXT,
    bank_account_number TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_employees_active ON employees (is_active);

CREATE TABLE IF NOT EXISTS pay_runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pay_run_number TEXT UNIQUE NOT NULL,
    pay_period_start TEXT NOT NULL,
    pay_period_end TEXT NOT NULL,
    pay_date TEXT NOT NULL,
    status TEXT DEFAULT 'draft',
    total_gross_pay REAL DEFAULT 0,
    total_deductions REAL DEFAULT 0,
    total_net_pay REAL DEFAULT 0,
    total_employer_taxes REAL DEFAULT 0,
    journal_entry_id INTEGER REFERENCES journal_entries(id),
    approved_at TEXT,
    approved_by TEXT,
    processed_at TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_pay_runs_status ON pay_runs (status);

CREATE TABLE IF NOT EXISTS payroll_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pay_run_id INTEGER NOT NULL REFERENCES pay_runs(id) ON DELETE CASCADE,
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    regular_hours REAL DEFAULT 0,
    overtime_hours REAL DEFAULT 0,
    regular_pay REAL DEFAULT 0,
    overtime_pay REAL DEFAULT 0,
    gross_pay REAL DEFAULT 0,
    federal_tax REAL DEFAULT 0,
    state_tax REAL DEFAULT 0,
    social_security REAL DEFAULT 0,
    medicare REAL DEFAULT 0,
    other_deductions REAL DEFAULT 0,
    total_deductions REAL DEFAULT 0,
    net_pay REAL DEFAULT 0,
    employer_social_security REAL DEFAULT 0,
    employer_medicare REAL DEFAULT 0,
    employer_futa REAL DEFAULT 0,
    employer_suta REAL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_payroll_items_payrun ON payroll_items (pay_run_id);
CREATE INDEX IF NOT EXISTS idx_payroll_items_employee ON payroll_items (employee_id);

CREATE TABLE IF NOT EXISTS services (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE,
    name TEXT NOT NULL,
    description TEXT,
    default_price REAL NOT NULL DEFAULT 0,
    income_account_id INTEGER REFERENCES accounts(id),
    tax_rate_id INTEGER REFERENCES tax_rates(id),
    is_taxable INTEGER DEFAULT 1,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_services_code ON services (code);
CREATE INDEX IF NOT EXISTS idx_services_active ON services (is_active);

-- record_id has no reference on purpose: the row it names may since have been deleted.
CREATE TABLE IF NOT EXISTS audit_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    table_name TEXT NOT NULL,
    record_id INTEGER NOT NULL,
    action TEXT NOT NULL,
    old_values TEXT,
    new_values TEXT,
    user_id TEXT,
    timestamp TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_audit_log_table ON audit_log (table_name, record_id);
CREATE INDEX IF NOT EXISTS idx_audit_log_timestamp ON audit_log (timestamp);

CREATE TABLE IF NOT EXISTS classes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    parent_id INTEGER REFERENCES classes(id),
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_classes_parent ON classes (parent_id);
CREATE INDEX IF NOT EXISTS idx_classes_active ON classes (is_active);

CREATE TABLE IF NOT EXISTS locations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    address TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_locations_active ON locations (is_active);

CREATE TABLE IF NOT EXISTS currencies (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    symbol TEXT NOT NULL,
    decimal_places INTEGER DEFAULT 2,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_currencies_code ON currencies (code);
CREATE INDEX IF NOT EXISTS idx_currencies_active ON currencies (is_active);

INSERT OR IGNORE INTO currencies (code, name, symbol, decimal_places, is_active) VALUES
    ('USD', 'US Dollar', '$', 2, 1);

-- Currency codes carry no declared reference: documents and rates name currencies by code.
CREATE TABLE IF NOT EXISTS exchange_rates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    from_currency_code TEXT NOT NULL,
    to_currency_code TEXT NOT NULL,
    rate REAL NOT NULL,
    effective_date TEXT NOT NULL,
    source TEXT DEFAULT 'manual',
    created_at TEXT DEFAULT (datetime('now')),
    UNIQUE(from_currency_code, to_currency_code, effective_date)
);

CREATE INDEX IF NOT EXISTS idx_exchange_rates_from ON exchange_rates (from_currency_code);
CREATE INDEX IF NOT EXISTS idx_exchange_rates_to ON exchange_rates (to_currency_code);
CREATE INDEX IF NOT EXISTS idx_exchange_rates_date ON exchange_rates (effective_date);

CREATE TABLE IF NOT EXISTS vehicles (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    year INTEGER,
    make TEXT,
    model TEXT,
    license_plate TEXT,
    odometer_start REAL DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_vehicles_active ON vehicles (is_active);

CREATE TABLE IF NOT EXISTS mileage_rates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    effective_date TEXT NOT NULL,
    rate_per_mile REAL NOT NULL,
    rate_type TEXT DEFAULT 'standard',
    notes TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_mileage_rates_date ON mileage_rates (effective_date);
CREATE INDEX IF NOT EXISTS idx_mileage_rates_type ON mileage_rates (rate_type);

-- The table has no unique key, so OR IGNORE does not stop a repeat. The runner applies this
-- step only once per file.
INSERT OR IGNORE INTO mileage_rates (effective_date, rate_per_mile, rate_type, notes) VALUES
    ('2026-01-01', 0.70, 'standard', 'IRS standard mileage rate for 2026');

CREATE TABLE IF NOT EXISTS mileage_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entry_date TEXT NOT NULL,
    starting_location TEXT NOT NULL,
    ending_location TEXT NOT NULL,
    distance REAL NOT NULL,
    purpose TEXT,
    vehicle_id INTEGER REFERENCES vehicles(id),
    is_billable INTEGER DEFAULT 0,
    customer_id INTEGER REFERENCES customers(id),
    project_id INTEGER REFERENCES projects(id),
    expense_account_id INTEGER REFERENCES accounts(id),
    rate_per_mile REAL NOT NULL,
    total_amount REAL NOT NULL,
    status TEXT DEFAULT 'pending',
    notes TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_mileage_entries_date ON mileage_entries (entry_date);
CREATE INDEX IF NOT EXISTS idx_mileage_entries_vehicle ON mileage_entries (vehicle_id);
CREATE INDEX IF NOT EXISTS idx_mileage_entries_customer ON mileage_entries (customer_id);
CREATE INDEX IF NOT EXISTS idx_mileage_entries_project ON mileage_entries (project_id);
CREATE INDEX IF NOT EXISTS idx_mileage_entries_status ON mileage_entries (status);

-- vendors and bills arrive in step 7. SQLite checks those references only when rows are written.
CREATE TABLE IF NOT EXISTS purchase_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    po_number TEXT UNIQUE NOT NULL,
    vendor_id INTEGER NOT NULL REFERENCES vendors(id),
    order_date TEXT NOT NULL,
    expected_date TEXT,
    status TEXT DEFAULT 'draft',
    subtotal REAL DEFAULT 0,
    tax_amount REAL DEFAULT 0,
    total REAL DEFAULT 0,
    shipping_address TEXT,
    shipping_method TEXT,
    terms TEXT,
    notes TEXT,
    approved_by TEXT,
    approved_at TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_purchase_orders_vendor ON purchase_orders (vendor_id);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_status ON purchase_orders (status);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_date ON purchase_orders (order_date);

CREATE TABLE IF NOT EXISTS purchase_order_line_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    purchase_order_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
    product_id INTEGER REFERENCES products(id),
    description TEXT NOT NULL,
    quantity REAL NOT NULL DEFAULT 1,
    unit_price REAL NOT NULL DEFAULT 0,
    received_quantity REAL DEFAULT 0,
    line_total REAL DEFAULT 0,
    line_order INTEGER DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_po_line_items_po ON purchase_order_line_items (purchase_order_id);
CREATE INDEX IF NOT EXISTS idx_po_line_items_product ON purchase_order_line_items (product_id);

CREATE TABLE IF NOT EXISTS purchase_order_receipts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    purchase_order_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
    receipt_date TEXT NOT NULL,
    received_by TEXT,
    notes TEXT,
    bill_id INTEGER REFERENCES bills(id),
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_po_receipts_po ON purchase_order_receipts (purchase_order_id);
CREATE INDEX IF NOT EXISTS idx_po_receipts_bill ON purchase_order_receipts (bill_id);

-- line_item_id has no ON DELETE action: an order line with received goods cannot be deleted.
CREATE TABLE IF NOT EXISTS purchase_order_receipt_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    receipt_id INTEGER NOT NULL REFERENCES purchase_order_receipts(id) ON DELETE CASCADE,
    line_item_id INTEGER NOT NULL REFERENCES purchase_order_line_items(id),
    quantity_received REAL NOT NULL,
    description TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_po_receipt_items_receipt ON purchase_order_receipt_items (receipt_id);

CREATE TABLE IF NOT EXISTS tax_jurisdictions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    jurisdiction_type TEXT DEFAULT 'state',
    state_code TEXT,
    tax_rate REAL NOT NULL DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    filing_frequency TEXT DEFAULT 'monthly',
    next_filing_date TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_type ON tax_jurisdictions (jurisdiction_type);
CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_state ON tax_jurisdictions (state_code);
CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_active ON tax_jurisdictions (is_active);

-- invoice_id has no ON DELETE action: these rows must be removed before their invoice.
CREATE TABLE IF NOT EXISTS sales_tax_collected (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id),
    jurisdiction_id INTEGER NOT NULL REFERENCES tax_jurisdictions(id),
    taxable_amount REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    invoice_date TEXT NOT NULL,
    collected_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_sales_tax_collected_invoice ON sales_tax_collected (invoice_id);
CREATE INDEX IF NOT EXISTS idx_sales_tax_collected_jurisdiction ON sales_tax_collected (jurisdiction_id);
CREATE INDEX IF NOT EXISTS idx_sales_tax_collected_date ON sales_tax_collected (invoice_date);

CREATE TABLE IF NOT EXISTS sales_tax_filings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    jurisdiction_id INTEGER NOT NULL REFERENCES tax_jurisdictions(id),
    period_start TEXT NOT NULL,
    period_end TEXT NOT NULL,
    gross_sales REAL DEFAULT 0,
    taxable_sales REAL DEFAULT 0,
    exempt_sales REAL DEFAULT 0,
    tax_collected REAL DEFAULT 0,
    tax_due REAL DEFAULT 0,
    adjustments REAL DEFAULT 0,
    status TEXT DEFAULT 'draft',
    filed_at TEXT,
    paid_at TEXT,
    confirmation_number TEXT,
    notes TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_sales_tax_filings_jurisdiction ON sales_tax_filings (jurisdiction_id);
CREATE INDEX IF NOT EXISTS idx_sales_tax_filings_period ON sales_tax_filings (period_start, period_end);
CREATE INDEX IF NOT EXISTS idx_sales_tax_filings_status ON sales_tax_filings (status);

CREATE TABLE IF NOT EXISTS budgets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    fiscal_year INTEGER NOT NULL,
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    budget_type TEXT NOT NULL DEFAULT 'annual',
    status TEXT NOT NULL DEFAULT 'draft',
    total_budgeted REAL DEFAULT 0,
    total_spent REAL DEFAULT 0,
    notes TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_budgets_fiscal_year ON budgets (fiscal_year);
CREATE INDEX IF NOT EXISTS idx_budgets_status ON budgets (status);
CREATE INDEX IF NOT EXISTS idx_budgets_type ON budgets (budget_type);

CREATE TABLE IF NOT EXISTS budget_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    budget_id INTEGER NOT NULL REFERENCES budgets(id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    class_id INTEGER REFERENCES classes(id),
    location_id INTEGER REFERENCES locations(id),
    period_start TEXT NOT NULL,
    period_end TEXT NOT NULL,
    budgeted_amount REAL NOT NULL DEFAULT 0,
    actual_amount REAL DEFAULT 0,
    variance REAL DEFAULT 0,
    notes TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_budget_items_budget ON budget_items (budget_id);
CREATE INDEX IF NOT EXISTS idx_budget_items_account ON budget_items (account_id);
CREATE INDEX IF NOT EXISTS idx_budget_items_period ON budget_items (period_start, period_end);

CREATE TABLE IF NOT EXISTS budget_alerts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    budget_id INTEGER NOT NULL REFERENCES budgets(id) ON DELETE CASCADE,
    budget_item_id INTEGER REFERENCES budget_items(id) ON DELETE CASCADE,
    alert_type TEXT NOT NULL DEFAULT 'threshold',
    threshold_percent REAL NOT NULL DEFAULT 80,
    is_enabled INTEGER DEFAULT 1,
    last_triggered_at TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_budget_alerts_budget ON budget_alerts (budget_id);
CREATE INDEX IF NOT EXISTS idx_budget_alerts_item ON budget_alerts (budget_item_id);
)sql",
};

}  // namespace

// The array converts to a span of length 1 without copying any text. Both the array and the
// literal it views have static storage, so the span and the string_view that build_steps() keeps
// from it stay valid for the whole run. There the loop stores this view in all[0] and moves n from
// 0 to 1, which leaves index 1 for step 2. The size of this span therefore counts towards
// kStepCount, and an empty one would leave the list a step short and end in the abort.
std::span<const std::string_view> steps_001() { return kSteps; }

}  // namespace velquorn::db::migrations
