// The indexes made on opening for speed: present on every opened company, absent from the
// schema version, added to a file that lacks them, and used by the queries they are for.
#include <gtest/gtest.h>

#include <string>

#include "db/database.h"
#include "db/home_amounts.h"
#include "db/migrator.h"
#include "db/perf_indexes.h"
#include "models/sales/invoice_payment.h"
#include "services/reports/report_service.h"
#include "services/sales/received_payment_service.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"
#include "support/sql_query.h"

namespace velquorn::db {
namespace {

using test::query_int;
using test::query_rows;

// The schema holds an index name at most once, so the result is 0 or 1, and the match is on the
// whole name: perf_invoices_date is not counted for perf_invoices_date_aging. The name is pasted
// between quotes, so it must not hold a quote itself.
std::int64_t index_count(Database& db, const std::string& name) {
  return query_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '" +
                           name + "'");
}

// SQLite's plan for a query, one detail per line.
std::string plan(Database& db, const std::string& sql) {
  // EXPLAIN QUERY PLAN prepares the statement and describes it without running it, so the UPDATE
  // statements among the cases change no row.
  std::string out;
  // SQLite's plan rows end with the readable detail, such as "SEARCH t USING INDEX i (a=?)", and
  // the columns before it are node numbers, so the last column is the one kept.
  for (const auto& row : query_rows(db, "EXPLAIN QUERY PLAN " + sql)) out += row.back() + "\n";
  return out;
}

// A query and the index its plan is to name.
struct PlanCase {
  const char* index;
  // An owned string rather than a pointer, because some cases are put together at run time from
  // the services' own SQL constants.
  std::string query;
};

// Follows one file through three openings. The first must have made the indexes; then they are
// dropped and outdated ones are put in their place; the second opening must repair both; the third
// must still succeed on the repaired file.
TEST(PerfIndexes, AreMadeOnOpeningWithoutChangingTheVersion) {
  // Declared before the databases, so it is destroyed after them and the directory outlives the
  // open file.
  test::TempDir dir;
  // This has to be the file that fresh_company makes in the directory, or the reopening below
  // would look at a different database from the one changed here.
  const auto file = dir / "accounting.db";
  {
    // The inner block closes this database at its end, so the opening after it starts from what is
    // stored in the file and not from a connection still in use.
    auto db = test::fresh_company(dir.path());
    ASSERT_TRUE(db);
    // Checks and drops in one pass: the count is taken before the DROP, and after the loop the
    // file holds none of the listed indexes.
    for (const auto& index : perf_indexes()) {
      // The prefix is a rule other tests lean on: the schema manifest test leaves out indexes
      // whose names begin with perf_, so one named otherwise would be reported there as not
      // expected.
      EXPECT_TRUE(std::string(index.name).starts_with("perf_"));
      EXPECT_EQ(index_count(*db, std::string(index.name)), 1) << index.name;
      // A file from before them: the same schema version, without the indexes.
      test::exec_sql(*db, "DROP INDEX " + std::string(index.name));
    }
    // The version is still the current one although the indexes are gone. No schema step is due on
    // the next opening, so what brings the indexes back below cannot be a step.
    EXPECT_EQ(query_int(*db, "PRAGMA user_version"), schema_version());
    // Those that a wider index has replaced, as earlier versions left them.
    test::exec_sql(*db, "CREATE INDEX perf_invoices_date ON invoices(invoice_date)");
    // A wider leftover over the same leading column. Its name differs from the current
    // perf_invoices_date_aging, so making the current index does not replace it: it has to be
    // dropped by name.
    test::exec_sql(*db, "CREATE INDEX perf_invoices_date_open ON invoices(invoice_date, status, customer_id, "
                        "due_date, total, late_fee_amount)");
    // The open documents' indexes as they were before they held the exchange rate.
    test::exec_sql(*db, "CREATE INDEX perf_invoices_open_due ON invoices(due_date, status, balance_due) "
                        "WHERE status NOT IN ('paid', 'void', 'draft')");
    // The condition differs from the one for invoices: a bill is left out when paid or void, while
    // an invoice is left out when it is a draft too.
    test::exec_sql(*db, "CREATE INDEX perf_bills_open_due ON bills(due_date, status, balance_due) "
                        "WHERE status NOT IN ('paid', 'void')");
  }
  // The opening under test. It meets a file at the current version with the listed indexes missing
  // and four outdated ones present.
  auto reopened = Database::open(file);
  ASSERT_TRUE(reopened) << reopened.error().message;
  // The first star unwraps the result and the second the pointer it holds. The reference is good
  // only until that pointer is reset further down.
  Database& db = **reopened;
  // Outdated indexes have to go and not merely be joined by the new ones, since SQLite would go on
  // updating them at each write to their tables.
  EXPECT_EQ(index_count(db, "perf_invoices_date"), 0);
  EXPECT_EQ(index_count(db, "perf_invoices_date_open"), 0);
  EXPECT_EQ(index_count(db, "perf_invoices_open_due"), 0);
  EXPECT_EQ(index_count(db, "perf_bills_open_due"), 0);
  // Dropping and making indexes on opening must leave the number as it was, or the file would
  // claim a schema step that does not exist.
  EXPECT_EQ(query_int(db, "PRAGMA user_version"), schema_version());
  for (const auto& index : perf_indexes())
    EXPECT_EQ(index_count(db, std::string(index.name)), 1) << index.name;
  // Opening again finds them there and changes nothing.
  reopened->reset();
  // The database opened before has been released by now, so the reference to it must not be used
  // from here on.
  auto again = Database::open(file);
  ASSERT_TRUE(again) << again.error().message;
}

// Pins the planner's choice for queries in the form the program sends them. Small things in the
// text matter: a unary plus, as in +jel.account_id, keeps SQLite from using that term for an
// index, and CROSS JOIN keeps the tables in the written order. Where an index is partial, the
// query's own conditions must imply the index's condition, or SQLite cannot use it.
TEST(PerfIndexes, TheQueriesTheyServeUseThem) {
  test::TempDir dir;
  auto db = test::fresh_company(dir.path());
  ASSERT_TRUE(db);
  // The bound applied_date < x'' leaves the range open at the top, since SQLite sorts any blob
  // after any text. The bill number query takes the digits from position 6, just past the five
  // characters of 'BILL-': 'BILL-0042' gives 42 and so 43 as the next number, and a table without
  // such bills gives 0 + 1 = 1. The query on products stands twice because its OR needs both
  // indexes, one for each side, and a case can name just one.
  const PlanCase cases[] = {
      {"perf_journal_entries_reverses",
       "SELECT COUNT(*) FROM journal_entries WHERE reverses_entry_id = 7"},
      {"perf_invoices_customer_status_balance",
       "SELECT COALESCE(SUM(i.balance_due), 0) FROM invoices i WHERE i.customer_id = 3 AND "
       "i.status NOT IN ('paid', 'void')"},
      {"perf_invoices_status_date",
       "SELECT i.id FROM invoices i WHERE i.status = 'overdue' ORDER BY i.invoice_date DESC, "
       "i.id DESC LIMIT 50"},
      {"perf_bank_transactions_matched_entry",
       "SELECT id FROM bank_transactions WHERE matched_journal_entry_id = 7"},
      {"perf_bank_register_details_to_print",
       "SELECT jel.id FROM bank_register_details d "
       "CROSS JOIN journal_entries je ON je.id = d.journal_entry_id AND je.source_type = 'bank_register' "
       "CROSS JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id "
       "WHERE d.to_print = 1 AND +jel.account_id = 7"},
      {"perf_bank_transactions_account_txnid",
       "SELECT 1 FROM bank_transactions WHERE bank_account_id = 2 AND transaction_id = 'F1'"},
      {"perf_bank_transactions_account_date_amount",
       "SELECT 1 FROM bank_transactions WHERE bank_account_id = 2 AND transaction_date = "
       "'2024-01-05' AND amount = -4.5 AND description = 'Coffee'"},
      {"perf_invoices_date_aging",
       "SELECT COUNT(*) FROM invoices WHERE invoice_date >= '2024-03-01' AND invoice_date <= "
       "'2024-03-31' AND status NOT IN ('void', 'draft')"},
      {"perf_payments_date_invoice",
       "SELECT SUM(amount) FROM payments WHERE payment_date >= '2024-03-01' AND payment_date <= "
       "'2024-03-31'"},
      {"perf_bills_date",
       "SELECT SUM(total) FROM bills WHERE bill_date >= '2024-03-01' AND bill_date <= "
       "'2024-03-31' AND COALESCE(status, '') <> 'void'"},
      {"perf_bill_payments_date",
       "SELECT SUM(amount) FROM bill_payments WHERE payment_date >= '2024-03-01' AND "
       "payment_date <= '2024-03-31'"},
      {"perf_bills_entry", "SELECT id FROM bills WHERE journal_entry_id IN (7, 9)"},
      {"perf_customer_credits_entry", "SELECT id FROM customer_credits WHERE journal_entry_id IN (7, 9)"},
      {"perf_vendor_credits_entry", "SELECT id FROM vendor_credits WHERE journal_entry_id IN (7, 9)"},
      {"perf_stock_adjustments_reference",
       "SELECT product_id, SUM(quantity_change) FROM stock_adjustments WHERE reference_type = 'bill' "
       "AND reference_id = 7 GROUP BY product_id"},
      {"perf_bill_payments_voids", "SELECT 1 FROM bill_payments v WHERE v.voids_payment_id = 7"},
      {"perf_bill_payments_vendor_payment", "SELECT id FROM bill_payments p WHERE p.vendor_payment_id = 7"},
      {"perf_bills_vendor_status_balance",
       "SELECT COALESCE(SUM(b.balance_due), 0) FROM bills b WHERE b.vendor_id = 3 AND "
       "b.status NOT IN ('paid', 'void')"},
      {"perf_customer_credits_customer_date",
       "SELECT cc.id FROM customer_credits cc WHERE cc.customer_id = 3 ORDER BY cc.credit_date DESC, "
       "cc.id DESC"},
      {"perf_customer_credit_applications_invoice_date",
       "SELECT COALESCE(SUM(amount), 0) FROM customer_credit_applications WHERE invoice_id = 7"},
      {"perf_customer_credit_applications_invoice_date",
       "SELECT applied_date FROM customer_credit_applications WHERE invoice_id = 7 AND applied_date >= '' AND "
       "applied_date < '2024-03-05' ORDER BY applied_date DESC LIMIT 1"},
      {"perf_vendor_credit_applications_bill_date",
       "SELECT applied_date FROM vendor_credit_applications WHERE bill_id = 7 AND applied_date >= '' AND "
       "applied_date < x'' ORDER BY applied_date DESC LIMIT 1"},
      {"perf_payments_invoice_date",
       "SELECT payment_date FROM payments WHERE invoice_id = 7 AND payment_date >= '' AND payment_date < "
       "'2024-03-05' ORDER BY payment_date DESC LIMIT 1"},
      {"perf_bill_payments_bill_date",
       "SELECT TOTAL(amount + COALESCE(discount_amount, 0)) FROM bill_payments WHERE bill_id = 7 AND "
       "payment_date = '2024-03-05'"},
      {"perf_invoices_status_due",
       "UPDATE invoices SET status = 'overdue' WHERE status IN ('sent', 'viewed', 'partial') AND "
       "due_date < '2024-06-15'"},
      {"perf_invoices_open_due_rate",
       "SELECT COALESCE(SUM(balance_due), 0), COALESCE(SUM(CASE WHEN status = 'overdue' OR "
       "due_date < '2024-06-15' THEN balance_due END), 0), COUNT(*) FROM invoices WHERE status "
       "NOT IN ('paid', 'void', 'draft')"},
      {"perf_invoices_open_due_rate",
       "SELECT COALESCE(SUM(balance_due), 0) FROM invoices WHERE status NOT IN ('paid', 'void', "
       "'draft') AND due_date BETWEEN '2024-06-15' AND '2024-07-15'"},
      {"perf_bills_open_due_rate",
       "SELECT COALESCE(SUM(balance_due), 0), COALESCE(SUM(CASE WHEN due_date < '2024-06-15' THEN "
       "balance_due END), 0), COUNT(*) FROM bills WHERE status NOT IN ('paid', 'void')"},
      {"perf_bills_open_due_rate",
       "SELECT COALESCE(SUM(balance_due), 0) FROM bills WHERE status NOT IN ('paid', 'void') AND "
       "due_date BETWEEN '2024-06-15' AND '2024-07-15'"},
      {"perf_invoices_created",
       "SELECT i.id FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id ORDER BY "
       "i.created_at DESC, i.id DESC LIMIT 10"},
      {"perf_bills_created",
       "SELECT b.id FROM bills b LEFT JOIN vendors v ON v.id = b.vendor_id ORDER BY b.created_at "
       "DESC, b.id DESC LIMIT 10"},
      {"perf_invoices_customer_date",
       "SELECT i.id FROM invoices i WHERE i.customer_id = 3 ORDER BY i.invoice_date DESC, i.id DESC "
       "LIMIT 50 OFFSET 50"},
      {"perf_invoices_sales_order",
       "SELECT id, invoice_number FROM invoices WHERE sales_order_id = 7 ORDER BY invoice_date, id"},
      {"perf_estimates_status_expiry",
       "UPDATE estimates SET status = 'expired' WHERE status IN ('draft', 'sent') AND expiry_date IS "
       "NOT NULL AND expiry_date != '' AND expiry_date < '2024-06-15'"},
      {"perf_estimates_date",
       "SELECT e.id FROM estimates e ORDER BY e.estimate_date DESC, e.id DESC LIMIT 50 OFFSET 50"},
      {"perf_estimates_status_date",
       "SELECT e.id FROM estimates e WHERE e.status = 'sent' ORDER BY e.estimate_date DESC, e.id DESC "
       "LIMIT 50 OFFSET 50"},
      {"perf_bills_number_sequence",
       "SELECT COALESCE(MAX(CAST(SUBSTR(bill_number, 6) AS INTEGER)), 0) + 1 FROM bills "
       "WHERE bill_number LIKE 'BILL-%'"},
      {"perf_payments_received_payment", std::string(received_payment_service::kReceivedPaymentLinesSql)},
      {"perf_payments_returns", std::string(models::kPaymentSelect) + " WHERE p.invoice_id = 7"},
      {"perf_received_payments_number_sequence",
       std::string(received_payment_service::kHighestPaymentNumberSql)},
      {"perf_customer_credits_number_sequence",
       std::string(received_payment_service::kHighestPaymentNumberSql)},
      {"perf_mileage_entries_vehicle_date",
       "SELECT m.id FROM mileage_entries m WHERE 1=1 AND m.vehicle_id = 7 ORDER BY m.entry_date "
       "DESC, m.id DESC LIMIT 100 OFFSET 100"},
      {"perf_mileage_entries_customer_date",
       "SELECT m.id FROM mileage_entries m WHERE 1=1 AND m.customer_id = 7 ORDER BY m.entry_date "
       "DESC, m.id DESC LIMIT 100"},
      {"perf_mileage_entries_project_date",
       "SELECT m.id FROM mileage_entries m WHERE 1=1 AND m.project_id = 7 ORDER BY m.entry_date "
       "DESC, m.id DESC LIMIT 100"},
      {"perf_mileage_entries_status_date",
       "SELECT m.id FROM mileage_entries m WHERE 1=1 AND m.status = 'pending' ORDER BY "
       "m.entry_date DESC, m.id DESC LIMIT 100"},
      {"perf_mileage_entries_date_figures",
       "SELECT COALESCE(me.vehicle_id, 0), COUNT(*), COALESCE(SUM(me.distance), 0), "
       "COALESCE(SUM(me.total_amount), 0) FROM mileage_entries me WHERE 1=1 AND me.entry_date >= "
       "'2025-04-01' AND me.entry_date <= '2025-06-30' GROUP BY COALESCE(me.vehicle_id, 0)"},
      {"perf_mileage_entries_reimbursement",
       "UPDATE mileage_entries SET status = 'approved', reimbursement_entry_id = NULL WHERE "
       "reimbursement_entry_id = 7"},
      {"perf_customers_lower_company",
       "SELECT COUNT(*) FROM customers WHERE LOWER(company_name) = LOWER('Acme')"},
      {"perf_customers_lower_email", "SELECT COUNT(*) FROM customers WHERE LOWER(email) = LOWER('a@b.c')"},
      {"perf_vendors_lower_company", "SELECT COUNT(*) FROM vendors WHERE LOWER(company_name) = LOWER('Acme')"},
      {"perf_vendors_lower_email", "SELECT COUNT(*) FROM vendors WHERE LOWER(email) = LOWER('a@b.c')"},
      {"perf_products_lower_name",
       "SELECT COUNT(*) FROM products WHERE LOWER(name) = LOWER('W') OR (sku IS NOT NULL AND "
       "LOWER(sku) = LOWER('W-1'))"},
      {"perf_products_lower_sku",
       "SELECT COUNT(*) FROM products WHERE LOWER(name) = LOWER('W') OR (sku IS NOT NULL AND "
       "LOWER(sku) = LOWER('W-1'))"},
      {"perf_services_lower_name", "SELECT COUNT(*) FROM services WHERE LOWER(name) = LOWER('Design')"},
      {"perf_time_entries_project_figures",
       "SELECT t.project_id, SUM(t.duration_minutes), SUM(t.duration_minutes / 60.0 * t.hourly_rate) "
       "FROM time_entries t WHERE t.project_id IN (1, 2, 3) GROUP BY t.project_id"},
      {"perf_pto_ledger_run",
       "SELECT 1 FROM pto_ledger r WHERE r.pay_run_id = 7 AND r.employee_id = 3 AND r.leave_type = "
       "'sick' AND r.kind = 'reversal'"},
      {"perf_journal_entries_date_vendor",
       "SELECT v.id FROM journal_entries je LEFT JOIN journal_entries r ON r.id = "
       "je.reverses_entry_id JOIN vendors v ON v.id = COALESCE(je.vendor_id, CASE WHEN "
       "je.source_type = 'reversal' THEN r.vendor_id END) WHERE je.is_posted = 1 AND "
       "je.entry_date >= '2024-03-01' AND je.entry_date <= '2024-03-31' AND (+je.source_type IS "
       "NULL OR +je.source_type IN ('', 'manual'))"},
      {"perf_journal_entries_unposted", "SELECT EXISTS (SELECT 1 FROM journal_entries WHERE is_posted IS NOT 1)"},
      {"perf_journal_lines_entry_amounts",
       "SELECT SUM(l.debit_amount - l.credit_amount) FROM journal_entry_lines l WHERE "
       "l.journal_entry_id = 7 AND l.account_id > 0 AND +l.account_id IN (SELECT id FROM accounts "
       "WHERE "
       "account_type_id = 15)"},
  };
  // EXPECT and not ASSERT inside, so one run lists all the queries whose plan has changed, and not
  // just the first.
  for (const auto& c : cases) {
    const std::string p = plan(*db, c.query);
    // Finds the name anywhere in the plan, so for a join it is enough that one of the steps uses
    // the index. A search and a walk of the whole index both pass; the tests below ask for more
    // where that difference counts.
    EXPECT_NE(p.find(c.index), std::string::npos) << c.query << "\n" << p;
  }
}

// The adjusted trial balance reads the year's adjusting entries, lines and number, through the
// index that holds only them.
TEST(PerfIndexes, TheAdjustedTrialBalanceReadsOnlyAdjustingEntries) {
  test::TempDir dir;
  auto db = test::fresh_company(dir.path());
  ASSERT_TRUE(db);
  // The lines and the count are separate statements, each with a plan of its own, so one could
  // lose the index while the other keeps it.
  for (const auto sql : {report_service::kAdjustingLinesSql, report_service::kAdjustingCountSql}) {
    const std::string p = plan(*db, std::string(sql));
    // Both queries must keep a condition that implies the index's own. If one is reworded so that
    // SQLite no longer sees this, the name drops out of the plan and this fails.
    EXPECT_NE(p.find("perf_journal_entries_adjusting"), std::string::npos) << sql << "\n" << p;
  }
}

// The receivable aging's invoices, up to any date, are read from the index alone: not a row of
// the table for each of them.
TEST(PerfIndexes, TheReceivableAgingReadsNoInvoiceRow) {
  test::TempDir dir;
  auto db = test::fresh_company(dir.path());
  ASSERT_TRUE(db);
  const std::string p = plan(*db, std::string(report_service::kReceivableAgingInvoicesSql));
  // SQLite writes COVERING only when the index holds all the columns the query needs from the
  // table. If the query starts to read one more column, the plan says plain "USING INDEX" and this
  // fails until the index holds that column too.
  EXPECT_NE(p.find("COVERING INDEX perf_invoices_date_aging"), std::string::npos) << p;
}

// What the home screen reads of the open documents, each counted at its own exchange rate, comes
// from the open documents' indexes alone: not a row of the table for each open invoice or bill.
TEST(PerfIndexes, TheOpenDocumentsFiguresReadNoDocumentRow) {
  test::TempDir dir;
  auto db = test::fresh_company(dir.path());
  ASSERT_TRUE(db);
  // The first two are the report service's own statements. The other two are joined by the
  // compiler from neighbouring string literals, so VQ_HOME_AMOUNT has to expand to a literal and
  // its arguments have to be literals as well.
  const PlanCase cases[] = {
      {"perf_invoices_open_due_rate", std::string(report_service::kOpenReceivablesByAgeSql)},
      {"perf_bills_open_due_rate", std::string(report_service::kOpenPayablesByAgeSql)},
      {"perf_invoices_open_due_rate",
       "SELECT COALESCE(SUM(" VQ_HOME_AMOUNT("invoices", "balance_due") "), 0), COUNT(*) FROM invoices "
       "WHERE status NOT IN ('paid', 'void', 'draft') AND due_date BETWEEN '2024-06-15' AND '2024-07-15'"},
      {"perf_bills_open_due_rate",
       "SELECT COALESCE(SUM(" VQ_HOME_AMOUNT("bills", "balance_due") "), 0), COUNT(*) FROM bills "
       "WHERE status NOT IN ('paid', 'void') AND due_date BETWEEN '2024-06-15' AND '2024-07-15'"},
  };
  for (const auto& c : cases) {
    const std::string p = plan(*db, c.query);
    // The word and the name are looked for as one piece, so a covering use of some other index in
    // the same plan does not satisfy the check.
    EXPECT_NE(p.find(std::string("COVERING INDEX ") + c.index), std::string::npos) << c.query << "\n" << p;
  }
  // The agings work out each document's age and amount once, in their inner select, not again
  // in each bucket as a flattened query would.
  for (const auto sql : {report_service::kOpenReceivablesByAgeSql, report_service::kOpenPayablesByAgeSql}) {
    // The same two statements as in the cases above, now looked at for the shape of the plan and
    // not for the index.
    const std::string p = plan(*db, std::string(sql));
    // SQLite names a co-routine when it runs a subquery in FROM on its own and hands its rows to
    // the outer query. Had it merged the two, this word would be missing and the inner expressions
    // would be worked out again wherever the outer query names them.
    EXPECT_NE(p.find("CO-ROUTINE"), std::string::npos) << sql << "\n" << p;
  }
}

// The payments' indexes hold only the rows that name a received payment or a returned one: the
// rows without, most of the table, are never walked through them.
TEST(PerfIndexes, PaymentsWithoutALinkAreNotReadThroughTheLinkIndexes) {
  test::TempDir dir;
  auto db = test::fresh_company(dir.path());
  ASSERT_TRUE(db);
  // This query should come in through the received payment's index, which the cases above require,
  // so a mention of the other link index would mean rows are reached by the wrong link.
  const std::string lines = plan(*db, std::string(received_payment_service::kReceivedPaymentLinesSql));
  EXPECT_EQ(lines.find("perf_payments_returns"), std::string::npos) << lines;
  // The payments asked for here are those without a received payment. SQLite can search a full
  // index for NULL as for a value, so an index that held these rows could tempt the planner into
  // walking most of the table.
  const std::string direct = plan(*db,
                                  "SELECT p.id FROM payments p JOIN invoices i ON i.id = p.invoice_id "
                                  "WHERE i.customer_id = 3 AND p.received_payment_id IS NULL");
  // The customer's invoices have to come first, with the payments found from them, so the work
  // grows with one customer's documents and not with the whole table.
  EXPECT_NE(direct.find("idx_invoices_customer"), std::string::npos) << direct;
  EXPECT_EQ(direct.find("perf_payments_received_payment"), std::string::npos) << direct;
}

// One account's general ledger reads its own lines of the period: the period's entry ids from
// the date index alone, in its order, then the account's lines within their runs through its (account, entry)
// index, never the lines of every entry of the period.
TEST(PerfIndexes, OneAccountsLedgerReadsOnlyItsOwnLinesOfThePeriod) {
  test::TempDir dir;
  auto db = test::fresh_company(dir.path());
  ASSERT_TRUE(db);
  const std::string ids = plan(*db, std::string(report_service::kGeneralLedgerEntryIdsSql));
  // An SQLite index carries the row's id at the end of each key, so an index on the date can give
  // the entry ids without opening the entries.
  EXPECT_NE(ids.find("USING COVERING INDEX idx_journal_entries_date"), std::string::npos) << ids;
  // "TEMP B-TREE" is how a plan shows that rows are sorted apart. Its absence means that the order
  // of the index is already the order the query asks for.
  EXPECT_EQ(ids.find("TEMP B-TREE"), std::string::npos) << ids;  // a year's ids are not sorted again

  // True asks for the statement limited to one account, false for the one that covers all
  // accounts. They are different SQL texts with different plans, so both are checked.
  const std::string lines = plan(*db, report_service::general_ledger_lines_sql(true));
  // The whole bracket is compared because it shows how far the index narrows the search: equality
  // on the account, then a range on the entry id. With "(account_id=?)" alone the account's lines
  // of all years would be read.
  EXPECT_NE(lines.find("SEARCH jel USING INDEX perf_journal_lines_account_entry (account_id=? AND "
                       "journal_entry_id>? AND journal_entry_id<?)"),
            std::string::npos)
      << lines;
  // The entry belonging to a line is fetched directly by its id, one lookup for each line found.
  EXPECT_NE(lines.find("SEARCH je USING INTEGER PRIMARY KEY (rowid=?)"), std::string::npos) << lines;
  // The date index in this plan would mean that the query starts from the entries of the period
  // again and so meets the lines of other accounts.
  EXPECT_EQ(lines.find("idx_journal_entries_date"), std::string::npos) << lines;
  // The text is cut short on purpose: "SCAN j" matches a scan of je as well as one of jel.
  EXPECT_EQ(lines.find("SCAN j"), std::string::npos) << lines;  // neither lines nor entries walked

  // Every account's: the period's entries by date, each entry's lines by entry.
  const std::string all = plan(*db, report_service::general_ledger_lines_sql(false));
  // Without an account to narrow by, the period is the best limit there is, so the order of the
  // join turns round: entries first, then their lines.
  EXPECT_NE(all.find("SEARCH je USING INDEX idx_journal_entries_date"), std::string::npos) << all;
  EXPECT_NE(all.find("SEARCH jel USING INDEX idx_journal_lines_entry (journal_entry_id=?)"), std::string::npos) << all;
}

// The general ledger's outline counts each account's lines of the period in the (account, entry)
// index alone, and reads only the entries between the period's first and last ids to find those
// dated outside it.
TEST(PerfIndexes, TheGeneralLedgersOutlineCountsLinesWithoutReadingThem) {
  test::TempDir dir;
  auto db = test::fresh_company(dir.path());
  ASSERT_TRUE(db);
  const std::string span = plan(*db, std::string(report_service::kGeneralLedgerSpanCountSql));
  // As for the ledger's lines, but COVERING is required too: counting needs no amount or text from
  // the line, so the index entries are enough.
  EXPECT_NE(span.find("SEARCH jel USING COVERING INDEX perf_journal_lines_account_entry (account_id=? AND "
                      "journal_entry_id>? AND journal_entry_id<?)"),
            std::string::npos)
      << span;
  // These two counts start from entries and not from an account, so their lines are reached by
  // entry id through the other index.
  for (std::string_view sql : {report_service::kGeneralLedgerOutsideCountSql, report_service::kGeneralLedgerReversalCountSql}) {
    const std::string p = plan(*db, std::string(sql));
    // "SCAN je" is also the beginning of "SCAN jel", so this check turns down a full walk of
    // either table.
    EXPECT_EQ(p.find("SCAN je"), std::string::npos) << p;
    EXPECT_EQ(p.find("SCAN jel"), std::string::npos) << p;
    EXPECT_NE(p.find("SEARCH jel USING INDEX idx_journal_lines_entry (journal_entry_id=?)"), std::string::npos) << p;
  }
}

}  // namespace
}  // namespace velquorn::db
