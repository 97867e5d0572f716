#include "db/migrations/steps.h"

#include <iterator>

namespace velquorn::db::migrations {

namespace {

constexpr std::string_view kSteps[] = {
    // 156: an import profile's column mapping is stored under the name it is read by. The table
    // is rebuilt and its rows copied by position, keeping each profile's id and the id counter.
    R"sql(
ALTER TABLE import_profiles RENAME TO import_profiles_old;

CREATE TABLE import_profiles (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    name         TEXT NOT NULL UNIQUE,
    mapping      TEXT NOT NULL,
    last_used_at TEXT,
    created_at   TEXT DEFAULT (datetime('now')),
    updated_at   TEXT DEFAULT (datetime('now'))
);

INSERT INTO import_profiles SELECT * FROM import_profiles_old;

DELETE FROM sqlite_sequence WHERE name = 'import_profiles';
UPDATE sqlite_sequence SET name = 'import_profiles' WHERE name = 'import_profiles_old';

DROP TABLE import_profiles_old;
)sql",

    // 157: the two ordinary accounts the program looks for by their default number get a role,
    // so that one renumbered is still found: the account a vendor credit reduces when nothing
    // names one, and the accumulated depreciation the cash flow statement adds back. Only the
    // account of that number takes it, and only while it has no role and no other account holds
    // it. Neither becomes built-in: the user may still change or delete it.
    R"sql(
UPDATE accounts SET system_role = 'office_supplies'
 WHERE account_number = '6400' AND system_role IS NULL
   AND NOT EXISTS (SELECT 1 FROM accounts WHERE system_role = 'office_supplies');
UPDATE accounts SET system_role = 'accumulated_depreciation'
 WHERE account_number = '1510' AND system_role IS NULL
   AND NOT EXISTS (SELECT 1 FROM accounts WHERE system_role = 'accumulated_depreciation');
)sql",

    // 158: the payee of every line a bank register lists, lower-cased as the register's payee
    // order compares it, with the line's place in the register's own order (date, entry, line
    // order, line: newest first breaks ties), so that a window in payee order is an index range;
    // and its effect on the balance in cents, so that the running balance of a line within its
    // day is read from the account's lines of that day alone (a window in payee order spans as
    // many days as it has lines).
    // Derived data (db/register_payees.h): filled and kept from the opening on; the count of
    // writes beside it tells whether a writer without the program's triggers moved the books.
    R"sql(
CREATE TABLE perf_register_payees (
    line_id    INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL,
    payee      TEXT NOT NULL,
    entry_date TEXT,
    entry_id   INTEGER NOT NULL,
    line_order INTEGER,
    net_cents  INTEGER NOT NULL
);

CREATE INDEX perf_register_payees_order
    ON perf_register_payees (account_id, payee, entry_date DESC, entry_id DESC, line_order DESC, line_id DESC);

CREATE INDEX perf_register_payees_day
    ON perf_register_payees (account_id, entry_date, entry_id, line_order, line_id, net_cents);

CREATE TABLE perf_register_payee_writes (
    id      INTEGER PRIMARY KEY CHECK (id = 1),
    writes  INTEGER NOT NULL,
    covered INTEGER NOT NULL
);
)sql",

    // 159: a log, in the file, of the invoices, bills and numbered documents whose rows, payments,
    // applied credits or numbers another program's writes touched (db/touched_documents.h), so
    // that when the program notices such a commit it makes good what is kept of those documents
    // alone instead of reading every one again. Each log starts with the note that it cannot tell
    // what changed before it, so the kept tables are made again once. The settled dates' stamp,
    // which the log stands in for, goes.
    R"sql(
DROP TABLE IF EXISTS perf_settled_stamp;

CREATE TABLE IF NOT EXISTS perf_invoice_settled_touched (kind TEXT NOT NULL, id INTEGER NOT NULL, PRIMARY KEY (kind, id)) WITHOUT ROWID;

INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('all', 0);

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_invoices_insert AFTER INSERT ON invoices BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('invoice', NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_invoices_delete AFTER DELETE ON invoices BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('invoice', OLD.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_invoices_update AFTER UPDATE OF id, invoice_date, status, customer_id, due_date, total, late_fee_amount, journal_entry_id, amount_paid ON invoices BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('invoice', OLD.id), ('invoice', NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_invoices_replaced_by_insert BEFORE INSERT ON invoices BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'invoice', id FROM invoices WHERE (id = NEW.id OR invoice_number = NEW.invoice_number OR external_ref = NEW.external_ref); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_invoices_replaced_by_update BEFORE UPDATE OF id, invoice_number, external_ref ON invoices BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'invoice', id FROM invoices WHERE id <> OLD.id AND (id = NEW.id OR invoice_number = NEW.invoice_number OR external_ref = NEW.external_ref); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_payments_insert AFTER INSERT ON payments BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('invoice', NEW.invoice_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_payments_delete AFTER DELETE ON payments BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('invoice', OLD.invoice_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_payments_update AFTER UPDATE OF id, invoice_id, payment_date, amount ON payments BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('invoice', OLD.invoice_id), ('invoice', NEW.invoice_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_payments_replaced_by_insert BEFORE INSERT ON payments BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'invoice', invoice_id FROM payments WHERE (id = NEW.id OR external_ref = NEW.external_ref); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_payments_replaced_by_update BEFORE UPDATE OF id, external_ref ON payments BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'invoice', invoice_id FROM payments WHERE id <> OLD.id AND (id = NEW.id OR external_ref = NEW.external_ref); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_customer_credit_applications_insert AFTER INSERT ON customer_credit_applications BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('invoice', NEW.invoice_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_customer_credit_applications_delete AFTER DELETE ON customer_credit_applications BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('invoice', OLD.invoice_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_customer_credit_applications_update AFTER UPDATE OF id, invoice_id, applied_date, amount ON customer_credit_applications BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('invoice', OLD.invoice_id), ('invoice', NEW.invoice_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_customer_credit_applications_replaced_by_insert BEFORE INSERT ON customer_credit_applications BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'invoice', invoice_id FROM customer_credit_applications WHERE (id = NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_customer_credit_applications_replaced_by_update BEFORE UPDATE OF id ON customer_credit_applications BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'invoice', invoice_id FROM customer_credit_applications WHERE id <> OLD.id AND (id = NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_bills_insert AFTER INSERT ON bills BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('bill', NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_bills_delete AFTER DELETE ON bills BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('bill', OLD.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_bills_update AFTER UPDATE OF id, bill_date, status, vendor_id, due_date, total, journal_entry_id, amount_paid ON bills BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('bill', OLD.id), ('bill', NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_bills_replaced_by_insert BEFORE INSERT ON bills BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'bill', id FROM bills WHERE (id = NEW.id OR bill_number = NEW.bill_number OR external_ref = NEW.external_ref); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_bills_replaced_by_update BEFORE UPDATE OF id, bill_number, external_ref ON bills BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'bill', id FROM bills WHERE id <> OLD.id AND (id = NEW.id OR bill_number = NEW.bill_number OR external_ref = NEW.external_ref); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_bill_payments_insert AFTER INSERT ON bill_payments BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('bill', NEW.bill_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_bill_payments_delete AFTER DELETE ON bill_payments BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('bill', OLD.bill_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_bill_payments_update AFTER UPDATE OF id, bill_id, payment_date, amount, discount_amount ON bill_payments BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('bill', OLD.bill_id), ('bill', NEW.bill_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_bill_payments_replaced_by_insert BEFORE INSERT ON bill_payments BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'bill', bill_id FROM bill_payments WHERE (id = NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_bill_payments_replaced_by_update BEFORE UPDATE OF id ON bill_payments BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'bill', bill_id FROM bill_payments WHERE id <> OLD.id AND (id = NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_vendor_credit_applications_insert AFTER INSERT ON vendor_credit_applications BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('bill', NEW.bill_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_vendor_credit_applications_delete AFTER DELETE ON vendor_credit_applications BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('bill', OLD.bill_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_vendor_credit_applications_update AFTER UPDATE OF id, bill_id, applied_date, amount ON vendor_credit_applications BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) VALUES ('bill', OLD.bill_id), ('bill', NEW.bill_id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_vendor_credit_applications_replaced_by_insert BEFORE INSERT ON vendor_credit_applications BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'bill', bill_id FROM vendor_credit_applications WHERE (id = NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoice_settled_touched_vendor_credit_applications_replaced_by_update BEFORE UPDATE OF id ON vendor_credit_applications BEGIN INSERT OR IGNORE INTO perf_invoice_settled_touched (kind, id) SELECT 'bill', bill_id FROM vendor_credit_applications WHERE id <> OLD.id AND (id = NEW.id); END;

CREATE TABLE IF NOT EXISTS perf_invoices_number_key_touched (kind TEXT NOT NULL, id INTEGER NOT NULL, PRIMARY KEY (kind, id)) WITHOUT ROWID;

INSERT OR IGNORE INTO perf_invoices_number_key_touched (kind, id) VALUES ('all', 0);

CREATE TRIGGER IF NOT EXISTS perf_invoices_number_key_touched_invoices_insert AFTER INSERT ON invoices BEGIN INSERT OR IGNORE INTO perf_invoices_number_key_touched (kind, id) VALUES ('invoices', NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoices_number_key_touched_invoices_delete AFTER DELETE ON invoices BEGIN INSERT OR IGNORE INTO perf_invoices_number_key_touched (kind, id) VALUES ('invoices', OLD.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoices_number_key_touched_invoices_update AFTER UPDATE OF id, invoice_number ON invoices BEGIN INSERT OR IGNORE INTO perf_invoices_number_key_touched (kind, id) VALUES ('invoices', OLD.id), ('invoices', NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_invoices_number_key_touched_invoices_replaced_by_insert BEFORE INSERT ON invoices BEGIN INSERT OR IGNORE INTO perf_invoices_number_key_touched (kind, id) SELECT 'invoices', id FROM invoices WHERE (id = NEW.id OR invoice_number = NEW.invoice_number OR external_ref = NEW.external_ref); END;

CREATE TRIGGER IF NOT EXISTS perf_invoices_number_key_touched_invoices_replaced_by_update BEFORE UPDATE OF id, invoice_number, external_ref ON invoices BEGIN INSERT OR IGNORE INTO perf_invoices_number_key_touched (kind, id) SELECT 'invoices', id FROM invoices WHERE id <> OLD.id AND (id = NEW.id OR invoice_number = NEW.invoice_number OR external_ref = NEW.external_ref); END;

CREATE TABLE IF NOT EXISTS perf_sales_orders_number_key_touched (kind TEXT NOT NULL, id INTEGER NOT NULL, PRIMARY KEY (kind, id)) WITHOUT ROWID;

INSERT OR IGNORE INTO perf_sales_orders_number_key_touched (kind, id) VALUES ('all', 0);

CREATE TRIGGER IF NOT EXISTS perf_sales_orders_number_key_touched_sales_orders_insert AFTER INSERT ON sales_orders BEGIN INSERT OR IGNORE INTO perf_sales_orders_number_key_touched (kind, id) VALUES ('sales_orders', NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_sales_orders_number_key_touched_sales_orders_delete AFTER DELETE ON sales_orders BEGIN INSERT OR IGNORE INTO perf_sales_orders_number_key_touched (kind, id) VALUES ('sales_orders', OLD.id); END;

CREATE TRIGGER IF NOT EXISTS perf_sales_orders_number_key_touched_sales_orders_update AFTER UPDATE OF id, order_number ON sales_orders BEGIN INSERT OR IGNORE INTO perf_sales_orders_number_key_touched (kind, id) VALUES ('sales_orders', OLD.id), ('sales_orders', NEW.id); END;

CREATE TRIGGER IF NOT EXISTS perf_sales_orders_number_key_touched_sales_orders_replaced_by_insert BEFORE INSERT ON sales_orders BEGIN INSERT OR IGNORE INTO perf_sales_orders_number_key_touched (kind, id) SELECT 'sales_orders', id FROM sales_orders WHERE (id = NEW.id OR order_number = NEW.order_number OR external_ref = NEW.external_ref); END;

CREATE TRIGGER IF NOT EXISTS perf_sales_orders_number_key_touched_sales_orders_replaced_by_update BEFORE UPDATE OF id, order_number, external_ref ON sales_orders BEGIN INSERT OR IGNORE INTO perf_sales_orders_number_key_touched (kind, id) SELECT 'sales_orders', id FROM sales_orders WHERE id <> OLD.id AND (id = NEW.id OR order_number = NEW.order_number OR external_ref = NEW.external_ref); END;
)sql",
};

}  // namespace

static_assert(std::size(kSteps) == 4);

std::span<const std::string_view> steps_156_on() { return kSteps; }

}  // namespace velquorn::db::migrations
