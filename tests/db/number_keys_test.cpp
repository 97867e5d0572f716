// The keys that give document numbers their natural order from an index: kept by this program's
// connection on every write, brought back in line on opening after writes by anything else
// (which the file must still accept), read through their index, and replaced by the collation
// when a connection does not keep them.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>

#include "db/database.h"
#include "db/number_keys.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::db {
namespace {

using test::exec_sql;
using test::query_int;

// Invoices whose key is there and made from their number as it stands, and keys in all.
void expect_keys_in_line(Database& db) {
  const auto invoices = query_int(db, "SELECT COUNT(*) FROM invoices");
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM invoices i JOIN perf_invoices_number_key k ON "
                          "k.id = i.id WHERE k.number = i.invoice_number AND k.sort_key = "
                          "natural_sort_key(i.invoice_number)"),
            invoices);
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM perf_invoices_number_key"), invoices);
}

std::string numbers_in_order(Database& db) {
  auto c = db.lock();
  const NumberOrder order = number_order(c, kInvoiceNumbers, "i");
  auto st = c.prepare("SELECT i.invoice_number FROM invoices i" + order.join + " ORDER BY " +
                      order.expression + ", " + order.tie);
  EXPECT_TRUE(st);
  std::string out;
  while (st && *st->step()) out += *st->get_text(0) + " ";
  return out;
}

void add_invoice(Database& db, const std::string& number) {
  exec_sql(db, "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date) "
               "VALUES ('" + number + "', 1, '2024-06-01', '2024-07-01')");
}

// Runs `sql` on a connection of another program (no key function, no triggers); answers the
// first column of the last row any statement gave.
std::string write_without_this_program(const std::filesystem::path& file, const char* sql) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> other(raw, sqlite3_close_v2);
  std::string last;
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(
                other.get(), sql,
                [](void* out, int, char** values, char**) {
                  *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                  return 0;
                },
                &last, &error),
            SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  return last;
}

class NumberKeys : public test::CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    exec_sql(*db, "INSERT INTO customers (id, customer_number, company_name) VALUES (1, 'C-1', 'Acme')");
  }
};

TEST_F(NumberKeys, AreKeptOnEveryWriteOfThisConnection) {
  for (const char* n : {"INV-10", "INV-9", "INV-100"}) add_invoice(*db, n);
  EXPECT_EQ(numbers_in_order(*db), "INV-9 INV-10 INV-100 ");
  exec_sql(*db, "UPDATE invoices SET invoice_number = 'INV-1000' WHERE invoice_number = 'INV-9'");
  exec_sql(*db, "UPDATE invoices SET id = 77 WHERE invoice_number = 'INV-10'");
  exec_sql(*db, "DELETE FROM invoices WHERE invoice_number = 'INV-100'");
  // A statement's OR IGNORE reaches the trigger's writes too; the key must still be written.
  exec_sql(*db, "INSERT OR IGNORE INTO invoices (invoice_number, customer_id, invoice_date, "
                "due_date) VALUES ('INV-2', 1, '2024-06-01', '2024-07-01')");
  EXPECT_EQ(numbers_in_order(*db), "INV-2 INV-10 INV-1000 ");
  expect_keys_in_line(*db);
}

TEST_F(NumberKeys, WritesByAnotherProgramAreBroughtInLineOnOpening) {
  for (const char* n : {"INV-1", "INV-2", "INV-3"}) add_invoice(*db, n);
  const auto file = db->path();
  db.reset();
  // The file takes writes from a program without the key function (an older Velquorn, a tool),
  // and its integrity check passes there.
  const std::string check = write_without_this_program(
      file,
      "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date) "
      "VALUES ('INV-20', 1, '2024-06-01', '2024-07-01');"
      "UPDATE invoices SET invoice_number = 'INV-30' WHERE invoice_number = 'INV-1';"
      "DELETE FROM invoices WHERE invoice_number = 'INV-2';"
      "PRAGMA integrity_check;");
  EXPECT_EQ(check, "ok");
  db = test::open_with_steps(file, schema_steps());
  ASSERT_TRUE(db);
  expect_keys_in_line(*db);
  EXPECT_EQ(numbers_in_order(*db), "INV-3 INV-20 INV-30 ");

  // A file from before the keys gains them.
  exec_sql(*db, "DROP TABLE perf_invoices_number_key");
  db.reset();
  db = test::open_with_steps(file, schema_steps());
  expect_keys_in_line(*db);
}

TEST_F(NumberKeys, AListPageWalksTheKeyIndexWithoutSorting) {
  std::string plan;
  auto c = db->lock();
  const NumberOrder order = number_order(c, kInvoiceNumbers, "i");
  for (const char* dir : {"ASC", "DESC"}) {
    auto st = c.prepare(std::string("EXPLAIN QUERY PLAN SELECT i.id FROM invoices i") + order.join +
                        " ORDER BY " + order.expression + " " + dir + ", " + order.tie + " " + dir +
                        " LIMIT 50 OFFSET 100");
    ASSERT_TRUE(st);
    while (*st->step()) plan += *st->get_text(3) + "\n";
  }
  EXPECT_NE(plan.find("perf_invoices_number_key_order"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST_F(NumberKeys, WithoutTheTriggersTheCollationOrders) {
  for (const char* n : {"INV-10", "inv-9"}) add_invoice(*db, n);
  exec_sql(*db, "DROP TRIGGER temp.perf_invoices_number_key_insert");
  {
    auto c = db->lock();
    const NumberOrder order = number_order(c, kInvoiceNumbers, "i");
    EXPECT_EQ(order.join, "");
    EXPECT_EQ(order.expression, "i.invoice_number COLLATE NATURALSORT");
    EXPECT_EQ(order.tie, "i.id");
  }
  EXPECT_EQ(numbers_in_order(*db), "inv-9 INV-10 ");
}

}  // namespace
}  // namespace velquorn::db
