/*
 * Holds the SQL text of schema steps 61 to 120 as compile-time data and hands it out as one
 * read-only span; no SQL is run here. Order carries meaning, because later steps build on earlier
 * ones: 82 adds accounts.system_role, 83 indexes it and 84 fills it, while 104 refers to the
 * deposits table created in 100. Most steps can be applied only once, since SQLite rejects adding
 * a column or creating a table that already exists. The inserts into accounts are guarded by NOT
 * EXISTS, so they add nothing when the account number or role they look for is already there.
 */
#include "db/migrations/steps.h"

#include <iterator>

namespace velquorn::db::migrations {

namespace {

// Each element is one step, run as one batch. Shipped text: never edit an element, add a step.
constexpr std::string_view kSteps[] = {
    // 61
    R"sql(
ALTER TABLE invoices ADD COLUMN tax_rate_id INTEGER REFERENCES tax_rates(id);
)sql",

    // 62
    R"sql(
ALTER TABLE purchase_order_line_items ADD COLUMN attributes TEXT;
)sql",

    // 63: a product that does not track stock has none on hand.
    R"sql(
UPDATE products SET quantity_on_hand = 0 WHERE track_inventory = 0 AND quantity_on_hand != 0;
)sql",

    // 64
    R"sql(
ALTER TABLE employees ADD COLUMN class_id INTEGER REFERENCES classes(id);
)sql",

    // 65
    R"sql(
CREATE TABLE import_profiles (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    name         TEXT NOT NULL UNIQUE,
    spec         TEXT NOT NULL,
    last_used_at TEXT,
    created_at   TEXT DEFAULT (datetime('now')),
    updated_at   TEXT DEFAULT (datetime('now'))
);
)sql",

    // 66
    R"sql(
ALTER TABLE payment_settings ADD COLUMN stripe_payout_account_id INTEGER REFERENCES bank_accounts(id);
)sql",

    // 67
    R"sql(
ALTER TABLE sales_orders ADD COLUMN ship_via TEXT;
)sql",

    // 68
    R"sql(
ALTER TABLE invoices ADD COLUMN ship_via TEXT;
)sql",

    // 69
    R"sql(
ALTER TABLE vendor_credits ADD COLUMN refunded_amount REAL NOT NULL DEFAULT 0;
)sql",

    // 70
    R"sql(
ALTER TABLE vendor_credits ADD COLUMN refund_account_id INTEGER REFERENCES bank_accounts(id);
)sql",

    // 71
    R"sql(
ALTER TABLE vendor_credits ADD COLUMN refund_date TEXT;
)sql",

    // 72
    R"sql(
ALTER TABLE invoices ADD COLUMN freight_amount REAL NOT NULL DEFAULT 0;
)sql",

    // 73
    R"sql(
ALTER TABLE sales_orders ADD COLUMN freight_amount REAL NOT NULL DEFAULT 0;
)sql",

    // 74
    R"sql(
ALTER TABLE tax_jurisdictions ADD COLUMN freight_taxable INTEGER NOT NULL DEFAULT 0;
)sql",

    // 75: files made before the base chart carried 4300 lack it.
    R"sql(
INSERT INTO accounts (account_number, name, account_type_id, is_system_account, description)
    SELECT '4300', 'Freight Income', 12, 1, 'Delivery and shipping charges billed to customers.'
    WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '4300');
)sql",

    // 76
    R"sql(
ALTER TABLE vendors ADD COLUMN discount_percent REAL;
)sql",

    // 77
    R"sql(
ALTER TABLE vendors ADD COLUMN discount_days INTEGER;
)sql",

    // 78
    R"sql(
ALTER TABLE bill_payments ADD COLUMN discount_amount REAL NOT NULL DEFAULT 0;
)sql",

    // 79
    R"sql(
INSERT INTO accounts (account_number, name, account_type_id, is_system_account, description)
    SELECT '5100', 'Purchase Discounts', 14, 1, 'Early-payment discounts taken on vendor bills. A credit balance here reduces cost of goods sold.'
    WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '5100');
)sql",

    // 80
    R"sql(
ALTER TABLE sales_order_line_items ADD COLUMN service_id INTEGER REFERENCES services(id);
)sql",

    // 81
    R"sql(
UPDATE vendors SET tax_id_type = 'ein' WHERE tax_id_type IS NULL OR TRIM(tax_id_type) = '';
)sql",

    // 82
    R"sql(
ALTER TABLE accounts ADD COLUMN system_role TEXT;
)sql",

    // 83: at most one account per role; accounts without a role are unconstrained.
    R"sql(
CREATE UNIQUE INDEX idx_accounts_system_role ON accounts (system_role) WHERE system_role IS NOT NULL;
)sql",

    // 84: roles go by account number, and never overwrite a role already given.
    R"sql(
UPDATE accounts SET system_role = 'cash' WHERE account_number = '1000' AND system_role IS NULL;
UPDATE accounts SET system_role = 'checking' WHERE account_number = '1010' AND system_role IS NULL;
UPDATE accounts SET system_role = 'accounts_receivable' WHERE account_number = '1100' AND system_role IS NULL;
UPDATE accounts SET system_role = 'inventory_asset' WHERE account_number = '1200' AND system_role IS NULL;
UPDATE accounts SET system_role = 'accounts_payable' WHERE account_number = '2000' AND system_role IS NULL;
UPDATE accounts SET system_role = 'sales_tax_payable' WHERE account_number = '2200' AND system_role IS NULL;
UPDATE accounts SET system_role = 'payroll_liabilities' WHERE account_number = '2300' AND system_role IS NULL;
UPDATE accounts SET system_role = 'owner_capital' WHERE account_number = '3000' AND system_role IS NULL;
UPDATE accounts SET system_role = 'retained_earnings' WHERE account_number = '3200' AND system_role IS NULL;
UPDATE accounts SET system_role = 'sales_revenue' WHERE account_number = '4000' AND system_role IS NULL;
UPDATE accounts SET system_role = 'service_revenue' WHERE account_number = '4100' AND system_role IS NULL;
UPDATE accounts SET system_role = 'other_income' WHERE account_number = '4200' AND system_role IS NULL;
UPDATE accounts SET system_role = 'freight_income' WHERE account_number = '4300' AND system_role IS NULL;
UPDATE accounts SET system_role = 'fx_gain_loss' WHERE account_number = '4900' AND system_role IS NULL;
UPDATE accounts SET system_role = 'cost_of_goods_sold' WHERE account_number = '5000' AND system_role IS NULL;
UPDATE accounts SET system_role = 'purchase_discounts' WHERE account_number = '5100' AND system_role IS NULL;
UPDATE accounts SET system_role = 'wages' WHERE account_number = '6000' AND system_role IS NULL;
UPDATE accounts SET system_role = 'payroll_taxes' WHERE account_number = '6100' AND system_role IS NULL;
)sql",

    // 85
    R"sql(
INSERT INTO accounts (account_number, name, account_type_id, is_system_account, system_role, description)
    SELECT '4900', 'Foreign Exchange Gain (Loss)', 13, 1, 'fx_gain_loss', 'Difference arising when a foreign-currency invoice or bill is settled at a rate other than the one it was raised at.'
    WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '4900');
)sql",

    // 86: an account the program depends on must not be deleted by the user.
    R"sql(
UPDATE accounts SET is_system_account = 1 WHERE system_role IS NOT NULL AND is_system_account = 0;
)sql",

    // 87
    R"sql(
ALTER TABLE invoices ADD COLUMN external_ref TEXT;
ALTER TABLE sales_orders ADD COLUMN external_ref TEXT;
ALTER TABLE purchase_orders ADD COLUMN external_ref TEXT;
CREATE UNIQUE INDEX idx_invoices_external_ref ON invoices (external_ref) WHERE external_ref IS NOT NULL;
CREATE UNIQUE INDEX idx_sales_orders_external_ref ON sales_orders (external_ref) WHERE external_ref IS NOT NULL;
CREATE UNIQUE INDEX idx_purchase_orders_external_ref ON purchase_orders (external_ref) WHERE external_ref IS NOT NULL;
)sql",

    // 88
    R"sql(
UPDATE accounts SET system_role = 'employee_reimbursements' WHERE account_number = '6900' AND system_role IS NULL;
UPDATE accounts SET is_system_account = 1 WHERE system_role IS NOT NULL AND is_system_account = 0;
)sql",

    // 89
    R"sql(
ALTER TABLE invoices ADD COLUMN customer_po_number TEXT;
ALTER TABLE invoices ADD COLUMN expected_date TEXT;
)sql",

    // 90
    R"sql(
ALTER TABLE payments ADD COLUMN voided_at TEXT;
)sql",

    // 91
    R"sql(
ALTER TABLE purchase_order_line_items ADD COLUMN billed_quantity REAL DEFAULT 0;
ALTER TABLE bills ADD COLUMN purchase_order_id INTEGER REFERENCES purchase_orders(id);
)sql",

    // 92
    R"sql(
ALTER TABLE sales_orders ADD COLUMN bill_to TEXT;
ALTER TABLE sales_orders ADD COLUMN ship_to TEXT;
ALTER TABLE invoices ADD COLUMN bill_to TEXT;
ALTER TABLE invoices ADD COLUMN ship_to TEXT;
)sql",

    // 93
    R"sql(
ALTER TABLE journal_entries ADD COLUMN customer_id INTEGER REFERENCES customers(id);
CREATE INDEX idx_journal_entries_customer ON journal_entries (customer_id);
)sql",

    // 94: optimistic concurrency for shared companies. The trigger bumps the counter after every
    // update, whatever the statement itself wrote into it; recursive triggers stay off, so the
    // trigger's own update does not fire it again.
    R"sql(
ALTER TABLE accounts ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_accounts_row_version AFTER UPDATE ON accounts FOR EACH ROW
BEGIN
    UPDATE accounts SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE bank_accounts ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_bank_accounts_row_version AFTER UPDATE ON bank_accounts FOR EACH ROW
BEGIN
    UPDATE bank_accounts SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE bank_transactions ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_bank_transactions_row_version AFTER UPDATE ON bank_transactions FOR EACH ROW
BEGIN
    UPDATE bank_transactions SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE bills ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_bills_row_version AFTER UPDATE ON bills FOR EACH ROW
BEGIN
    UPDATE bills SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE bill_line_items ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_bill_line_items_row_version AFTER UPDATE ON bill_line_items FOR EACH ROW
BEGIN
    UPDATE bill_line_items SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE bill_payments ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_bill_payments_row_version AFTER UPDATE ON bill_payments FOR EACH ROW
BEGIN
    UPDATE bill_payments SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE budgets ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_budgets_row_version AFTER UPDATE ON budgets FOR EACH ROW
BEGIN
    UPDATE budgets SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE budget_items ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_budget_items_row_version AFTER UPDATE ON budget_items FOR EACH ROW
BEGIN
    UPDATE budget_items SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE classes ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_classes_row_version AFTER UPDATE ON classes FOR EACH ROW
BEGIN
    UPDATE classes SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE locations ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_locations_row_version AFTER UPDATE ON locations FOR EACH ROW
BEGIN
    UPDATE locations SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE customers ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_customers_row_version AFTER UPDATE ON customers FOR EACH ROW
BEGIN
    UPDATE customers SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE customer_contacts ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_customer_contacts_row_version AFTER UPDATE ON customer_contacts FOR EACH ROW
BEGIN
    UPDATE customer_contacts SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE customer_credits ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_customer_credits_row_version AFTER UPDATE ON customer_credits FOR EACH ROW
BEGIN
    UPDATE customer_credits SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE employees ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_employees_row_version AFTER UPDATE ON employees FOR EACH ROW
BEGIN
    UPDATE employees SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE estimates ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_estimates_row_version AFTER UPDATE ON estimates FOR EACH ROW
BEGIN
    UPDATE estimates SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE estimate_line_items ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_estimate_line_items_row_version AFTER UPDATE ON estimate_line_items FOR EACH ROW
BEGIN
    UPDATE estimate_line_items SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE exchange_rates ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_exchange_rates_row_version AFTER UPDATE ON exchange_rates FOR EACH ROW
BEGIN
    UPDATE exchange_rates SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE invoices ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_invoices_row_version AFTER UPDATE ON invoices FOR EACH ROW
BEGIN
    UPDATE invoices SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE invoice_line_items ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_invoice_line_items_row_version AFTER UPDATE ON invoice_line_items FOR EACH ROW
BEGIN
    UPDATE invoice_line_items SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE payments ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_payments_row_version AFTER UPDATE ON payments FOR EACH ROW
BEGIN
    UPDATE payments SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE journal_entries ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_journal_entries_row_version AFTER UPDATE ON journal_entries FOR EACH ROW
BEGIN
    UPDATE journal_entries SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE journal_entry_lines ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_journal_entry_lines_row_version AFTER UPDATE ON journal_entry_lines FOR EACH ROW
BEGIN
    UPDATE journal_entry_lines SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE mileage_entries ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_mileage_entries_row_version AFTER UPDATE ON mileage_entries FOR EACH ROW
BEGIN
    UPDATE mileage_entries SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE pay_runs ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_pay_runs_row_version AFTER UPDATE ON pay_runs FOR EACH ROW
BEGIN
    UPDATE pay_runs SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE payroll_items ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_payroll_items_row_version AFTER UPDATE ON payroll_items FOR EACH ROW
BEGIN
    UPDATE payroll_items SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE products ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_products_row_version AFTER UPDATE ON products FOR EACH ROW
BEGIN
    UPDATE products SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE product_categories ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_product_categories_row_version AFTER UPDATE ON product_categories FOR EACH ROW
BEGIN
    UPDATE product_categories SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE projects ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_projects_row_version AFTER UPDATE ON projects FOR EACH ROW
BEGIN
    UPDATE projects SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE purchase_orders ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_purchase_orders_row_version AFTER UPDATE ON purchase_orders FOR EACH ROW
BEGIN
    UPDATE purchase_orders SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE purchase_order_line_items ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_purchase_order_line_items_row_version AFTER UPDATE ON purchase_order_line_items FOR EACH ROW
BEGIN
    UPDATE purchase_order_line_items SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE recurring_invoices ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_recurring_invoices_row_version AFTER UPDATE ON recurring_invoices FOR EACH ROW
BEGIN
    UPDATE recurring_invoices SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE sales_orders ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_sales_orders_row_version AFTER UPDATE ON sales_orders FOR EACH ROW
BEGIN
    UPDATE sales_orders SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE sales_order_line_items ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_sales_order_line_items_row_version AFTER UPDATE ON sales_order_line_items FOR EACH ROW
BEGIN
    UPDATE sales_order_line_items SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE saved_reports ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_saved_reports_row_version AFTER UPDATE ON saved_reports FOR EACH ROW
BEGIN
    UPDATE saved_reports SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE services ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_services_row_version AFTER UPDATE ON services FOR EACH ROW
BEGIN
    UPDATE services SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE tax_jurisdictions ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_tax_jurisdictions_row_version AFTER UPDATE ON tax_jurisdictions FOR EACH ROW
BEGIN
    UPDATE tax_jurisdictions SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE tax_rates ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_tax_rates_row_version AFTER UPDATE ON tax_rates FOR EACH ROW
BEGIN
    UPDATE tax_rates SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE time_entries ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_time_entries_row_version AFTER UPDATE ON time_entries FOR EACH ROW
BEGIN
    UPDATE time_entries SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE vehicles ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_vehicles_row_version AFTER UPDATE ON vehicles FOR EACH ROW
BEGIN
    UPDATE vehicles SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE vendors ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_vendors_row_version AFTER UPDATE ON vendors FOR EACH ROW
BEGIN
    UPDATE vendors SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;

ALTER TABLE vendor_credits ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER trg_vendor_credits_row_version AFTER UPDATE ON vendor_credits FOR EACH ROW
BEGIN
    UPDATE vendor_credits SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;
)sql",

    // 95: who created and last changed a row, when the change came from a remote user.
    R"sql(
CREATE TABLE users (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    login         TEXT UNIQUE NOT NULL,
    display_name  TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    is_admin      INTEGER NOT NULL DEFAULT 0,
    is_active     INTEGER NOT NULL DEFAULT 1,
    created_at    TEXT DEFAULT (datetime('now')),
    updated_at    TEXT DEFAULT (datetime('now'))
);

CREATE TABLE user_grants (
    user_id   INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    area      TEXT NOT NULL,
    can_read  INTEGER NOT NULL DEFAULT 0,
    can_write INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (user_id, area)
);

ALTER TABLE accounts ADD COLUMN created_by TEXT;
ALTER TABLE accounts ADD COLUMN updated_by TEXT;
ALTER TABLE bank_accounts ADD COLUMN created_by TEXT;
ALTER TABLE bank_accounts ADD COLUMN updated_by TEXT;
ALTER TABLE bank_transactions ADD COLUMN created_by TEXT;
ALTER TABLE bank_transactions ADD COLUMN updated_by TEXT;
ALTER TABLE bills ADD COLUMN created_by TEXT;
ALTER TABLE bills ADD COLUMN updated_by TEXT;
ALTER TABLE bill_line_items ADD COLUMN created_by TEXT;
ALTER TABLE bill_line_items ADD COLUMN updated_by TEXT;
ALTER TABLE bill_payments ADD COLUMN created_by TEXT;
ALTER TABLE bill_payments ADD COLUMN updated_by TEXT;
ALTER TABLE budgets ADD COLUMN created_by TEXT;
ALTER TABLE budgets ADD COLUMN updated_by TEXT;
ALTER TABLE budget_items ADD COLUMN created_by TEXT;
ALTER TABLE budget_items ADD COLUMN updated_by TEXT;
ALTER TABLE classes ADD COLUMN created_by TEXT;
ALTER TABLE classes ADD COLUMN updated_by TEXT;
ALTER TABLE locations ADD COLUMN created_by TEXT;
ALTER TABLE locations ADD COLUMN updated_by TEXT;
ALTER TABLE customers ADD COLUMN created_by TEXT;
ALTER TABLE customers ADD COLUMN updated_by TEXT;
ALTER TABLE customer_contacts ADD COLUMN created_by TEXT;
ALTER TABLE customer_contacts ADD COLUMN updated_by TEXT;
ALTER TABLE customer_credits ADD COLUMN created_by TEXT;
ALTER TABLE customer_credits ADD COLUMN updated_by TEXT;
ALTER TABLE employees ADD COLUMN created_by TEXT;
ALTER TABLE employees ADD COLUMN updated_by TEXT;
ALTER TABLE estimates ADD COLUMN created_by TEXT;
ALTER TABLE estimates ADD COLUMN updated_by TEXT;
ALTER TABLE estimate_line_items ADD COLUMN created_by TEXT;
ALTER TABLE estimate_line_items ADD COLUMN updated_by TEXT;
ALTER TABLE exchange_rates ADD COLUMN created_by TEXT;
ALTER TABLE exchange_rates ADD COLUMN updated_by TEXT;
ALTER TABLE invoices ADD COLUMN created_by TEXT;
ALTER TABLE invoices ADD COLUMN updated_by TEXT;
ALTER TABLE invoice_line_items ADD COLUMN created_by TEXT;
ALTER TABLE invoice_line_items ADD COLUMN updated_by TEXT;
ALTER TABLE payments ADD COLUMN created_by TEXT;
ALTER TABLE payments ADD COLUMN updated_by TEXT;
ALTER TABLE journal_entries ADD COLUMN created_by TEXT;
ALTER TABLE journal_entries ADD COLUMN updated_by TEXT;
ALTER TABLE journal_entry_lines ADD COLUMN created_by TEXT;
ALTER TABLE journal_entry_lines ADD COLUMN updated_by TEXT;
ALTER TABLE mileage_entries ADD COLUMN created_by TEXT;
ALTER TABLE mileage_entries ADD COLUMN updated_by TEXT;
ALTER TABLE pay_runs ADD COLUMN created_by TEXT;
ALTER TABLE pay_runs ADD COLUMN updated_by TEXT;
ALTER TABLE payroll_items ADD COLUMN created_by TEXT;
ALTER TABLE payroll_items ADD COLUMN updated_by TEXT;
ALTER TABLE products ADD COLUMN created_by TEXT;
ALTER TABLE products ADD COLUMN updated_by TEXT;
ALTER TABLE product_categories ADD COLUMN created_by TEXT;
ALTER TABLE product_categories ADD COLUMN updated_by TEXT;
ALTER TABLE projects ADD COLUMN created_by TEXT;
ALTER TABLE projects ADD COLUMN updated_by TEXT;
ALTER TABLE purchase_orders ADD COLUMN created_by TEXT;
ALTER TABLE purchase_orders ADD COLUMN updated_by TEXT;
ALTER TABLE purchase_order_line_items ADD COLUMN created_by TEXT;
ALTER TABLE purchase_order_line_items ADD COLUMN updated_by TEXT;
ALTER TABLE recurring_invoices ADD COLUMN created_by TEXT;
ALTER TABLE recurring_invoices ADD COLUMN updated_by TEXT;
ALTER TABLE sales_orders ADD COLUMN created_by TEXT;
ALTER TABLE sales_orders ADD COLUMN updated_by TEXT;
ALTER TABLE sales_order_line_items ADD COLUMN created_by TEXT;
ALTER TABLE sales_order_line_items ADD COLUMN updated_by TEXT;
ALTER TABLE saved_reports ADD COLUMN created_by TEXT;
ALTER TABLE saved_reports ADD COLUMN updated_by TEXT;
ALTER TABLE services ADD COLUMN created_by TEXT;
ALTER TABLE services ADD COLUMN updated_by TEXT;
ALTER TABLE tax_jurisdictions ADD COLUMN created_by TEXT;
ALTER TABLE tax_jurisdictions ADD COLUMN updated_by TEXT;
ALTER TABLE tax_rates ADD COLUMN created_by TEXT;
ALTER TABLE tax_rates ADD COLUMN updated_by TEXT;
ALTER TABLE time_entries ADD COLUMN created_by TEXT;
ALTER TABLE time_entries ADD COLUMN updated_by TEXT;
ALTER TABLE vehicles ADD COLUMN created_by TEXT;
ALTER TABLE vehicles ADD COLUMN updated_by TEXT;
ALTER TABLE vendors ADD COLUMN created_by TEXT;
ALTER TABLE vendors ADD COLUMN updated_by TEXT;
ALTER TABLE vendor_credits ADD COLUMN created_by TEXT;
ALTER TABLE vendor_credits ADD COLUMN updated_by TEXT;
)sql",

    // 96
    R"sql(
CREATE TABLE paired_devices (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    device_name  TEXT NOT NULL,
    token_hash   TEXT UNIQUE NOT NULL,
    revoked      INTEGER NOT NULL DEFAULT 0,
    created_at   TEXT DEFAULT (datetime('now')),
    last_seen_at TEXT
);
)sql",

    // 97
    R"sql(
CREATE TABLE access_log (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    at           TEXT NOT NULL DEFAULT (datetime('now')),
    event        TEXT NOT NULL,
    login        TEXT,
    display_name TEXT,
    device_name  TEXT,
    address      TEXT,
    detail       TEXT
);
CREATE INDEX idx_access_log_at ON access_log (at DESC);
)sql",

    // 98
    R"sql(
CREATE TABLE accountant_copy (
    id           INTEGER PRIMARY KEY CHECK (id = 1),
    company_name TEXT NOT NULL,
    exported_at  TEXT NOT NULL,
    app_version  TEXT NOT NULL
);
)sql",

    // 99
    R"sql(
CREATE TABLE document_labels (
    document_type TEXT PRIMARY KEY,
    labels        TEXT NOT NULL,
    updated_at    TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql",

    // 100: the Undeposited Funds account comes first. Its number is the first free one of three,
    // so that a user's own account under 1050 is never disturbed.
    R"sql(
INSERT INTO accounts (account_number, name, account_type_id, is_system_account, system_role)
    SELECT (SELECT CASE
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '1050') THEN '1050'
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '1055') THEN '1055'
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '1059') THEN '1059'
                ELSE '1050-UF'
            END),
           'Undeposited Funds', 1, 1, 'undeposited_funds'
    WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE system_role = 'undeposited_funds');

CREATE TABLE deposits (
    id               INTEGER PRIMARY KEY AUTOINCREMENT,
    deposit_number   TEXT UNIQUE NOT NULL,
    bank_account_id  INTEGER NOT NULL REFERENCES bank_accounts(id),
    deposit_date     TEXT NOT NULL,
    memo             TEXT,
    total            REAL NOT NULL,
    journal_entry_id INTEGER REFERENCES journal_entries(id),
    created_at       TEXT DEFAULT (datetime('now')),
    updated_at       TEXT DEFAULT (datetime('now')),
    row_version      INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE deposit_items (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    deposit_id  INTEGER NOT NULL REFERENCES deposits(id) ON DELETE CASCADE,
    source_type TEXT NOT NULL,
    source_id   INTEGER NOT NULL,
    amount      REAL NOT NULL,
    payer       TEXT,
    reference   TEXT
);
CREATE INDEX idx_deposit_items_deposit ON deposit_items (deposit_id);

CREATE TABLE sales_receipts (
    id                INTEGER PRIMARY KEY AUTOINCREMENT,
    receipt_number    TEXT UNIQUE NOT NULL,
    customer_id       INTEGER NOT NULL REFERENCES customers(id),
    receipt_date      TEXT NOT NULL,
    amount            REAL NOT NULL,
    income_account_id INTEGER NOT NULL REFERENCES accounts(id),
    class_id          INTEGER REFERENCES classes(id),
    payment_method    TEXT,
    reference_number  TEXT,
    memo              TEXT,
    bank_account_id   INTEGER REFERENCES bank_accounts(id),
    deposit_id        INTEGER REFERENCES deposits(id),
    journal_entry_id  INTEGER REFERENCES journal_entries(id),
    voided_at         TEXT,
    created_at        TEXT DEFAULT (datetime('now')),
    updated_at        TEXT DEFAULT (datetime('now')),
    row_version       INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_sales_receipts_customer ON sales_receipts (customer_id);
CREATE INDEX idx_sales_receipts_date ON sales_receipts (receipt_date);

ALTER TABLE payments ADD COLUMN to_undeposited_funds INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payments ADD COLUMN deposit_id INTEGER REFERENCES deposits(id);

CREATE TRIGGER IF NOT EXISTS trg_deposits_row_version AFTER UPDATE ON deposits FOR EACH ROW
BEGIN
    UPDATE deposits SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS trg_sales_receipts_row_version AFTER UPDATE ON sales_receipts FOR EACH ROW
BEGIN
    UPDATE sales_receipts SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;
)sql",

    // 101: the body text keeps its line breaks inside the literal.
    R"sql(
INSERT OR IGNORE INTO email_templates (template_type, subject, body_html, body_text) VALUES
    ('giving_statement',
     'Your giving statement from {{company_name}}',
     '<p>Dear {{customer_name}},</p><p>Thank you for your support. Attached is a statement of the contributions we received from you between {{period_start}} and {{period_end}}, totaling {{total}}.</p><p>{{company_name}}</p>',
     'Dear {{customer_name}},

Thank you for your support. Attached is a statement of the contributions we received from you between {{period_start}} and {{period_end}}, totaling {{total}}.

{{company_name}}');
)sql",

    // 102
    R"sql(
ALTER TABLE bill_line_items ADD COLUMN product_id INTEGER REFERENCES products(id);
)sql",

    // 103
    R"sql(
ALTER TABLE customer_credits ADD COLUMN refunded_amount REAL NOT NULL DEFAULT 0;
ALTER TABLE customer_credits ADD COLUMN refund_account_id INTEGER REFERENCES bank_accounts(id);
ALTER TABLE customer_credits ADD COLUMN refund_date TEXT;
ALTER TABLE customer_credits ADD COLUMN refund_method TEXT;
ALTER TABLE customer_credits ADD COLUMN refund_reference TEXT;
)sql",

    // 104
    R"sql(
CREATE TABLE deposit_fees (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    deposit_id INTEGER NOT NULL REFERENCES deposits(id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    amount     REAL NOT NULL,
    memo       TEXT
);
CREATE INDEX idx_deposit_fees_deposit ON deposit_fees (deposit_id);

ALTER TABLE deposits ADD COLUMN fee_total REAL NOT NULL DEFAULT 0;
)sql",

    // 105
    R"sql(
CREATE TABLE vendor_credit_lines (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    credit_id   INTEGER NOT NULL REFERENCES vendor_credits(id) ON DELETE CASCADE,
    product_id  INTEGER REFERENCES products(id),
    description TEXT NOT NULL,
    quantity    REAL NOT NULL,
    unit_cost   REAL NOT NULL,
    account_id  INTEGER NOT NULL REFERENCES accounts(id),
    amount      REAL NOT NULL
);
CREATE INDEX idx_vendor_credit_lines_credit ON vendor_credit_lines (credit_id);
)sql",

    // 106
    R"sql(
CREATE TABLE recurring_bills (
    id               INTEGER PRIMARY KEY AUTOINCREMENT,
    name             TEXT NOT NULL,
    vendor_id        INTEGER NOT NULL REFERENCES vendors(id),
    frequency        TEXT NOT NULL DEFAULT 'monthly',
    interval_count   INTEGER NOT NULL DEFAULT 1,
    next_run_date    TEXT NOT NULL,
    end_date         TEXT,
    last_run_date    TEXT,
    due_days         INTEGER,
    reference_number TEXT,
    notes            TEXT,
    tax_amount       REAL NOT NULL DEFAULT 0,
    template_data    TEXT NOT NULL,
    is_active        INTEGER NOT NULL DEFAULT 1,
    created_at       TEXT DEFAULT (datetime('now')),
    updated_at       TEXT DEFAULT (datetime('now')),
    created_by       TEXT,
    updated_by       TEXT,
    row_version      INTEGER NOT NULL DEFAULT 0
);

ALTER TABLE bills ADD COLUMN recurring_bill_id INTEGER REFERENCES recurring_bills(id);

CREATE TRIGGER IF NOT EXISTS trg_recurring_bills_row_version AFTER UPDATE ON recurring_bills FOR EACH ROW
BEGIN
    UPDATE recurring_bills SET row_version = OLD.row_version + 1 WHERE id = NEW.id;
END;
)sql",

    // 107
    R"sql(
ALTER TABLE bills ADD COLUMN external_ref TEXT;
ALTER TABLE journal_entries ADD COLUMN external_ref TEXT;
ALTER TABLE customer_credits ADD COLUMN external_ref TEXT;
ALTER TABLE vendor_credits ADD COLUMN external_ref TEXT;
CREATE UNIQUE INDEX idx_bills_external_ref ON bills (external_ref) WHERE external_ref IS NOT NULL;
CREATE UNIQUE INDEX idx_journal_entries_external_ref ON journal_entries (external_ref) WHERE external_ref IS NOT NULL;
CREATE UNIQUE INDEX idx_customer_credits_external_ref ON customer_credits (external_ref) WHERE external_ref IS NOT NULL;
CREATE UNIQUE INDEX idx_vendor_credits_external_ref ON vendor_credits (external_ref) WHERE external_ref IS NOT NULL;
)sql",

    // 108
    R"sql(
CREATE TABLE qbwc_connections (
    id                INTEGER PRIMARY KEY AUTOINCREMENT,
    app_name          TEXT NOT NULL,
    app_url           TEXT NOT NULL,
    app_id            TEXT,
    app_description   TEXT,
    username          TEXT NOT NULL,
    password          TEXT,
    owner_id          TEXT,
    file_id           TEXT,
    run_every_minutes INTEGER,
    is_active         INTEGER NOT NULL DEFAULT 1,
    last_run_at       TEXT,
    last_status       TEXT,
    last_message      TEXT,
    created_at        TEXT DEFAULT (datetime('now')),
    updated_at        TEXT DEFAULT (datetime('now'))
);

ALTER TABLE payments ADD COLUMN external_ref TEXT;
CREATE UNIQUE INDEX idx_payments_external_ref ON payments (external_ref) WHERE external_ref IS NOT NULL;
)sql",

    // 109
    R"sql(
ALTER TABLE payroll_items ADD COLUMN check_number TEXT;
ALTER TABLE payroll_items ADD COLUMN check_bank_account_id INTEGER REFERENCES bank_accounts(id);
ALTER TABLE payroll_items ADD COLUMN check_line_id INTEGER;
ALTER TABLE payroll_items ADD COLUMN check_printed_at TEXT;
)sql",

    // 110
    R"sql(
ALTER TABLE tax_payments ADD COLUMN bank_account_id INTEGER REFERENCES bank_accounts(id);
ALTER TABLE tax_payments ADD COLUMN journal_entry_id INTEGER;
ALTER TABLE sales_tax_filings ADD COLUMN paid_amount REAL;
ALTER TABLE sales_tax_filings ADD COLUMN paid_bank_account_id INTEGER REFERENCES bank_accounts(id);
ALTER TABLE sales_tax_filings ADD COLUMN payment_journal_entry_id INTEGER;
)sql",

    // 111
    R"sql(
ALTER TABLE payroll_items ADD COLUMN shareholder_health REAL NOT NULL DEFAULT 0;

INSERT INTO accounts (account_number, name, account_type_id, is_system_account, system_role)
    SELECT (SELECT CASE
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '6150') THEN '6150'
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '6160') THEN '6160'
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '6170') THEN '6170'
                ELSE '6150-EB'
            END),
           'Employee Benefits', 16, 1, 'employee_benefits'
    WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE system_role = 'employee_benefits');

INSERT INTO accounts (account_number, name, account_type_id, is_system_account, system_role)
    SELECT (SELECT CASE
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '1310') THEN '1310'
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '1320') THEN '1320'
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '1330') THEN '1330'
                ELSE '1310-EA'
            END),
           'Employee Advances', 5, 1, 'employee_advances'
    WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE system_role = 'employee_advances');
)sql",

    // 112
    R"sql(
CREATE TABLE employer_suta_rates (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    state_code TEXT NOT NULL,
    tax_year   INTEGER NOT NULL,
    rate       REAL NOT NULL,
    wage_base  REAL NOT NULL,
    updated_at TEXT DEFAULT (datetime('now')),
    UNIQUE(state_code, tax_year)
);
)sql",

    // 113
    R"sql(
ALTER TABLE payroll_items ADD COLUMN supplemental_flat INTEGER NOT NULL DEFAULT 0;
)sql",

    // 114
    R"sql(
ALTER TABLE pay_runs ADD COLUMN run_type TEXT NOT NULL DEFAULT 'regular';
)sql",

    // 115
    R"sql(
ALTER TABLE payroll_items ADD COLUMN class_id INTEGER;
ALTER TABLE pay_runs ADD COLUMN posting_version INTEGER;
ALTER TABLE pay_runs ADD COLUMN voided_at TEXT;
ALTER TABLE pay_runs ADD COLUMN void_reason TEXT;
ALTER TABLE pay_runs ADD COLUMN voids_run_id INTEGER REFERENCES pay_runs(id);
ALTER TABLE pay_runs ADD COLUMN void_journal_entry_id INTEGER;
)sql",

    // 116
    R"sql(
ALTER TABLE company_settings ADD COLUMN state_employer_id TEXT;
)sql",

    // 117
    R"sql(
CREATE TABLE received_payments (
    id                   INTEGER PRIMARY KEY AUTOINCREMENT,
    receipt_number       TEXT NOT NULL UNIQUE,
    customer_id          INTEGER NOT NULL REFERENCES customers(id),
    payment_date         TEXT NOT NULL,
    amount               REAL NOT NULL,
    payment_method       TEXT,
    reference_number     TEXT,
    bank_account_id      INTEGER REFERENCES bank_accounts(id),
    to_undeposited_funds INTEGER NOT NULL DEFAULT 0,
    deposit_id           INTEGER REFERENCES deposits(id),
    credit_id            INTEGER REFERENCES customer_credits(id),
    journal_entry_id     INTEGER REFERENCES journal_entries(id),
    notes                TEXT,
    created_at           TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_received_payments_customer ON received_payments (customer_id);

ALTER TABLE payments ADD COLUMN received_payment_id INTEGER REFERENCES received_payments(id);
)sql",

    // 118
    R"sql(
CREATE TABLE vendor_payments (
    id               INTEGER PRIMARY KEY AUTOINCREMENT,
    payment_number   TEXT NOT NULL UNIQUE,
    vendor_id        INTEGER NOT NULL REFERENCES vendors(id),
    payment_date     TEXT NOT NULL,
    amount           REAL NOT NULL,
    discount_total   REAL NOT NULL DEFAULT 0,
    payment_method   TEXT,
    check_number     TEXT,
    bank_account_id  INTEGER REFERENCES bank_accounts(id),
    journal_entry_id INTEGER REFERENCES journal_entries(id),
    memo             TEXT,
    printed_at       TEXT,
    created_at       TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_vendor_payments_vendor ON vendor_payments (vendor_id);

ALTER TABLE bill_payments ADD COLUMN vendor_payment_id INTEGER REFERENCES vendor_payments(id);
)sql",

    // 119
    R"sql(
ALTER TABLE payments ADD COLUMN returns_payment_id INTEGER REFERENCES payments(id);
ALTER TABLE received_payments ADD COLUMN bounced_at TEXT;
ALTER TABLE received_payments ADD COLUMN bounce_journal_entry_id INTEGER REFERENCES journal_entries(id);
)sql",

    // 120: the Bad Debts account comes before the write-off flag that posts to it.
    R"sql(
INSERT INTO accounts (account_number, name, account_type_id, is_system_account, system_role)
    SELECT (SELECT CASE
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '6750') THEN '6750'
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '6760') THEN '6760'
                WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '6770') THEN '6770'
                ELSE '6750-BD'
            END),
           'Bad Debts', 15, 1, 'bad_debts'
    WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE system_role = 'bad_debts');

ALTER TABLE customer_credits ADD COLUMN is_write_off INTEGER NOT NULL DEFAULT 0;
)sql",
};

}  // namespace

// Steps 61 to 120 inclusive make 120 - 61 + 1 = 60 elements. The array size is deduced from the
// initializer, and the step numbers stand only in comments, so position alone ties a text to its
// number: index 0 is step 61, index 39 is step 100, index 59 is step 120. A comma left out between
// two elements would still compile, because adjacent string literals join into one; the count
// would then drop to 59 and the build would stop here. Two elements swapped keep the count at 60
// and pass, so order has to be checked by eye.
static_assert(std::size(kSteps) == 60);

// The array is local to this file, so this function is the only way to its contents. The span
// points into static storage and copies nothing, so it and the views in it stay valid for the
// whole run of the program. Indexing is zero-based from step 61: element 33 is step 94. An element
// may hold many statements, and trigger bodies such as those in step 94 contain semicolons of
// their own, so cutting the text at each semicolon would break them. A single sqlite3_prepare_v2
// call compiles just the first statement; the rest must be reached through its tail pointer or by
// sqlite3_exec.
std::span<const std::string_view> steps_061_120() { return kSteps; }

}  // namespace velquorn::db::migrations
