#include "db/perf_indexes.h"

#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "common/ascii.h"
#include "db/all_rows.h"
#include "db/database.h"

namespace velquorn::db {

namespace {

constexpr PerfIndex kIndexes[] = {
    {"perf_journal_entries_reverses",
     "CREATE INDEX IF NOT EXISTS perf_journal_entries_reverses "
     "ON journal_entries(reverses_entry_id)",
     "the \"already reversed\" check of a reversal (SELECT COUNT(*) FROM journal_entries WHERE "
     "reverses_entry_id = ?), and the foreign-key check when an entry is deleted"},
    {"perf_invoices_customer_status_balance",
     "CREATE INDEX IF NOT EXISTS perf_invoices_customer_status_balance "
     "ON invoices(customer_id, status, balance_due)",
     "the customer list's open balance (SELECT SUM(balance_due) FROM invoices WHERE customer_id "
     "= ? AND status NOT IN ('paid', 'void')), answered from the index alone"},
    {"perf_invoices_status_date",
     "CREATE INDEX IF NOT EXISTS perf_invoices_status_date ON invoices(status, invoice_date, id)",
     "the invoice list by status, newest first (... WHERE i.status = ? ORDER BY i.invoice_date "
     "DESC, i.id DESC LIMIT ? OFFSET ?), read in order from the index instead of sorted"},
    {"perf_bank_transactions_matched_entry",
     "CREATE INDEX IF NOT EXISTS perf_bank_transactions_matched_entry "
     "ON bank_transactions(matched_journal_entry_id)",
     "the \"already matched\" test of a bank line's match candidates (NOT EXISTS ... WHERE "
     "matched_journal_entry_id = je.id), the lines of an entry being unmatched, and the "
     "foreign-key check when any journal entry is deleted"},
    {"perf_bank_transactions_account_txnid",
     "CREATE INDEX IF NOT EXISTS perf_bank_transactions_account_txnid "
     "ON bank_transactions(bank_account_id, transaction_id)",
     "the statement import's test for a line already on file by its bank id (SELECT 1 FROM "
     "bank_transactions WHERE bank_account_id = ? AND transaction_id = ?)"},
    {"perf_bank_transactions_account_date_amount",
     "CREATE INDEX IF NOT EXISTS perf_bank_transactions_account_date_amount "
     "ON bank_transactions(bank_account_id, transaction_date, amount)",
     "the statement import's test for a line already on file by its content (SELECT 1 FROM "
     "bank_transactions WHERE bank_account_id = ? AND transaction_date = ? AND amount = ? AND "
     "description = ?)"},
    {"perf_bank_register_details_to_print",
     "CREATE INDEX IF NOT EXISTS perf_bank_register_details_to_print "
     "ON bank_register_details(journal_entry_id) WHERE to_print = 1",
     "a register's checks waiting to print, read with its opening screen (bank_register_details "
     "d ... WHERE d.to_print = 1), from the few rows they are instead of every register entry"},
    // Listing reports over a period: documents and settlements read by their own dates.
    // The receivable aging reads every invoice and payment up to its date: these two carry what
    // it reads, so it never touches the wide rows of the tables (an invoice kept as history, with
    // no entry, is aged past what it shows paid, so the entry and the amount paid are read too).
    {"perf_invoices_date_aging",
     "CREATE INDEX IF NOT EXISTS perf_invoices_date_aging ON invoices(invoice_date, status, "
     "customer_id, due_date, total, late_fee_amount, journal_entry_id, amount_paid)",
     "income by customer and the profit margin report over a period (invoices WHERE "
     "invoice_date >= ? AND invoice_date <= ?), and the receivable aging's invoices"},
    {"perf_payments_date_invoice",
     "CREATE INDEX IF NOT EXISTS perf_payments_date_invoice ON payments(payment_date, invoice_id, amount)",
     "cash-basis income by customer (payments WHERE payment_date >= ? AND payment_date <= ?), and "
     "what paid each invoice by the receivable aging's date"},
    {"perf_bills_date", "CREATE INDEX IF NOT EXISTS perf_bills_date ON bills(bill_date)",
     "expense by vendor over a period (bills WHERE bill_date >= ? AND bill_date <= ?)"},
    // The documents an entry posts: the days a change of entries moves in the cash basis are
    // found through them, at every opening and every notice of another program's commit.
    {"perf_bills_entry",
     "CREATE INDEX IF NOT EXISTS perf_bills_entry ON bills(journal_entry_id) WHERE journal_entry_id IS NOT NULL",
     "the bills of the entries the cash marks name (SELECT id FROM bills WHERE journal_entry_id IN "
     "(...)), and the foreign-key check when an entry is deleted"},
    {"perf_customer_credits_entry",
     "CREATE INDEX IF NOT EXISTS perf_customer_credits_entry ON customer_credits(journal_entry_id) "
     "WHERE journal_entry_id IS NOT NULL",
     "the customer credits of the entries the cash marks name, and the foreign-key check when an "
     "entry is deleted"},
    {"perf_vendor_credits_entry",
     "CREATE INDEX IF NOT EXISTS perf_vendor_credits_entry ON vendor_credits(journal_entry_id) "
     "WHERE journal_entry_id IS NOT NULL",
     "the vendor credits of the entries the cash marks name, and the foreign-key check when an "
     "entry is deleted"},
    {"perf_bill_payments_date",
     "CREATE INDEX IF NOT EXISTS perf_bill_payments_date ON bill_payments(payment_date)",
     "cash-basis expense by vendor (bill_payments WHERE payment_date >= ? AND payment_date <= ?)"},
    // The vendor report's entries of a period: which are posted, of which source and whose
    // vendor, settled from the index before any entry's row is read.
    {"perf_journal_entries_date_vendor",
     "CREATE INDEX IF NOT EXISTS perf_journal_entries_date_vendor "
     "ON journal_entries(entry_date, is_posted, source_type, vendor_id, reverses_entry_id)",
     "expense by vendor over a period (journal_entries WHERE entry_date >= ? AND entry_date <= ? "
     "AND is_posted = 1 AND source_type ..., the vendor from vendor_id or the reversed entry)"},
    // The expense of each entry, summed from its lines' accounts and amounts alone. It holds
    // every line (every account's id is above 0), but only a query that states its condition
    // may use it: the ledger's own reads by entry keep the narrower index they are planned on.
    {"perf_journal_lines_entry_amounts",
     "CREATE INDEX IF NOT EXISTS perf_journal_lines_entry_amounts "
     "ON journal_entry_lines(journal_entry_id, account_id, debit_amount, credit_amount) "
     "WHERE account_id > 0",
     "an entry's lines on a set of accounts netted (SUM(debit_amount - credit_amount) ... WHERE "
     "journal_entry_id = ? AND account_id > 0 AND account_id IN (...)): the vendor report's "
     "expense of "
     "each entry and its cash test"},
    // Adjusting entries are a handful among the year's entries: only they are indexed, so the
    // adjusted trial balance reads them without walking the rest.
    {"perf_journal_entries_adjusting",
     "CREATE INDEX IF NOT EXISTS perf_journal_entries_adjusting ON journal_entries(entry_date, is_posted) "
     "WHERE is_adjusting = 1",
     "the adjusted trial balance's adjusting entries of the fiscal year (journal_entries WHERE "
     "entry_date >= ? AND entry_date <= ? AND is_adjusting = 1 AND is_posted = 1, their lines "
     "summed by account and their number), which otherwise walks every entry of the year"},
    // Entries that are not posted: none the books write, a few an older file may hold. Only they
    // are indexed, so a report asks whether there are any without walking every entry.
    {"perf_journal_entries_unposted",
     "CREATE INDEX IF NOT EXISTS perf_journal_entries_unposted ON journal_entries(is_posted) "
     "WHERE is_posted IS NOT 1",
     "whether the totals by month, class and location stand for the posted lines a custom report "
     "reads (SELECT EXISTS (SELECT 1 FROM journal_entries WHERE is_posted IS NOT 1))"},
    // Documents that keep stock by reference read what they logged before bringing it in line.
    {"perf_stock_adjustments_reference",
     "CREATE INDEX IF NOT EXISTS perf_stock_adjustments_reference "
     "ON stock_adjustments(reference_type, reference_id)",
     "the stock a bill has logged (SELECT product_id, SUM(quantity_change) FROM stock_adjustments "
     "WHERE reference_type = 'bill' AND reference_id = ? GROUP BY product_id), read on every bill "
     "written, changed, voided or deleted"},
    {"perf_bill_payments_voids",
     "CREATE INDEX IF NOT EXISTS perf_bill_payments_voids ON bill_payments(voids_payment_id)",
     "whether a bill payment was voided (EXISTS (SELECT 1 FROM bill_payments v WHERE "
     "v.voids_payment_id = bp.id)), read for every payment row each time a bill's paid amount is "
     "figured, and the foreign-key check when a bill payment is deleted"},
    {"perf_bills_vendor_status_balance",
     "CREATE INDEX IF NOT EXISTS perf_bills_vendor_status_balance "
     "ON bills(vendor_id, status, balance_due)",
     "the vendor list's open balance (LEFT JOIN bills b ON b.vendor_id = v.id AND b.status NOT IN "
     "('paid', 'void') ... SUM(b.balance_due)), answered from the index alone"},
    {"perf_customer_credits_customer_date",
     "CREATE INDEX IF NOT EXISTS perf_customer_credits_customer_date "
     "ON customer_credits(customer_id, credit_date, id)",
     "one customer's credits, newest first (... WHERE cc.customer_id = ? ORDER BY cc.credit_date "
     "DESC, cc.id DESC), for the customer's credits card and Receive Payment"},
    {"perf_customer_credit_applications_invoice_date",
     "CREATE INDEX IF NOT EXISTS perf_customer_credit_applications_invoice_date "
     "ON customer_credit_applications(invoice_id, applied_date)",
     "the credits applied to an invoice, read each time its balance is refreshed (SUM(amount) ... "
     "WHERE invoice_id = ?) and by its credits list and its void; and by its settled date, worked "
     "out on each write from its last days (... WHERE invoice_id = ? AND applied_date < ? ORDER BY "
     "applied_date DESC LIMIT 1)"},
    {"perf_vendor_credit_applications_bill_date",
     "CREATE INDEX IF NOT EXISTS perf_vendor_credit_applications_bill_date "
     "ON vendor_credit_applications(bill_id, applied_date)",
     "the vendor credits applied to a bill: by the payable aging for each bill open on its date "
     "(... open_documents o CROSS JOIN vendor_credit_applications x WHERE x.bill_id = o.id), by "
     "its settled date on each write to the bill or its settlements (... WHERE bill_id = ? AND "
     "applied_date < ? ORDER BY applied_date DESC LIMIT 1), and each time a bill's balance is "
     "refreshed, which without it read every application once per bill"},
    // A document's settled date is worked out again on each write from its last days: each
    // settlement table read by document and day, one step down from the day before.
    {"perf_payments_invoice_date",
     "CREATE INDEX IF NOT EXISTS perf_payments_invoice_date ON payments(invoice_id, payment_date)",
     "an invoice's latest payment before a day and its payments of a day (... WHERE invoice_id = ? "
     "AND payment_date < ? ORDER BY payment_date DESC LIMIT 1), read on each write to the invoice "
     "or its payments, which the index on the invoice alone serves by reading all its payments"},
    {"perf_bill_payments_bill_date",
     "CREATE INDEX IF NOT EXISTS perf_bill_payments_bill_date ON bill_payments(bill_id, payment_date)",
     "a bill's latest payment before a day and its payments of a day (... WHERE bill_id = ? AND "
     "payment_date < ? ORDER BY payment_date DESC LIMIT 1), read on each write to the bill or its "
     "payments"},
    // Payroll voids move back the leave a run wrote, per employee and leave type not yet reversed.
    {"perf_pto_ledger_run",
     "CREATE INDEX IF NOT EXISTS perf_pto_ledger_run ON pto_ledger(pay_run_id, employee_id, leave_type)",
     "the leave a voided run or paycheck moves back (pto_ledger WHERE pay_run_id = ? ... AND NOT "
     "EXISTS (... r.pay_run_id = p.pay_run_id AND r.employee_id = p.employee_id AND r.leave_type = "
     "p.leave_type AND r.kind = 'reversal')), without which a 500-paycheck run reads the whole "
     "leave ledger once per row"},
    // The next "BILL-n" number is one more than the highest in use; on the number's value, so the
    // highest is one step down the index instead of a parse of every bill's number.
    {"perf_bills_number_sequence",
     "CREATE INDEX IF NOT EXISTS perf_bills_number_sequence "
     "ON bills(CAST(SUBSTR(bill_number, 6) AS INTEGER)) WHERE bill_number LIKE 'BILL-%'",
     "the next bill number (SELECT COALESCE(MAX(CAST(SUBSTR(bill_number, 6) AS INTEGER)), 0) + 1 "
     "FROM bills WHERE bill_number LIKE 'BILL-%'), read for every bill written without a number"},
    // Receive Payment: a payment's shares are read by the payment, and whether a share was
    // returned by the rows that return it, each time a payment is recorded, shown or listed.
    // Only the rows that have one are indexed: a query for the rows without (direct payments,
    // rows that return nothing, most of the table) cannot take such an index, so the planner,
    // which has no statistics, never walks them all through it.
    {"perf_payments_received_payment",
     "CREATE INDEX IF NOT EXISTS perf_payments_received_payment ON payments(received_payment_id) "
     "WHERE received_payment_id IS NOT NULL",
     "the shares of the received payments being read (... FROM payments p WHERE "
     "p.received_payment_id IN (...)), each waiting payment's invoices in the undeposited list "
     "and the statement, the deposit and removal of a payment, and the foreign-key check when "
     "a received payment is deleted"},
    {"perf_payments_returns",
     "CREATE INDEX IF NOT EXISTS perf_payments_returns ON payments(returns_payment_id) "
     "WHERE returns_payment_id IS NOT NULL",
     "whether a payment was returned (EXISTS (SELECT 1 FROM payments r WHERE "
     "r.returns_payment_id = p.id)), read for every payment of an invoice each time its balance "
     "is refreshed, and the foreign-key check when any payment is deleted"},
    // The next "PMT-n" number, as for bills: the highest of each table one step down its index.
    {"perf_received_payments_number_sequence",
     "CREATE INDEX IF NOT EXISTS perf_received_payments_number_sequence "
     "ON received_payments(CAST(SUBSTR(receipt_number, 5) AS INTEGER)) "
     "WHERE receipt_number LIKE 'PMT-%'",
     "the next payment number (SELECT MAX(CAST(SUBSTR(receipt_number, 5) AS INTEGER)) FROM "
     "received_payments WHERE receipt_number LIKE 'PMT-%'), read for every payment received"},
    {"perf_customer_credits_number_sequence",
     "CREATE INDEX IF NOT EXISTS perf_customer_credits_number_sequence "
     "ON customer_credits(CAST(SUBSTR(credit_number, 5) AS INTEGER)) "
     "WHERE credit_number LIKE 'PMT-%'",
     "the credits a payment left on account, which share its number (SELECT "
     "MAX(CAST(SUBSTR(credit_number, 5) AS INTEGER)) FROM customer_credits WHERE credit_number "
     "LIKE 'PMT-%'), read with the next payment number"},
    {"perf_bill_payments_vendor_payment",
     "CREATE INDEX IF NOT EXISTS perf_bill_payments_vendor_payment ON bill_payments(vendor_payment_id)",
     "the bills a Pay Bills payment paid (... FROM bill_payments p WHERE p.vendor_payment_id IN "
     "(...)), read for each check printed and each payment shown or removed"},
    // List pages: the expiry and overdue marking that runs before each, and the orders the
    // lists are read in, so that a page is a walk along an index rather than a sort of its table.
    {"perf_invoices_status_due",
     "CREATE INDEX IF NOT EXISTS perf_invoices_status_due ON invoices(status, due_date)",
     "the overdue marking before every invoice list page (UPDATE invoices SET status = 'overdue' "
     "... WHERE status IN ('sent', 'viewed', 'partial') AND due_date < ?), which reads only "
     "the invoices it marks"},
    // The home screen: what is open both ways is a small part of a long history, so the open
    // documents have an index of their own holding what the balances, the overdue part and the
    // projection windows read; a query names the same condition to use it. The newest entered
    // documents are the last steps of an index on when they were entered.
    // Each open document counts at its own exchange rate, so the rate is held beside the balance:
    // without it every figure fetched each open document's row from the table.
    {"perf_invoices_open_due_rate",
     "CREATE INDEX IF NOT EXISTS perf_invoices_open_due_rate "
     "ON invoices(due_date, status, balance_due, exchange_rate) "
     "WHERE status NOT IN ('paid', 'void', 'draft')",
     "the dashboard's receivables, overdue part and open count (SUM(balance_due) ... FROM invoices "
     "WHERE status NOT IN ('paid', 'void', 'draft')), its inflow windows (... AND due_date BETWEEN "
     "? AND ?) and the dashboard chart's receivable aging, each in the home currency at the "
     "invoice's rate, read from the open invoices' index alone"},
    {"perf_bills_open_due_rate",
     "CREATE INDEX IF NOT EXISTS perf_bills_open_due_rate "
     "ON bills(due_date, status, balance_due, exchange_rate) WHERE status NOT IN ('paid', 'void')",
     "the dashboard's payables, overdue part and unpaid count (... FROM bills WHERE status NOT IN "
     "('paid', 'void')), its outflow windows and the dashboard chart's payable aging, each at the "
     "bill's rate, read from the open bills' index alone"},
    {"perf_invoices_created",
     "CREATE INDEX IF NOT EXISTS perf_invoices_created ON invoices(created_at)",
     "the dashboard's newest invoices (... ORDER BY i.created_at DESC, i.id DESC LIMIT ?), read "
     "from the end of the index instead of sorting every invoice"},
    {"perf_bills_created", "CREATE INDEX IF NOT EXISTS perf_bills_created ON bills(created_at)",
     "the dashboard's newest bills (... ORDER BY b.created_at DESC, b.id DESC LIMIT ?)"},
    {"perf_invoices_customer_date",
     "CREATE INDEX IF NOT EXISTS perf_invoices_customer_date ON invoices(customer_id, invoice_date)",
     "one customer's invoices, newest first (... WHERE i.customer_id = ? ORDER BY i.invoice_date "
     "DESC, i.id DESC LIMIT ? OFFSET ?), read in order instead of sorted"},
    {"perf_invoices_sales_order",
     "CREATE INDEX IF NOT EXISTS perf_invoices_sales_order ON invoices(sales_order_id)",
     "the invoices made from a sales order (SELECT id, invoice_number FROM invoices WHERE "
     "sales_order_id = ? ORDER BY invoice_date, id), read by the order's screen, its deletion "
     "and its status, and the foreign-key check when an order is deleted"},
    {"perf_estimates_status_expiry",
     "CREATE INDEX IF NOT EXISTS perf_estimates_status_expiry ON estimates(status, expiry_date)",
     "the expiry marking before every estimate list page (UPDATE estimates SET status = "
     "'expired' ... WHERE status IN ('draft', 'sent') AND ... expiry_date < ?), which reads "
     "only the estimates it marks"},
    {"perf_estimates_date",
     "CREATE INDEX IF NOT EXISTS perf_estimates_date ON estimates(estimate_date)",
     "the estimate list, newest first (... ORDER BY e.estimate_date DESC, e.id DESC LIMIT ? "
     "OFFSET ?), read in order instead of sorted"},
    {"perf_estimates_status_date",
     "CREATE INDEX IF NOT EXISTS perf_estimates_status_date ON estimates(status, estimate_date)",
     "the estimate list by status, newest first (... WHERE e.status = ? ORDER BY "
     "e.estimate_date DESC, e.id DESC LIMIT ? OFFSET ?)"},
    {"perf_journal_lines_account_entry",
     "CREATE INDEX IF NOT EXISTS perf_journal_lines_account_entry "
     "ON journal_entry_lines(account_id, journal_entry_id)",
     "one account's general ledger for a period (... WHERE jel.account_id = ? AND "
     "jel.journal_entry_id BETWEEN ? AND ?, the ids of the period's first and last entries), "
     "which reads that account's lines of the period instead of every line of the period; and "
     "each account's number of lines between those ids, counted in the index alone"},
    // The trip log: a page by vehicle, customer, project or status read in order from the index,
    // and the totals of a period summed from one index without reading a trip.
    {"perf_mileage_entries_vehicle_date",
     "CREATE INDEX IF NOT EXISTS perf_mileage_entries_vehicle_date "
     "ON mileage_entries(vehicle_id, entry_date)",
     "one vehicle's trips newest first (... WHERE m.vehicle_id = ? ORDER BY m.entry_date DESC, "
     "m.id DESC LIMIT ? OFFSET ?), read in order instead of sorted"},
    {"perf_mileage_entries_customer_date",
     "CREATE INDEX IF NOT EXISTS perf_mileage_entries_customer_date "
     "ON mileage_entries(customer_id, entry_date)",
     "one customer's trips newest first (... WHERE m.customer_id = ? ORDER BY m.entry_date DESC, "
     "m.id DESC LIMIT ? OFFSET ?)"},
    {"perf_mileage_entries_project_date",
     "CREATE INDEX IF NOT EXISTS perf_mileage_entries_project_date "
     "ON mileage_entries(project_id, entry_date)",
     "one project's trips newest first (... WHERE m.project_id = ? ORDER BY m.entry_date DESC, "
     "m.id DESC LIMIT ? OFFSET ?)"},
    {"perf_mileage_entries_status_date",
     "CREATE INDEX IF NOT EXISTS perf_mileage_entries_status_date "
     "ON mileage_entries(status, entry_date)",
     "the trips of one status newest first (... WHERE m.status = ? ORDER BY m.entry_date DESC, "
     "m.id DESC LIMIT ? OFFSET ?)"},
    {"perf_mileage_entries_date_figures",
     "CREATE INDEX IF NOT EXISTS perf_mileage_entries_date_figures ON mileage_entries(entry_date, "
     "vehicle_id, customer_id, project_id, status, distance, total_amount)",
     "the trip totals over a period, overall and by vehicle, customer or project (... WHERE "
     "entry_date >= ? AND entry_date <= ? GROUP BY ...), summed from the index alone"},
    {"perf_mileage_entries_reimbursement",
     "CREATE INDEX IF NOT EXISTS perf_mileage_entries_reimbursement "
     "ON mileage_entries(reimbursement_entry_id)",
     "the trips a payment paid, set back when it is undone (... WHERE reimbursement_entry_id = ?), "
     "and the foreign-key check when any journal entry is deleted"},
    {"perf_time_entries_project_figures",
     "CREATE INDEX IF NOT EXISTS perf_time_entries_project_figures "
     "ON time_entries(project_id, duration_minutes, hourly_rate)",
     "each project's hours and amounts (... FROM time_entries t WHERE t.project_id IN (...) GROUP BY "
     "t.project_id), summed from the index without reading an entry"},
    // The spreadsheet import's duplicate tests compare names and e-mail addresses without regard
    // to case, once per imported row: served from expression indexes instead of a scan each.
    {"perf_customers_lower_company",
     "CREATE INDEX IF NOT EXISTS perf_customers_lower_company ON customers(LOWER(company_name))",
     "the customer import's duplicate name test (SELECT COUNT(*) FROM customers WHERE "
     "LOWER(company_name) = LOWER(?))"},
    {"perf_customers_lower_email",
     "CREATE INDEX IF NOT EXISTS perf_customers_lower_email ON customers(LOWER(email))",
     "the customer import's duplicate e-mail test (... WHERE LOWER(email) = LOWER(?))"},
    {"perf_vendors_lower_company",
     "CREATE INDEX IF NOT EXISTS perf_vendors_lower_company ON vendors(LOWER(company_name))",
     "the vendor import's duplicate name test (SELECT COUNT(*) FROM vendors WHERE "
     "LOWER(company_name) = LOWER(?))"},
    {"perf_vendors_lower_email",
     "CREATE INDEX IF NOT EXISTS perf_vendors_lower_email ON vendors(LOWER(email))",
     "the vendor import's duplicate e-mail test (... WHERE LOWER(email) = LOWER(?))"},
    {"perf_products_lower_name",
     "CREATE INDEX IF NOT EXISTS perf_products_lower_name ON products(LOWER(name))",
     "the product import's duplicate test by name (SELECT COUNT(*) FROM products WHERE "
     "LOWER(name) = LOWER(?) OR ...)"},
    {"perf_products_lower_sku",
     "CREATE INDEX IF NOT EXISTS perf_products_lower_sku ON products(LOWER(sku))",
     "the product import's duplicate test by sku (... OR (sku IS NOT NULL AND LOWER(sku) = "
     "LOWER(?)))"},
    {"perf_services_lower_name",
     "CREATE INDEX IF NOT EXISTS perf_services_lower_name ON services(LOWER(name))",
     "the service import's duplicate test (SELECT COUNT(*) FROM services WHERE LOWER(name) = "
     "LOWER(?))"},
};

// Indexes an earlier version made that a wider one above now serves: each would only slow the
// writes to its table.
constexpr std::string_view kRetired[] = {
    "perf_invoices_date",
    "perf_payments_date",
    "perf_invoices_date_open",
    "perf_customer_credit_applications_invoice",
    "perf_vendor_credit_applications_bill",
    "perf_invoices_open_due",
    "perf_bills_open_due",
};

}  // namespace

std::span<const PerfIndex> perf_indexes() { return kIndexes; }

Status ensure_perf_indexes(Connection& conn) {
  // The file's indexes read once: a statement for each index, run on every opening, cost more
  // than the read, and only those missing (or retired and there) need one.
  std::unordered_set<std::string> there;
  if (auto r = query_each(conn, "SELECT name FROM main.sqlite_master WHERE type = 'index'",
                          [&](const Statement& st) -> Status {
                            there.insert(ascii::to_lower(st.text_view(0)));
                            return {};
                          });
      !r)
    return r;
  for (const auto& index : kIndexes)
    if (!there.contains(ascii::to_lower(index.name)))
      if (auto r = conn.exec(index.sql); !r) return r;
  for (std::string_view name : kRetired)
    if (there.contains(ascii::to_lower(name)))
      if (auto r = conn.exec(fmt::format("DROP INDEX IF EXISTS {}", name)); !r) return r;
  return {};
}

}  // namespace velquorn::db
