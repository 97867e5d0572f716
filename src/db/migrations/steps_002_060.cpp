// Schema steps 2 to 60. Each element is the SQL batch of one step, run in order inside the
// migration transaction. These texts are frozen: a step that has shipped is never edited, only
// followed by new steps. A table's CREATE text here holds only the columns it had when its step
// shipped; the columns that later steps add come from their ALTER statements, so a new file and
// an upgraded one end up with the same columns in the same order.
#include "db/migrations/steps.h"

#include <iterator>

namespace velquorn::db::migrations {

namespace {

// Holds the SQL text of each step by position alone: element i is step i + 2, so element 0 is step
// 2 and element 58 is step 60. The step numbers appear only in the comments, so inserting,
// removing or swapping an element would shift or exchange steps without changing any SQL. Order
// matters because later batches use earlier tables: step 12 alters vendors from step 7, and step
// 29 alters payroll_wage_allocations from step 28. Most batches cannot run twice, since SQLite
// rejects a second ADD COLUMN of the same name, and repeating step 20 would add a second mileage
// rate row.
constexpr std::string_view kSteps[] = {
// 2
R"sql(
ALTER TABLE estimate_line_items ADD COLUMN service_id INTEGER REFERENCES services(id);
ALTER TABLE invoice_line_items ADD COLUMN service_id INTEGER REFERENCES services(id);
)sql",

// 3: the project staff and timer tables, for files begun before they were part of the base schema.
R"sql(
CREATE TABLE IF NOT EXISTS project_employees (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
    hourly_rate REAL,
    is_active INTEGER DEFAULT 1,
    assigned_at TEXT DEFAULT (datetime('now')),
    UNIQUE(project_id, employee_id)
);
CREATE INDEX IF NOT EXISTS idx_project_employees_project ON project_employees(project_id);
CREATE INDEX IF NOT EXISTS idx_project_employees_employee ON project_employees(employee_id);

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
CREATE INDEX IF NOT EXISTS idx_active_timers_employee ON active_timers(employee_id);
CREATE INDEX IF NOT EXISTS idx_active_timers_status ON active_timers(status);
)sql",

// 4: the withholding certificate (2020 and later) and direct-deposit details of employees.
R"sql(
ALTER TABLE employees ADD COLUMN filing_status TEXT DEFAULT 'single';
ALTER TABLE employees ADD COLUMN multiple_jobs INTEGER DEFAULT 0;
ALTER TABLE employees ADD COLUMN dependent_credit REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN other_income REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN deductions REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN extra_withholding REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN state_filing_status TEXT;
ALTER TABLE employees ADD COLUMN state_extra_withholding REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN bank_account_type TEXT;
ALTER TABLE employees ADD COLUMN ssn_last_four TEXT;
)sql",

// 5: bank accounts and their statement lines.
R"sql(
CREATE TABLE bank_accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    institution_name TEXT,
    account_type TEXT DEFAULT 'checking',
    account_number_last4 TEXT,
    ledger_account_id INTEGER NOT NULL REFERENCES accounts(id),
    current_balance REAL DEFAULT 0,
    last_synced_at TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_bank_accounts_ledger ON bank_accounts(ledger_account_id);

CREATE TABLE bank_transactions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bank_account_id INTEGER NOT NULL REFERENCES bank_accounts(id) ON DELETE CASCADE,
    transaction_id TEXT,
    transaction_date TEXT NOT NULL,
    post_date TEXT,
    description TEXT NOT NULL,
    original_description TEXT,
    amount REAL NOT NULL,
    transaction_type TEXT,
    category TEXT,
    check_number TEXT,
    memo TEXT,
    payee TEXT,
    reconciliation_status TEXT DEFAULT 'unreconciled',
    matched_journal_entry_id INTEGER REFERENCES journal_entries(id),
    reconciled_at TEXT,
    reconciled_by TEXT,
    import_batch_id TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_bank_txn_account ON bank_transactions(bank_account_id);
CREATE INDEX idx_bank_txn_date ON bank_transactions(transaction_date);
CREATE INDEX idx_bank_txn_status ON bank_transactions(reconciliation_status);
CREATE INDEX idx_bank_txn_txnid ON bank_transactions(transaction_id);
CREATE INDEX idx_bank_txn_batch ON bank_transactions(import_batch_id);
)sql",

// 6: state withholding tables, their brackets and state unemployment parameters.
R"sql(
CREATE TABLE state_tax_tables (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    state_code TEXT NOT NULL,
    tax_year INTEGER NOT NULL,
    tax_type TEXT NOT NULL DEFAULT 'flat_rate',
    flat_rate REAL,
    standard_deduction_single REAL DEFAULT 0,
    standard_deduction_married REAL DEFAULT 0,
    standard_deduction_head_of_household REAL DEFAULT 0,
    allowance_value REAL DEFAULT 0,
    additional_exemption REAL DEFAULT 0,
    minimum_withholding_threshold REAL DEFAULT 0,
    supplemental_rate REAL,
    notes TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now')),
    UNIQUE(state_code, tax_year)
);
CREATE INDEX idx_state_tax_tables_state ON state_tax_tables(state_code);
CREATE INDEX idx_state_tax_tables_year ON state_tax_tables(tax_year);
CREATE INDEX idx_state_tax_tables_active ON state_tax_tables(is_active);

CREATE TABLE state_tax_brackets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    state_tax_table_id INTEGER NOT NULL REFERENCES state_tax_tables(id) ON DELETE CASCADE,
    filing_status TEXT NOT NULL,
    threshold REAL NOT NULL,
    rate REAL NOT NULL,
    base_tax REAL DEFAULT 0,
    bracket_order INTEGER NOT NULL,
    UNIQUE(state_tax_table_id, filing_status, bracket_order)
);
CREATE INDEX idx_state_tax_brackets_table ON state_tax_brackets(state_tax_table_id);
CREATE INDEX idx_state_tax_brackets_status ON state_tax_brackets(filing_status);

CREATE TABLE state_suta_tables (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    state_code TEXT NOT NULL,
    tax_year INTEGER NOT NULL,
    wage_base REAL NOT NULL DEFAULT 7000,
    min_rate REAL NOT NULL DEFAULT 0.001,
    max_rate REAL NOT NULL DEFAULT 0.10,
    new_employer_rate REAL NOT NULL DEFAULT 0.027,
    schedule TEXT,
    notes TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now')),
    UNIQUE(state_code, tax_year)
);
CREATE INDEX idx_state_suta_tables_state ON state_suta_tables(state_code);
CREATE INDEX idx_state_suta_tables_year ON state_suta_tables(tax_year);
)sql",

// 7: vendors, bills and their payments, recurring invoices.
R"sql(
CREATE TABLE vendors (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    vendor_number TEXT UNIQUE,
    company_name TEXT NOT NULL,
    contact_name TEXT,
    email TEXT,
    phone TEXT,
    website TEXT,
    address_line1 TEXT,
    address_line2 TEXT,
    city TEXT,
    state TEXT,
    postal_code TEXT,
    country TEXT DEFAULT 'US',
    tax_id TEXT,
    default_expense_account_id INTEGER REFERENCES accounts(id),
    payment_terms INTEGER DEFAULT 30,
    notes TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_vendors_name ON vendors(company_name);
CREATE INDEX idx_vendors_active ON vendors(is_active);

CREATE TABLE bills (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bill_number TEXT UNIQUE NOT NULL,
    vendor_id INTEGER NOT NULL REFERENCES vendors(id),
    bill_date TEXT NOT NULL,
    due_date TEXT NOT NULL,
    status TEXT DEFAULT 'unpaid',
    subtotal REAL DEFAULT 0,
    tax_amount REAL DEFAULT 0,
    total REAL DEFAULT 0,
    amount_paid REAL DEFAULT 0,
    balance_due REAL DEFAULT 0,
    reference_number TEXT,
    notes TEXT,
    attachment_path TEXT,
    journal_entry_id INTEGER REFERENCES journal_entries(id),
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_bills_vendor ON bills(vendor_id);
CREATE INDEX idx_bills_status ON bills(status);
CREATE INDEX idx_bills_due_date ON bills(due_date);

CREATE TABLE bill_line_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bill_id INTEGER NOT NULL REFERENCES bills(id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    description TEXT NOT NULL,
    quantity REAL NOT NULL DEFAULT 1,
    unit_price REAL NOT NULL DEFAULT 0,
    line_total REAL DEFAULT 0,
    line_order INTEGER DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_bill_items_bill ON bill_line_items(bill_id);

CREATE TABLE bill_payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bill_id INTEGER NOT NULL REFERENCES bills(id),
    payment_date TEXT NOT NULL,
    amount REAL NOT NULL,
    payment_method TEXT,
    reference_number TEXT,
    bank_account_id INTEGER REFERENCES bank_accounts(id),
    notes TEXT,
    journal_entry_id INTEGER REFERENCES journal_entries(id),
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_bill_payments_bill ON bill_payments(bill_id);

CREATE TABLE recurring_invoices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    frequency TEXT NOT NULL DEFAULT 'monthly',
    interval_count INTEGER DEFAULT 1,
    start_date TEXT NOT NULL,
    end_date TEXT,
    next_run_date TEXT NOT NULL,
    last_run_date TEXT,
    template_data TEXT NOT NULL,
    auto_send INTEGER DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_recurring_invoices_customer ON recurring_invoices(customer_id);
CREATE INDEX idx_recurring_invoices_next_run ON recurring_invoices(next_run_date);
CREATE INDEX idx_recurring_invoices_active ON recurring_invoices(is_active);
)sql",

// 8: file attachments and the encryption switch (off until the user turns it on).
R"sql(
CREATE TABLE attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_type TEXT NOT NULL,
    entity_id INTEGER NOT NULL,
    file_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    mime_type TEXT,
    description TEXT,
    is_encrypted INTEGER DEFAULT 0,
    uploaded_by TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_attachments_entity ON attachments(entity_type, entity_id);
CREATE INDEX idx_attachments_created ON attachments(created_at);

CREATE TABLE encryption_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    encryption_enabled INTEGER DEFAULT 0,
    key_salt TEXT,
    key_hash TEXT,
    algorithm TEXT DEFAULT 'aes-256-gcm',
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO encryption_settings (id, encryption_enabled) VALUES (1, 0);
)sql",

// 9
R"sql(
CREATE TABLE app_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    theme_mode TEXT DEFAULT 'system',
    accent_color TEXT DEFAULT '#3b82f6',
    sidebar_collapsed INTEGER DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO app_settings (id) VALUES (1);
)sql",

// 10: outgoing e-mail with its starting templates, online payments and their links.
// The plain-text bodies hold real line feeds: SQLite string literals have no escapes.
R"sql(
CREATE TABLE email_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    smtp_host TEXT,
    smtp_port INTEGER DEFAULT 587,
    smtp_username TEXT,
    smtp_password TEXT,
    smtp_encryption TEXT DEFAULT 'tls',
    from_email TEXT,
    from_name TEXT,
    reply_to_email TEXT,
    is_configured INTEGER DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE email_templates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    template_type TEXT NOT NULL UNIQUE,
    subject TEXT NOT NULL,
    body_html TEXT NOT NULL,
    body_text TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE payment_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    stripe_enabled INTEGER DEFAULT 0,
    stripe_publishable_key TEXT,
    stripe_secret_key TEXT,
    stripe_webhook_secret TEXT,
    payment_instructions TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE invoice_payment_links (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    stripe_payment_link_id TEXT,
    stripe_payment_intent_id TEXT,
    link_url TEXT NOT NULL,
    amount REAL NOT NULL,
    currency TEXT DEFAULT 'usd',
    status TEXT DEFAULT 'active',
    expires_at TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_payment_links_invoice ON invoice_payment_links(invoice_id);
CREATE INDEX idx_payment_links_status ON invoice_payment_links(status);

CREATE TABLE email_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_type TEXT NOT NULL,
    entity_id INTEGER NOT NULL,
    recipient_email TEXT NOT NULL,
    recipient_name TEXT,
    subject TEXT NOT NULL,
    template_type TEXT,
    status TEXT DEFAULT 'sent',
    error_message TEXT,
    sent_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_email_log_entity ON email_log(entity_type, entity_id);
CREATE INDEX idx_email_log_status ON email_log(status);

INSERT OR IGNORE INTO email_settings (id) VALUES (1);

INSERT OR IGNORE INTO email_templates (template_type, subject, body_html, body_text) VALUES
(
    'invoice',
    'Invoice {{invoice_number}} from {{company_name}}',
    '<h2>Invoice {{invoice_number}}</h2><p>Dear {{customer_name}},</p><p>Please find attached invoice {{invoice_number}} for {{total_amount}}.</p><p>Due date: {{due_date}}</p>{{#if payment_link}}<p><a href="{{payment_link}}" style="background-color: #2563eb; color: white; padding: 12px 24px; text-decoration: none; border-radius: 6px;">Pay Now</a></p>{{/if}}<p>Thank you for your business!</p><p>{{company_name}}</p>',
    'Invoice {{invoice_number}}

Dear {{customer_name}},

Please find attached invoice {{invoice_number}} for {{total_amount}}.

Due date: {{due_date}}

{{#if payment_link}}Pay online: {{payment_link}}

{{/if}}Thank you for your business!

{{company_name}}'
),
(
    'estimate',
    'Estimate {{estimate_number}} from {{company_name}}',
    '<h2>Estimate {{estimate_number}}</h2><p>Dear {{customer_name}},</p><p>Please find attached estimate {{estimate_number}} for {{total_amount}}.</p><p>Valid until: {{expiry_date}}</p><p>Thank you for considering our services!</p><p>{{company_name}}</p>',
    'Estimate {{estimate_number}}

Dear {{customer_name}},

Please find attached estimate {{estimate_number}} for {{total_amount}}.

Valid until: {{expiry_date}}

Thank you for considering our services!

{{company_name}}'
),
(
    'payment_receipt',
    'Payment Receipt from {{company_name}}',
    '<h2>Payment Receipt</h2><p>Dear {{customer_name}},</p><p>Thank you for your payment of {{payment_amount}} on {{payment_date}}.</p><p>Invoice: {{invoice_number}}</p><p>Payment method: {{payment_method}}</p><p>Remaining balance: {{balance_due}}</p><p>Thank you for your business!</p><p>{{company_name}}</p>',
    'Payment Receipt

Dear {{customer_name}},

Thank you for your payment of {{payment_amount}} on {{payment_date}}.

Invoice: {{invoice_number}}
Payment method: {{payment_method}}
Remaining balance: {{balance_due}}

Thank you for your business!

{{company_name}}'
),
(
    'payment_reminder',
    'Payment Reminder: Invoice {{invoice_number}}',
    '<h2>Payment Reminder</h2><p>Dear {{customer_name}},</p><p>This is a friendly reminder that invoice {{invoice_number}} for {{total_amount}} is {{#if is_overdue}}overdue{{else}}due on {{due_date}}{{/if}}.</p><p>Outstanding balance: {{balance_due}}</p>{{#if payment_link}}<p><a href="{{payment_link}}" style="background-color: #2563eb; color: white; padding: 12px 24px; text-decoration: none; border-radius: 6px;">Pay Now</a></p>{{/if}}<p>Please disregard this notice if payment has already been made.</p><p>{{company_name}}</p>',
    'Payment Reminder

Dear {{customer_name}},

This is a friendly reminder that invoice {{invoice_number}} for {{total_amount}} is {{#if is_overdue}}overdue{{else}}due on {{due_date}}{{/if}}.

Outstanding balance: {{balance_due}}

{{#if payment_link}}Pay online: {{payment_link}}

{{/if}}Please disregard this notice if payment has already been made.

{{company_name}}'
);

INSERT OR IGNORE INTO payment_settings (id) VALUES (1);
)sql",

// 11: payment reminders and late fees.
R"sql(
ALTER TABLE invoices ADD COLUMN last_reminder_sent_at TEXT;
ALTER TABLE invoices ADD COLUMN reminder_count INTEGER DEFAULT 0;
ALTER TABLE invoices ADD COLUMN next_reminder_date TEXT;
ALTER TABLE invoices ADD COLUMN late_fee_amount REAL DEFAULT 0;
ALTER TABLE invoices ADD COLUMN late_fee_applied_at TEXT;

ALTER TABLE company_settings ADD COLUMN late_fee_enabled INTEGER DEFAULT 0;
ALTER TABLE company_settings ADD COLUMN late_fee_type TEXT DEFAULT 'percent';
ALTER TABLE company_settings ADD COLUMN late_fee_value REAL DEFAULT 0;
ALTER TABLE company_settings ADD COLUMN late_fee_grace_days INTEGER DEFAULT 0;
ALTER TABLE company_settings ADD COLUMN reminder_enabled INTEGER DEFAULT 0;
ALTER TABLE company_settings ADD COLUMN reminder_days_before_due INTEGER DEFAULT 3;
ALTER TABLE company_settings ADD COLUMN reminder_days_after_due TEXT DEFAULT '1,7,14';
ALTER TABLE company_settings ADD COLUMN reminder_auto_send INTEGER DEFAULT 0;

CREATE INDEX idx_invoices_next_reminder ON invoices(next_reminder_date);
CREATE INDEX idx_invoices_status_balance ON invoices(status, balance_due);
CREATE INDEX IF NOT EXISTS idx_invoices_due_date ON invoices(due_date);
)sql",

// 12: 1099 reporting of vendors.
R"sql(
ALTER TABLE vendors ADD COLUMN is_1099_eligible INTEGER DEFAULT 0;
ALTER TABLE vendors ADD COLUMN tax_id_type TEXT DEFAULT 'ein';
CREATE INDEX idx_vendors_1099 ON vendors(is_1099_eligible);
)sql",

// 13: the receipt inbox.
R"sql(
CREATE TABLE receipts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_name TEXT NOT NULL,
    original_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    mime_type TEXT,
    status TEXT NOT NULL DEFAULT 'pending',
    vendor_name TEXT,
    amount REAL,
    receipt_date TEXT,
    category TEXT,
    notes TEXT,
    bill_id INTEGER REFERENCES bills(id),
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_receipts_status ON receipts(status);
CREATE INDEX idx_receipts_bill ON receipts(bill_id);
)sql",

// 14: payments of payroll taxes and withholdings.
R"sql(
CREATE TABLE tax_payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tax_type TEXT NOT NULL,
    payment_date TEXT NOT NULL,
    amount REAL NOT NULL,
    period_start TEXT NOT NULL,
    period_end TEXT NOT NULL,
    reference_number TEXT,
    notes TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_tax_payments_type ON tax_payments(tax_type);
CREATE INDEX idx_tax_payments_date ON tax_payments(payment_date);
CREATE INDEX idx_tax_payments_period ON tax_payments(period_start, period_end);
)sql",

// 15: local income taxes, their brackets, employee assignments and per-paycheck amounts.
R"sql(
CREATE TABLE local_tax_definitions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    jurisdiction TEXT,
    tax_type TEXT NOT NULL DEFAULT 'flat',
    default_rate REAL NOT NULL DEFAULT 0,
    wage_base_limit REAL,
    is_employer_paid INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    display_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE local_tax_brackets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    local_tax_id INTEGER NOT NULL,
    min_income REAL NOT NULL DEFAULT 0,
    max_income REAL,
    rate REAL NOT NULL DEFAULT 0,
    flat_amount REAL NOT NULL DEFAULT 0,
    display_order INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (local_tax_id) REFERENCES local_tax_definitions(id) ON DELETE CASCADE
);
CREATE INDEX idx_local_tax_brackets_tax ON local_tax_brackets(local_tax_id);

CREATE TABLE employee_local_taxes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL,
    local_tax_id INTEGER NOT NULL,
    rate_override REAL,
    is_active INTEGER NOT NULL DEFAULT 1,
    effective_date TEXT,
    end_date TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    FOREIGN KEY (employee_id) REFERENCES employees(id) ON DELETE CASCADE,
    FOREIGN KEY (local_tax_id) REFERENCES local_tax_definitions(id) ON DELETE CASCADE,
    UNIQUE(employee_id, local_tax_id)
);
CREATE INDEX idx_employee_local_taxes_employee ON employee_local_taxes(employee_id);
CREATE INDEX idx_employee_local_taxes_tax ON employee_local_taxes(local_tax_id);

CREATE TABLE payroll_local_taxes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payroll_item_id INTEGER NOT NULL,
    local_tax_id INTEGER NOT NULL,
    taxable_wages REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    is_employer_paid INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (payroll_item_id) REFERENCES payroll_items(id) ON DELETE CASCADE,
    FOREIGN KEY (local_tax_id) REFERENCES local_tax_definitions(id) ON DELETE CASCADE
);
CREATE INDEX idx_payroll_local_taxes_item ON payroll_local_taxes(payroll_item_id);
CREATE INDEX idx_payroll_local_taxes_tax ON payroll_local_taxes(local_tax_id);
)sql",

// 16
R"sql(
ALTER TABLE state_tax_tables ADD COLUMN standard_deduction_married_separately REAL DEFAULT 0;
)sql",

// 17: class and location tags on lines and time. The two tables are created here only for
// files begun before they were part of the base schema.
R"sql(
CREATE TABLE IF NOT EXISTS classes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    parent_id INTEGER REFERENCES classes(id),
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_classes_parent ON classes(parent_id);
CREATE INDEX IF NOT EXISTS idx_classes_active ON classes(is_active);

CREATE TABLE IF NOT EXISTS locations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    address TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_locations_active ON locations(is_active);

ALTER TABLE invoice_line_items ADD COLUMN class_id INTEGER REFERENCES classes(id);
ALTER TABLE invoice_line_items ADD COLUMN location_id INTEGER REFERENCES locations(id);
ALTER TABLE bill_line_items ADD COLUMN class_id INTEGER REFERENCES classes(id);
ALTER TABLE bill_line_items ADD COLUMN location_id INTEGER REFERENCES locations(id);
ALTER TABLE journal_entry_lines ADD COLUMN class_id INTEGER REFERENCES classes(id);
ALTER TABLE journal_entry_lines ADD COLUMN location_id INTEGER REFERENCES locations(id);
ALTER TABLE time_entries ADD COLUMN class_id INTEGER REFERENCES classes(id);
ALTER TABLE time_entries ADD COLUMN location_id INTEGER REFERENCES locations(id);
)sql",

// 18: the common currencies. The tables are created here only for files begun before they were
// part of the base schema.
R"sql(
CREATE TABLE IF NOT EXISTS currencies (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    symbol TEXT NOT NULL,
    decimal_places INTEGER NOT NULL DEFAULT 2,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_currencies_code ON currencies(code);
CREATE INDEX IF NOT EXISTS idx_currencies_active ON currencies(is_active);

CREATE TABLE IF NOT EXISTS exchange_rates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    from_currency_code TEXT NOT NULL,
    to_currency_code TEXT NOT NULL,
    rate REAL NOT NULL,
    effective_date TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT 'manual',
    created_at TEXT DEFAULT (datetime('now')),
    UNIQUE(from_currency_code, to_currency_code, effective_date)
);
CREATE INDEX IF NOT EXISTS idx_exchange_rates_from ON exchange_rates(from_currency_code);
CREATE INDEX IF NOT EXISTS idx_exchange_rates_to ON exchange_rates(to_currency_code);
CREATE INDEX IF NOT EXISTS idx_exchange_rates_date ON exchange_rates(effective_date);

INSERT OR IGNORE INTO currencies (code, name, symbol, decimal_places) VALUES
    ('USD', 'US Dollar', '$', 2),
    ('EUR', 'Euro', '€', 2),
    ('GBP', 'British Pound', '£', 2),
    ('CAD', 'Canadian Dollar', 'CA$', 2),
    ('AUD', 'Australian Dollar', 'A$', 2),
    ('JPY', 'Japanese Yen', '¥', 0),
    ('CNY', 'Chinese Yuan', '¥', 2),
    ('INR', 'Indian Rupee', '₹', 2),
    ('MXN', 'Mexican Peso', 'MX$', 2),
    ('CHF', 'Swiss Franc', 'CHF', 2),
    ('BRL', 'Brazilian Real', 'R$', 2),
    ('KRW', 'South Korean Won', '₩', 0),
    ('SGD', 'Singapore Dollar', 'S$', 2),
    ('HKD', 'Hong Kong Dollar', 'HK$', 2),
    ('NZD', 'New Zealand Dollar', 'NZ$', 2);
)sql",

// 19: foreign-currency documents.
R"sql(
ALTER TABLE invoices ADD COLUMN currency_code TEXT DEFAULT 'USD';
ALTER TABLE invoices ADD COLUMN exchange_rate REAL DEFAULT 1.0;
ALTER TABLE bills ADD COLUMN currency_code TEXT DEFAULT 'USD';
ALTER TABLE bills ADD COLUMN exchange_rate REAL DEFAULT 1.0;
ALTER TABLE customers ADD COLUMN default_currency_code TEXT DEFAULT 'USD';
ALTER TABLE vendors ADD COLUMN default_currency_code TEXT DEFAULT 'USD';
)sql",

// 20: mileage. The tables are created here only for files begun before they were part of the
// base schema; the rate below is inserted either way.
R"sql(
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
CREATE INDEX IF NOT EXISTS idx_vehicles_active ON vehicles(is_active);

CREATE TABLE IF NOT EXISTS mileage_rates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    effective_date TEXT NOT NULL,
    rate_per_mile REAL NOT NULL,
    rate_type TEXT NOT NULL DEFAULT 'standard',
    notes TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_mileage_rates_date ON mileage_rates(effective_date);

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
    status TEXT NOT NULL DEFAULT 'pending',
    notes TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_mileage_entries_date ON mileage_entries(entry_date);
CREATE INDEX IF NOT EXISTS idx_mileage_entries_vehicle ON mileage_entries(vehicle_id);
CREATE INDEX IF NOT EXISTS idx_mileage_entries_customer ON mileage_entries(customer_id);
CREATE INDEX IF NOT EXISTS idx_mileage_entries_project ON mileage_entries(project_id);
CREATE INDEX IF NOT EXISTS idx_mileage_entries_status ON mileage_entries(status);

INSERT INTO mileage_rates (effective_date, rate_per_mile, rate_type, notes)
VALUES ('2026-01-01', 0.70, 'standard', 'IRS 2026 Standard Business Mileage Rate');
)sql",

// 21: sales tax by jurisdiction. The tables are created here only for files begun before they
// were part of the base schema; the filing-date index is new either way.
R"sql(
CREATE TABLE IF NOT EXISTS tax_jurisdictions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    jurisdiction_type TEXT NOT NULL DEFAULT 'state',
    state_code TEXT,
    tax_rate REAL NOT NULL DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    filing_frequency TEXT NOT NULL DEFAULT 'monthly',
    next_filing_date TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_state ON tax_jurisdictions(state_code);
CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_active ON tax_jurisdictions(is_active);
CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_next_filing ON tax_jurisdictions(next_filing_date);

CREATE TABLE IF NOT EXISTS sales_tax_collected (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    jurisdiction_id INTEGER NOT NULL REFERENCES tax_jurisdictions(id),
    taxable_amount REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    invoice_date TEXT NOT NULL,
    collected_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_sales_tax_collected_invoice ON sales_tax_collected(invoice_id);
CREATE INDEX IF NOT EXISTS idx_sales_tax_collected_jurisdiction ON sales_tax_collected(jurisdiction_id);
CREATE INDEX IF NOT EXISTS idx_sales_tax_collected_date ON sales_tax_collected(invoice_date);

CREATE TABLE IF NOT EXISTS sales_tax_filings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    jurisdiction_id INTEGER NOT NULL REFERENCES tax_jurisdictions(id),
    period_start TEXT NOT NULL,
    period_end TEXT NOT NULL,
    gross_sales REAL NOT NULL DEFAULT 0,
    taxable_sales REAL NOT NULL DEFAULT 0,
    exempt_sales REAL NOT NULL DEFAULT 0,
    tax_collected REAL NOT NULL DEFAULT 0,
    tax_due REAL NOT NULL DEFAULT 0,
    adjustments REAL NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'draft',
    filed_at TEXT,
    paid_at TEXT,
    confirmation_number TEXT,
    notes TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_sales_tax_filings_jurisdiction ON sales_tax_filings(jurisdiction_id);
CREATE INDEX IF NOT EXISTS idx_sales_tax_filings_period ON sales_tax_filings(period_start, period_end);
CREATE INDEX IF NOT EXISTS idx_sales_tax_filings_status ON sales_tax_filings(status);
)sql",

// 22: purchase orders and receiving. The tables are created here only for files begun before
// they were part of the base schema; the indexes under new names are added either way.
R"sql(
CREATE TABLE IF NOT EXISTS purchase_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    po_number TEXT UNIQUE NOT NULL,
    vendor_id INTEGER NOT NULL REFERENCES vendors(id),
    order_date TEXT NOT NULL,
    expected_date TEXT,
    status TEXT NOT NULL DEFAULT 'draft',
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
CREATE INDEX IF NOT EXISTS idx_purchase_orders_vendor ON purchase_orders(vendor_id);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_status ON purchase_orders(status);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_order_date ON purchase_orders(order_date);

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
CREATE INDEX IF NOT EXISTS idx_po_items_po ON purchase_order_line_items(purchase_order_id);
CREATE INDEX IF NOT EXISTS idx_po_items_product ON purchase_order_line_items(product_id);

CREATE TABLE IF NOT EXISTS purchase_order_receipts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    purchase_order_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
    receipt_date TEXT NOT NULL,
    received_by TEXT,
    notes TEXT,
    bill_id INTEGER REFERENCES bills(id),
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_po_receipts_po ON purchase_order_receipts(purchase_order_id);
CREATE INDEX IF NOT EXISTS idx_po_receipts_bill ON purchase_order_receipts(bill_id);

CREATE TABLE IF NOT EXISTS purchase_order_receipt_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    receipt_id INTEGER NOT NULL REFERENCES purchase_order_receipts(id) ON DELETE CASCADE,
    line_item_id INTEGER NOT NULL REFERENCES purchase_order_line_items(id) ON DELETE CASCADE,
    quantity_received REAL NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_po_receipt_items_receipt ON purchase_order_receipt_items(receipt_id);
CREATE INDEX IF NOT EXISTS idx_po_receipt_items_line ON purchase_order_receipt_items(line_item_id);
)sql",

// 23: the bank-feed connection (not connected yet) and its account links.
R"sql(
CREATE TABLE simplefin_connection (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    access_url TEXT NOT NULL,
    is_active INTEGER DEFAULT 1,
    last_synced_at TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE simplefin_account_mappings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    simplefin_account_id TEXT NOT NULL UNIQUE,
    bank_account_id INTEGER NOT NULL REFERENCES bank_accounts(id) ON DELETE CASCADE,
    simplefin_account_name TEXT,
    simplefin_org_name TEXT,
    simplefin_currency TEXT DEFAULT 'USD',
    is_active INTEGER DEFAULT 1,
    last_synced_at TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_sfin_mapping_bank ON simplefin_account_mappings(bank_account_id);
CREATE INDEX idx_sfin_mapping_sfin ON simplefin_account_mappings(simplefin_account_id);

INSERT OR IGNORE INTO simplefin_connection (id, access_url, is_active) VALUES (1, '', 0);
)sql",

// 24
R"sql(
ALTER TABLE company_settings ADD COLUMN entity_type TEXT NOT NULL DEFAULT 'sole_proprietorship';
)sql",

// 25: S-corporation shareholder-owners.
R"sql(
ALTER TABLE employees ADD COLUMN is_shareholder_owner INTEGER NOT NULL DEFAULT 0;
ALTER TABLE employees ADD COLUMN shareholder_health_insurance REAL NOT NULL DEFAULT 0;
)sql",

// 26: benefits, overtime rules, paid leave and work location of employees.
R"sql(
ALTER TABLE employees ADD COLUMN retirement_plan_type TEXT DEFAULT 'none';
ALTER TABLE employees ADD COLUMN retirement_contribution_type TEXT DEFAULT 'percent';
ALTER TABLE employees ADD COLUMN retirement_contribution_value REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN employer_match_percent REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN employer_match_limit REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN health_insurance_premium REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN health_insurance_pretax INTEGER DEFAULT 1;
ALTER TABLE employees ADD COLUMN dental_insurance_premium REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN vision_insurance_premium REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN hsa_contribution REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN overtime_multiplier REAL DEFAULT 1.5;
ALTER TABLE employees ADD COLUMN double_time_multiplier REAL DEFAULT 2.0;
ALTER TABLE employees ADD COLUMN overtime_rule TEXT DEFAULT 'weekly_40';
ALTER TABLE employees ADD COLUMN pto_accrual_rate REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN pto_accrual_period TEXT DEFAULT 'per_pay_period';
ALTER TABLE employees ADD COLUMN pto_balance REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN pto_max_accrual REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN sick_balance REAL DEFAULT 0;
ALTER TABLE employees ADD COLUMN work_state TEXT;
ALTER TABLE employees ADD COLUMN is_international INTEGER DEFAULT 0;
ALTER TABLE employees ADD COLUMN work_country TEXT DEFAULT 'US';
)sql",

// 27: benefit deductions, extra pay kinds and the work state of paychecks.
R"sql(
ALTER TABLE payroll_items ADD COLUMN retirement_employee REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN retirement_employer REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN health_insurance REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN dental_insurance REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN vision_insurance REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN hsa_contribution REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN double_time_hours REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN double_time_pay REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN vacation_hours REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN vacation_pay REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN sick_hours REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN sick_pay REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN work_state TEXT;
ALTER TABLE payroll_items ADD COLUMN bonus_pay REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN commission_pay REAL DEFAULT 0;
)sql",

// 28: paycheck hours by project.
R"sql(
CREATE TABLE payroll_wage_allocations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payroll_item_id INTEGER NOT NULL REFERENCES payroll_items(id) ON DELETE CASCADE,
    project_id INTEGER REFERENCES projects(id),
    description TEXT,
    hours REAL NOT NULL DEFAULT 0,
    rate REAL NOT NULL DEFAULT 0,
    amount REAL NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_wage_alloc_item ON payroll_wage_allocations(payroll_item_id);
CREATE INDEX idx_wage_alloc_project ON payroll_wage_allocations(project_id);
)sql",

// 29: prevailing wages with fringe benefits.
R"sql(
ALTER TABLE payroll_wage_allocations ADD COLUMN work_state TEXT;
ALTER TABLE payroll_wage_allocations ADD COLUMN base_rate REAL NOT NULL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN health_welfare_rate REAL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN health_welfare_as_cash INTEGER DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN pension_rate REAL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN pension_as_cash INTEGER DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN training_rate REAL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN training_as_cash INTEGER DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN other_fringe_rate REAL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN other_fringe_as_cash INTEGER DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN taxable_amount REAL DEFAULT 0;
ALTER TABLE payroll_wage_allocations ADD COLUMN employer_fringe_amount REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN employer_fringe_cost REAL DEFAULT 0;
)sql",

// 30: the application password (off until the user sets one).
R"sql(
CREATE TABLE auth_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    password_hash TEXT,
    is_enabled INTEGER NOT NULL DEFAULT 0,
    hint TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO auth_settings (id, is_enabled) VALUES (1, 0);
)sql",

// 31
R"sql(
ALTER TABLE products ADD COLUMN vendor_id INTEGER REFERENCES vendors(id);
)sql",

// 32
R"sql(
ALTER TABLE estimates ADD COLUMN sent_at TEXT;
)sql",

// 33: W-9 tracking of vendors; bills linked to an invoice or a project.
R"sql(
ALTER TABLE vendors ADD COLUMN w9_received INTEGER NOT NULL DEFAULT 0;
ALTER TABLE vendors ADD COLUMN w9_received_date TEXT;
ALTER TABLE bills ADD COLUMN related_invoice_id INTEGER REFERENCES invoices(id);
ALTER TABLE bills ADD COLUMN project_id INTEGER REFERENCES projects(id);
)sql",

// 34
R"sql(
ALTER TABLE bank_transactions ADD COLUMN updated_at TEXT;
)sql",

// 35
R"sql(
ALTER TABLE tax_rates ADD COLUMN jurisdiction_id INTEGER REFERENCES tax_jurisdictions(id);
)sql",

// 36
R"sql(
ALTER TABLE tax_jurisdictions ADD COLUMN rate_updated_at TEXT;
)sql",

// 37
R"sql(
ALTER TABLE company_settings ADD COLUMN auto_send_recurring_invoices INTEGER DEFAULT 0;
)sql",

// 38
R"sql(
ALTER TABLE company_settings ADD COLUMN default_reporting_basis TEXT DEFAULT 'accrual';
)sql",

// 39
R"sql(
ALTER TABLE invoices ADD COLUMN project_id INTEGER REFERENCES projects(id);
)sql",

// 40: saved custom reports.
R"sql(
CREATE TABLE saved_reports (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    definition TEXT NOT NULL,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
)sql",

// 41
R"sql(
ALTER TABLE saved_reports ADD COLUMN on_dashboard INTEGER DEFAULT 0;
)sql",

// 42: customer and vendor credits with their applications to invoices and bills.
R"sql(
CREATE TABLE customer_credits (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    credit_number TEXT UNIQUE NOT NULL,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    credit_date TEXT NOT NULL,
    amount REAL NOT NULL DEFAULT 0,
    applied_amount REAL NOT NULL DEFAULT 0,
    income_account_id INTEGER REFERENCES accounts(id),
    status TEXT NOT NULL DEFAULT 'open',
    notes TEXT,
    journal_entry_id INTEGER REFERENCES journal_entries(id),
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE customer_credit_applications (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    credit_id INTEGER NOT NULL REFERENCES customer_credits(id) ON DELETE CASCADE,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id),
    amount REAL NOT NULL,
    applied_date TEXT NOT NULL,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE vendor_credits (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    credit_number TEXT UNIQUE NOT NULL,
    vendor_id INTEGER NOT NULL REFERENCES vendors(id),
    credit_date TEXT NOT NULL,
    amount REAL NOT NULL DEFAULT 0,
    applied_amount REAL NOT NULL DEFAULT 0,
    expense_account_id INTEGER REFERENCES accounts(id),
    status TEXT NOT NULL DEFAULT 'open',
    notes TEXT,
    journal_entry_id INTEGER REFERENCES journal_entries(id),
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE vendor_credit_applications (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    credit_id INTEGER NOT NULL REFERENCES vendor_credits(id) ON DELETE CASCADE,
    bill_id INTEGER NOT NULL REFERENCES bills(id),
    amount REAL NOT NULL,
    applied_date TEXT NOT NULL,
    created_at TEXT DEFAULT (datetime('now'))
);
)sql",

// 43
R"sql(
ALTER TABLE payroll_items ADD COLUMN tips REAL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN cash_tips REAL DEFAULT 0;
)sql",

// 44: bank statement reconciliations and the journal lines each one cleared.
R"sql(
CREATE TABLE bank_reconciliations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bank_account_id INTEGER NOT NULL REFERENCES bank_accounts(id) ON DELETE CASCADE,
    statement_date TEXT NOT NULL,
    statement_ending_balance REAL NOT NULL,
    beginning_balance REAL NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'draft',
    notes TEXT,
    finalized_at TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_bank_rec_account ON bank_reconciliations(bank_account_id);

CREATE TABLE bank_reconciliation_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    reconciliation_id INTEGER NOT NULL REFERENCES bank_reconciliations(id) ON DELETE CASCADE,
    journal_entry_line_id INTEGER NOT NULL REFERENCES journal_entry_lines(id) ON DELETE CASCADE
);
CREATE INDEX idx_bank_rec_items_rec ON bank_reconciliation_items(reconciliation_id);
CREATE UNIQUE INDEX idx_bank_rec_items_line ON bank_reconciliation_items(journal_entry_line_id);
)sql",

// 45: Social Security and Medicare wages per paycheck. Existing paychecks get their amounts
// from the backfill that runs right after this step.
R"sql(
ALTER TABLE payroll_items ADD COLUMN ss_taxable_wages REAL NOT NULL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN medicare_taxable_wages REAL NOT NULL DEFAULT 0;
)sql",

// 46: the register of electronic filings.
R"sql(
CREATE TABLE filings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    form_type TEXT NOT NULL,
    tax_year INTEGER NOT NULL,
    channel TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'generated',
    file_name TEXT,
    file_sha256 TEXT,
    record_count INTEGER,
    total_wages REAL,
    corrects_filing_id INTEGER REFERENCES filings(id),
    generated_at TEXT DEFAULT (datetime('now')),
    marked_submitted_at TEXT
);
CREATE INDEX idx_filings_type_year ON filings(form_type, tax_year);
)sql",

// 47
R"sql(
ALTER TABLE employees ADD COLUMN ssn_encrypted TEXT;
)sql",

// 48: year-to-date figures from a previous payroll system; the federal deposit schedule.
R"sql(
CREATE TABLE prior_payroll (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
    tax_year INTEGER NOT NULL,
    as_of TEXT NOT NULL,
    gross_wages REAL NOT NULL DEFAULT 0,
    box1_wages REAL NOT NULL DEFAULT 0,
    federal_tax REAL NOT NULL DEFAULT 0,
    state_tax REAL NOT NULL DEFAULT 0,
    state_wages REAL NOT NULL DEFAULT 0,
    ss_taxable_wages REAL NOT NULL DEFAULT 0,
    employee_ss_tax REAL NOT NULL DEFAULT 0,
    medicare_taxable_wages REAL NOT NULL DEFAULT 0,
    employee_medicare_tax REAL NOT NULL DEFAULT 0,
    ss_tips REAL NOT NULL DEFAULT 0,
    employer_ss_tax REAL NOT NULL DEFAULT 0,
    employer_medicare_tax REAL NOT NULL DEFAULT 0,
    employer_futa REAL NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now')),
    UNIQUE(employee_id, tax_year)
);
CREATE INDEX idx_prior_payroll_year ON prior_payroll(tax_year);

ALTER TABLE company_settings ADD COLUMN federal_depositor_status TEXT;
)sql",

// 49: tax exemptions of employees; reimbursements on paychecks.
R"sql(
ALTER TABLE employees ADD COLUMN fica_exempt INTEGER NOT NULL DEFAULT 0;
ALTER TABLE employees ADD COLUMN futa_exempt INTEGER NOT NULL DEFAULT 0;
ALTER TABLE employees ADD COLUMN suta_exempt INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN reimbursements REAL NOT NULL DEFAULT 0;
)sql",

// 50: garnishment orders; advances and garnishments on paychecks.
R"sql(
CREATE TABLE garnishments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
    garnishment_type TEXT NOT NULL,
    description TEXT,
    method TEXT NOT NULL DEFAULT 'fixed',
    amount REAL NOT NULL DEFAULT 0,
    percent REAL NOT NULL DEFAULT 0,
    max_percent REAL NOT NULL DEFAULT 25,
    priority INTEGER NOT NULL DEFAULT 100,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_garnishments_employee ON garnishments(employee_id);

ALTER TABLE payroll_items ADD COLUMN advance_amount REAL NOT NULL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN advance_repayment REAL NOT NULL DEFAULT 0;
ALTER TABLE payroll_items ADD COLUMN garnishment_amount REAL NOT NULL DEFAULT 0;
)sql",

// 51
R"sql(
ALTER TABLE journal_entries ADD COLUMN vendor_id INTEGER REFERENCES vendors(id);
CREATE INDEX idx_journal_entries_vendor ON journal_entries(vendor_id);
)sql",

// 52
R"sql(
ALTER TABLE company_settings ADD COLUMN period_closed_through TEXT;
)sql",

// 53
R"sql(
ALTER TABLE customers ADD COLUMN shipping_contact_name TEXT;
)sql",

// 54
R"sql(
ALTER TABLE purchase_order_line_items ADD COLUMN vendor_item_number TEXT;
)sql",

// 55
R"sql(
ALTER TABLE invoice_line_items ADD COLUMN attributes TEXT;
ALTER TABLE estimate_line_items ADD COLUMN attributes TEXT;
)sql",

// 56
R"sql(
CREATE TABLE customer_contacts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    customer_id INTEGER NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    title TEXT,
    email TEXT,
    phone TEXT,
    notes TEXT,
    is_primary INTEGER NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_customer_contacts_customer ON customer_contacts(customer_id);
)sql",

// 57: sales orders, invoiced in one or more parts.
R"sql(
CREATE TABLE sales_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_number TEXT UNIQUE NOT NULL,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    estimate_id INTEGER REFERENCES estimates(id),
    project_id INTEGER REFERENCES projects(id),
    order_date TEXT NOT NULL,
    expected_date TEXT,
    status TEXT NOT NULL DEFAULT 'open',
    customer_po_number TEXT,
    subtotal REAL DEFAULT 0,
    tax_amount REAL DEFAULT 0,
    discount_percent REAL DEFAULT 0,
    discount_amount REAL DEFAULT 0,
    total REAL DEFAULT 0,
    notes TEXT,
    terms TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_sales_orders_customer ON sales_orders(customer_id);
CREATE INDEX idx_sales_orders_status ON sales_orders(status);

CREATE TABLE sales_order_line_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sales_order_id INTEGER NOT NULL REFERENCES sales_orders(id) ON DELETE CASCADE,
    product_id INTEGER REFERENCES products(id),
    line_order INTEGER DEFAULT 0,
    description TEXT NOT NULL,
    attributes TEXT,
    quantity REAL NOT NULL DEFAULT 1,
    quantity_invoiced REAL NOT NULL DEFAULT 0,
    unit_price REAL NOT NULL DEFAULT 0,
    discount_percent REAL DEFAULT 0,
    tax_rate_id INTEGER REFERENCES tax_rates(id),
    tax_amount REAL DEFAULT 0,
    line_total REAL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX idx_so_lines_order ON sales_order_line_items(sales_order_id);

ALTER TABLE invoices ADD COLUMN sales_order_id INTEGER REFERENCES sales_orders(id);
)sql",

// 58: the last four characters of the direct-deposit account, readable without the key.
// Only numbers stored in plain text can be read here.
R"sql(
ALTER TABLE employees ADD COLUMN bank_account_last_four TEXT;
UPDATE employees SET bank_account_last_four = substr(bank_account_number, -4)
WHERE bank_account_number IS NOT NULL
  AND length(bank_account_number) >= 4
  AND bank_account_number NOT LIKE 'ENC:%';
)sql",

// 59
R"sql(
ALTER TABLE payments ADD COLUMN bank_account_id INTEGER REFERENCES bank_accounts(id);
)sql",

// 60
R"sql(
ALTER TABLE invoice_line_items ADD COLUMN sales_order_line_item_id INTEGER REFERENCES sales_order_line_items(id);
)sql",
};

}  // namespace

// Steps 2 to 60 inclusive make 60 - 2 + 1 = 59 elements, and the build stops on any other count.
// This also catches a lost comma between two batches: the compiler joins adjacent string literals,
// so two steps would silently become one element and the count would drop to 58. It checks the
// number only, so two swapped batches still compile. The position of each batch has to be kept
// right by hand.
static_assert(std::size(kSteps) == 59);

// The span copies nothing. It points at the array above, which has static storage, so the span and
// the views in it stay valid for the whole run of the program. It carries no step numbers, so a
// caller has to add 2 to the index: element 56 is step 58, and step n is at index n - 2. Each view
// covers one whole literal that usually holds several statements separated by semicolons, so
// preparing only the first statement of a batch would leave the rest of that step undone.
std::span<const std::string_view> steps_002_060() { return kSteps; }

}  // namespace velquorn::db::migrations
