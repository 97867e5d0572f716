// Documents, payments and credits written by another program (a bare SQLite connection) while the
// company is open: the notice before the next command makes good the kept rows of the documents
// those writes touched, from the file's log of them, and no others; the agings then equal those
// read from every document and the log is empty. Where the log cannot tell (a trigger of it
// dropped, altered or added, a note it does not keep, its table dropped or of another shape, more
// notes than are worth making good one by one), every row is made again, and the log is whole
// again for the next write. A file of the schema before the log takes it on at its upgrade.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/migrator.h"
#include "db/month_balances.h"
#include "db/settled_documents.h"
#include "services/reports/report_service.h"
#include "support/bare_write.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

namespace rs = report_service;

// The schema version before the step that makes the logs.
constexpr int kBeforeTheLogs = 158;

constexpr int kInvoices = 200;
constexpr int kBills = 60;

// The kept tables the logs stand beside, and the logs.
constexpr std::string_view kKept[] = {"perf_invoice_settled", "perf_invoices_number_key",
                                      "perf_sales_orders_number_key"};
constexpr std::string_view kLogs[] = {"perf_invoice_settled_touched", "perf_invoices_number_key_touched",
                                      "perf_sales_orders_number_key_touched"};
// The rows those hold, written by the kept tables' makings and counted as they are written.
constexpr std::string_view kWritten[] = {"perf_invoice_settled", "perf_bill_settled", "perf_invoices_number_key",
                                         "perf_sales_orders_number_key"};

// Invoices of 100 to 299, every third paid in full on its tenth day, every third in part; bills
// likewise; a credit applied to the first invoice and one to the first bill; sales orders.
constexpr std::string_view kSeed =
    "INSERT INTO customers (company_name) VALUES ('Outside Co');"
    "INSERT INTO vendors (company_name) VALUES ('Outside Supply');"
    "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {inv}) "
    "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, total) "
    "SELECT 'OD-' || i, (SELECT MAX(id) FROM customers), date('2024-01-01', '+' || (i % 90) || ' days'), "
    "date('2024-01-31', '+' || (i % 90) || ' days'), 'sent', 99 + i FROM k;"
    "INSERT INTO payments (invoice_id, payment_date, amount) SELECT id, date(invoice_date, '+10 days'), "
    "CASE WHEN id % 3 = 0 THEN total ELSE total / 2 END FROM invoices WHERE id % 3 <> 2;"
    "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {bills}) "
    "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, total) "
    "SELECT 'OB-' || i, (SELECT MAX(id) FROM vendors), date('2024-01-05', '+' || (i % 90) || ' days'), "
    "date('2024-02-05', '+' || (i % 90) || ' days'), 'unpaid', 50 + i FROM k;"
    "INSERT INTO bill_payments (bill_id, payment_date, amount, discount_amount) SELECT id, date(bill_date, '+7 days'), "
    "CASE WHEN id % 3 = 0 THEN total - 1 ELSE total / 3 END, CASE WHEN id % 3 = 0 THEN 1 ELSE 0 END FROM bills "
    "WHERE id % 3 <> 2;"
    "INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, applied_amount) "
    "VALUES ('OC-1', (SELECT MAX(id) FROM customers), '2024-01-02', 500, 40);"
    "INSERT INTO customer_credit_applications (credit_id, invoice_id, amount, applied_date) "
    "VALUES ((SELECT MAX(id) FROM customer_credits), (SELECT MIN(id) FROM invoices), 40, '2024-02-01');"
    "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount, applied_amount) "
    "VALUES ('OVC-1', (SELECT MAX(id) FROM vendors), '2024-01-03', 300, 20);"
    "INSERT INTO vendor_credit_applications (credit_id, bill_id, amount, applied_date) "
    "VALUES ((SELECT MAX(id) FROM vendor_credits), (SELECT MIN(id) FROM bills), 20, '2024-02-02');"
    "INSERT INTO sales_orders (order_number, customer_id, order_date) "
    "SELECT 'SO-' || i, (SELECT MAX(id) FROM customers), '2024-02-01' FROM (SELECT 2 AS i UNION ALL SELECT 10 "
    "UNION ALL SELECT 7);";

// What each credit shows applied, as its applications add up: another program that applies one
// keeps that too.
#define kCreditsApplied                                                                                 \
  "UPDATE customer_credits SET applied_amount = (SELECT TOTAL(amount) FROM customer_credit_applications " \
  "WHERE credit_id = customer_credits.id); UPDATE vendor_credits SET applied_amount = (SELECT TOTAL(amount) " \
  "FROM vendor_credit_applications WHERE credit_id = vendor_credits.id)"

class OutsideDocuments : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    ASSERT_TRUE(db);
    exec_sql(*db, fmt::format(fmt::runtime(kSeed), fmt::arg("inv", kInvoices), fmt::arg("bills", kBills)));
    count_writes();
  }

  // A count, kept by this connection alone, of the rows written to the kept tables: a notice
  // that makes every row again writes each at least twice (emptied, then filled).
  void count_writes() {
    exec_sql(*db, "CREATE TEMP TABLE IF NOT EXISTS test_kept_writes (n INTEGER NOT NULL); "
                  "DELETE FROM temp.test_kept_writes; INSERT INTO temp.test_kept_writes VALUES (0)");
    for (const auto table : kWritten)
      for (const char* event : {"INSERT", "UPDATE", "DELETE"})
        exec_sql(*db, fmt::format("CREATE TEMP TRIGGER IF NOT EXISTS test_counts_{0}_{1} AFTER {1} ON main.{0} "
                                  "BEGIN UPDATE test_kept_writes SET n = n + 1; END",
                                  table, event));
  }
  std::int64_t writes() { return query_int(*db, "SELECT n FROM temp.test_kept_writes"); }
  std::int64_t kept_rows() {
    std::int64_t n = 0;
    for (const auto table : kWritten) n += query_int(*db, fmt::format("SELECT COUNT(*) FROM {}", table));
    return n;
  }
  std::int64_t notes() {
    std::int64_t n = 0;
    for (const auto log : kLogs) n += query_int(*db, fmt::format("SELECT COUNT(*) FROM {}", log));
    return n;
  }

  // Another program's write, then the look every command takes before it reads; the count of
  // kept rows written by that look.
  std::int64_t noticed(std::string_view sql) {
    write_behind_the_back(db->path(), sql);
    exec_sql(*db, "UPDATE temp.test_kept_writes SET n = 0");
    db::notice_outside_writes(*db);
    return writes();
  }

  // Every kept table right, the logs empty, and both agings, read through the kept dates, equal
  // those read from every document, on the days around the documents'.
  void expect_right(std::string_view after) {
    SCOPED_TRACE(after);
    {
      auto c = db->lock();
      for (const auto name : kKept) {
        const auto* t = db::program_kept_tables().find(name);
        ASSERT_NE(t, nullptr) << name;
        ASSERT_TRUE(db::kept_by_this_connection(c, *t)) << name;
        auto faults = db::kept_table_faults(c, *t);
        ASSERT_TRUE(faults) << faults.error().message;
        EXPECT_EQ(*faults, 0) << name;
      }
      auto stand = db::settled_documents_stand(c);
      ASSERT_TRUE(stand);
      EXPECT_TRUE(*stand);
    }
    EXPECT_EQ(notes(), 0);
    for (const char* day : {"2024-01-15", "2024-02-10", "2024-03-01", "2024-04-20", "2024-12-31"}) {
      auto ar = rs::build_ar_aging(*db, day);
      auto ar_every = rs::build_ar_aging_over_every_invoice(*db, day);
      auto ap = rs::build_ap_aging(*db, day);
      auto ap_every = rs::build_ap_aging_over_every_bill(*db, day);
      ASSERT_TRUE(ar && ar_every && ap && ap_every) << day;
      EXPECT_EQ(json(*ar).dump(), json(*ar_every).dump()) << day;
      EXPECT_EQ(json(*ap).dump(), json(*ap_every).dump()) << day;
    }
    EXPECT_TRUE(books_invariants(*db));
  }
};

TEST_F(OutsideDocuments, TheProgramsOwnWritesNoteNothing) {
  // The seed, and more written by the company's connection: kept by its triggers, noted nowhere.
  exec_sql(*db, "INSERT INTO payments (invoice_id, payment_date, amount) VALUES (2, '2024-03-03', 1); "
                "UPDATE invoices SET total = total + 1, invoice_number = 'OD-2a' WHERE id = 2; "
                "DELETE FROM bill_payments WHERE bill_id = 3; UPDATE sales_orders SET order_number = 'SO-3' WHERE order_number = 'SO-7'");
  EXPECT_EQ(notes(), 0);
  expect_right("the program's own writes");
}

// Each kind of outside write: what it touched made good alone (far fewer rows written than the
// kept tables hold, which making all again writes twice over), the agings right after it.
TEST_F(OutsideDocuments, EachOutsideWriteIsMadeGoodFromTheDocumentsItTouched) {
  const struct {
    const char* what;
    const char* sql;
  } writes_of[] = {
      {"a payment added", "INSERT INTO payments (invoice_id, payment_date, amount) VALUES (5, '2024-03-20', 104)"},
      {"a payment's amount changed", "UPDATE payments SET amount = amount - 10 WHERE invoice_id = 3"},
      {"a payment moved to another invoice", "UPDATE payments SET invoice_id = 8 WHERE invoice_id = 6"},
      {"a payment dated later", "UPDATE payments SET payment_date = '2024-06-30' WHERE invoice_id = 9"},
      {"a payment removed", "DELETE FROM payments WHERE invoice_id = 12"},
      {"a payment replaced in place onto another invoice",
       "INSERT OR REPLACE INTO payments (id, invoice_id, payment_date, amount) SELECT id, 11, payment_date, 110 "
       "FROM payments WHERE invoice_id = 15"},
      {"a credit applied",
       "INSERT INTO customer_credit_applications (credit_id, invoice_id, amount, applied_date) "
       "SELECT MAX(id), 17, 116, '2024-03-05' FROM customer_credits; " kCreditsApplied},
      {"an applied credit changed",
       "UPDATE customer_credit_applications SET amount = 140 WHERE invoice_id = 1; " kCreditsApplied},
      {"an invoice's total changed", "UPDATE invoices SET total = total + 25 WHERE id = 18"},
      {"an invoice voided", "UPDATE invoices SET status = 'void' WHERE id = 20"},
      {"an invoice removed with its payments",
       "DELETE FROM payments WHERE invoice_id = 21; DELETE FROM invoices WHERE id = 21"},
      {"an invoice replaced by another of its number",
       "INSERT OR REPLACE INTO invoices (id, invoice_number, customer_id, invoice_date, due_date, status, total) "
       "SELECT 900, invoice_number, customer_id, invoice_date, due_date, status, 5 FROM invoices WHERE id = 24"},
      {"an invoice renumbered", "UPDATE invoices SET invoice_number = 'OD-10x' WHERE id = 27"},
      {"a bill payment's discount changed", "UPDATE bill_payments SET discount_amount = 0 WHERE bill_id = 3"},
      {"a vendor credit applied",
       "INSERT INTO vendor_credit_applications (credit_id, bill_id, amount, applied_date) "
       "SELECT MAX(id), 5, 55, '2024-03-01' FROM vendor_credits; " kCreditsApplied},
      {"a bill removed with its payments", "DELETE FROM bill_payments WHERE bill_id = 6; DELETE FROM bills WHERE id = 6"},
      {"a sales order added", "INSERT INTO sales_orders (order_number, customer_id, order_date) "
                              "SELECT 'SO-1', MAX(id), '2024-02-02' FROM customers"},
      {"a sales order renumbered", "UPDATE sales_orders SET order_number = 'SO-20' WHERE order_number = 'SO-2'"},
      {"writes of several kinds in one transaction",
       "BEGIN; INSERT INTO payments (invoice_id, payment_date, amount) VALUES (30, '2024-04-01', 129); "
       "UPDATE bills SET total = total + 3 WHERE id = 9; UPDATE invoices SET invoice_number = 'OD-31x' WHERE id = 31; "
       "COMMIT"},
      {"many documents in one commit",
       "INSERT INTO payments (invoice_id, payment_date, amount) SELECT id, '2024-05-01', 1 FROM invoices "
       "WHERE id BETWEEN 40 AND 79; UPDATE bill_payments SET amount = amount + 1 WHERE bill_id BETWEEN 20 AND 39"},
  };
  expect_right("the seed");
  for (const auto& w : writes_of) {
    const std::int64_t written = noticed(w.sql);
    EXPECT_LT(written, kept_rows()) << w.what;
    expect_right(w.what);
  }
}

// The log cannot tell: each way it is broken, with a write passing it by where one can. Every row
// is then made again (the settled dates emptied and filled; the keys, each brought in line with
// its document), and afterwards the log notes the next outside write again.
TEST_F(OutsideDocuments, ALogThatCannotTellMakesEveryRowAgainAndIsWholeAfter) {
  const struct {
    const char* what;
    const char* sql;
    bool settled_log = true;  // the settled dates' log broken, else the invoice numbers'
  } broken[] = {
      {"a trigger dropped",
       "DROP TRIGGER perf_invoice_settled_touched_payments_insert; "
       "INSERT INTO payments (invoice_id, payment_date, amount) VALUES (50, '2024-04-02', 149)"},
      {"a trigger altered",
       "DROP TRIGGER perf_invoice_settled_touched_payments_update; "
       "CREATE TRIGGER perf_invoice_settled_touched_payments_update AFTER UPDATE OF amount ON payments BEGIN "
       "SELECT 1; END; UPDATE payments SET amount = 1 WHERE invoice_id = 51"},
      {"a trigger added under its name",
       "CREATE TRIGGER perf_invoice_settled_zap AFTER INSERT ON perf_invoice_settled_touched BEGIN "
       "DELETE FROM perf_invoice_settled_touched; END; "
       "INSERT INTO payments (invoice_id, payment_date, amount) VALUES (53, '2024-04-03', 2)"},
      {"a number key's trigger dropped",
       "DROP TRIGGER perf_invoices_number_key_touched_invoices_update; "
       "UPDATE invoices SET invoice_number = 'OD-54x' WHERE id = 54", false},
      {"a note it does not keep", "INSERT INTO perf_invoice_settled_touched (kind, id) VALUES ('all', 0)"},
      {"its table dropped", "DROP TABLE perf_invoice_settled_touched"},
      {"its table of another shape",
       "DROP TABLE perf_invoice_settled_touched; CREATE TABLE perf_invoice_settled_touched (kind TEXT, id INTEGER, "
       "seen TEXT); INSERT INTO payments (invoice_id, payment_date, amount) VALUES (56, '2024-04-04', 3)"},
  };
  for (const auto& b : broken) {
    const std::int64_t written = noticed(b.sql);
    if (b.settled_log) EXPECT_GE(written, kept_rows()) << b.what;
    expect_right(b.what);
    const std::int64_t next = noticed("UPDATE payments SET amount = amount + 2 WHERE invoice_id = 60");
    EXPECT_LT(next, kept_rows()) << b.what << ", then a payment changed";
    expect_right(std::string(b.what) + ", then a payment changed");
  }
}

// More documents noted than are worth making good one by one: every row made again instead.
TEST_F(OutsideDocuments, PastTheBoundEveryRowIsMadeAgain) {
  db::set_settled_notes_made_good_at_most(20);
  const std::int64_t few = noticed("UPDATE payments SET amount = amount + 1 WHERE invoice_id BETWEEN 1 AND 20");
  EXPECT_LT(few, kept_rows());
  expect_right("twenty invoices' payments changed");
  const std::int64_t many = noticed("UPDATE payments SET amount = amount + 1 WHERE invoice_id BETWEEN 1 AND 40");
  db::set_settled_notes_made_good_at_most(-1);
  EXPECT_GE(many, kept_rows());
  expect_right("forty invoices' payments changed");
}

// The file's stored triggers of each log, name and text.
TextRows log_triggers(db::Database& db) {
  return query_rows(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%\\_touched\\_%' "
                        "ESCAPE '\\' ORDER BY name");
}

// A file of the schema before the log, whose documents another program changed while it was
// closed: the upgrade gives it the logs, the opening makes every row again, and from then on an
// outside write is made good from the log. The schema step writes the triggers exactly as the
// program makes them, so an opening after it makes none again.
TEST_F(OutsideDocuments, AFileOfTheSchemaBeforeTheLogTakesItOnAtItsUpgrade) {
  TextRows made = log_triggers(*db);
  ASSERT_FALSE(made.empty());
  {
    TempDir other;
    auto stepped = open_at_version(other.path() / "stepped.db", 0);
    ASSERT_TRUE(stepped);
    {
      auto c = stepped->lock();
      ASSERT_TRUE(db::apply_migrations(c, db::schema_steps()));
    }
    EXPECT_EQ(log_triggers(*stepped), made) << "the step's triggers are not the program's";
  }
  const auto file = db->path();
  // The file as the program before the log left it.
  for (const auto& row : made) exec_sql(*db, fmt::format("DROP TRIGGER {}", row[0]));
  for (const auto log : kLogs) exec_sql(*db, fmt::format("DROP TABLE {}", log));
  exec_sql(*db, "CREATE TABLE perf_settled_stamp (kind TEXT PRIMARY KEY, rows INTEGER NOT NULL, marks INTEGER NOT "
                "NULL) WITHOUT ROWID");
  exec_sql(*db, fmt::format("PRAGMA user_version = {}", kBeforeTheLogs));
  db.reset();
  write_behind_the_back(file, "INSERT INTO payments (invoice_id, payment_date, amount) VALUES (62, '2024-03-09', 161); "
                              "UPDATE invoices SET invoice_number = 'OD-63x' WHERE id = 63");
  auto opened = db::Database::open(file);
  ASSERT_TRUE(opened) << opened.error().message;
  db = std::move(*opened);
  EXPECT_EQ(query_rows(*db, "PRAGMA user_version"), TextRows{{std::to_string(db::schema_version())}});
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'perf_settled_stamp'"), 0);
  EXPECT_EQ(log_triggers(*db), made);
  EXPECT_EQ(query_text(*db, "SELECT settled_on FROM perf_invoice_settled WHERE id = 62"), "2024-03-09");
  count_writes();
  expect_right("the upgrade");
  const std::int64_t written = noticed("UPDATE payments SET amount = amount + 1 WHERE invoice_id = 64");
  EXPECT_LT(written, kept_rows());
  expect_right("an outside write after the upgrade");
}

}  // namespace
}  // namespace velquorn::test
