// The file's cash-basis marks are looked up by every write of an entry or a line (is this entry
// one added since the days were filed?). The marks' key has no type, so how SQLite compares it
// with a row's column decides whether the look-up seeks one mark or reads every entry added: tens
// of thousands between two fillings, read again for every entry changed or removed.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/database.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

// The steps SQLite's machine took for one statement, its triggers' programs with it.
std::int64_t steps_of(db::Database& db, const std::string& sql) {
  auto conn = db.lock();
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(conn.raw(), sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  int rc = SQLITE_ROW;
  while (st && (rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(conn.raw());
  const std::int64_t steps = st ? sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 0) : 0;
  sqlite3_finalize(st);
  return steps;
}

// An entry filed before (no mark of an entry added) with one line, as the writes below start from.
struct Filed {
  std::int64_t entry, line;
};

Filed filed_entry(db::Database& db, const std::string& number, std::int64_t account) {
  exec_sql(db, fmt::format("INSERT INTO journal_entries (entry_number, entry_date, description) VALUES ('{}', "
                           "'2024-03-01', 'filed')",
                           number));
  Filed f{};
  f.entry = query_int(db, fmt::format("SELECT id FROM journal_entries WHERE entry_number = '{}'", number));
  exec_sql(db, fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
                           "VALUES ({}, {}, 5, 0)",
                           f.entry, account));
  f.line = query_int(db, fmt::format("SELECT MAX(id) FROM journal_entry_lines WHERE journal_entry_id = {}", f.entry));
  exec_sql(db, fmt::format("DELETE FROM perf_cash_marks WHERE kind = 10 AND key = {}", f.entry));
  return f;
}

TEST(CashMarksLookup, AWriteCostsTheSameWhateverTheNumberOfEntriesAdded) {
  TempDir dir;
  auto db = fresh_company(dir.path());
  ASSERT_TRUE(db);
  const auto account = query_int(*db, "SELECT MIN(id) FROM accounts");
  const auto few = filed_entry(*db, "LK-FEW", account);
  const auto many = filed_entry(*db, "LK-MANY", account);
  // Each kind of write of an entry or its lines, on an entry filed before.
  const char* writes[] = {
      "UPDATE journal_entries SET source_type = 'sales_entry' WHERE id = {e}",
      "UPDATE journal_entries SET entry_date = '2024-03-02' WHERE id = {e}",
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) VALUES ({e}, {a}, 7, 0)",
      "UPDATE journal_entry_lines SET debit_amount = 6 WHERE id = {l}",
      "DELETE FROM journal_entry_lines WHERE journal_entry_id = {e}",
      "DELETE FROM journal_entries WHERE id = {e}",
  };
  const auto run = [&](const Filed& f, const char* write) {
    return steps_of(*db, fmt::format(fmt::runtime(write), fmt::arg("e", f.entry), fmt::arg("l", f.line), fmt::arg("a", account)));
  };
  std::vector<std::int64_t> before;
  for (const auto* write : writes) before.push_back(run(few, write));
  // Twenty thousand entries added since the days were filed, as another program's import leaves
  // them (below the bound at which they give way to their days).
  exec_sql(*db,
           "WITH RECURSIVE n(x) AS (SELECT 1000000 UNION ALL SELECT x + 1 FROM n WHERE x < 1019999) "
           "INSERT INTO perf_cash_marks (kind, key) SELECT 10, x FROM n");
  for (std::size_t i = 0; i < std::size(writes); ++i) {
    const auto after = run(many, writes[i]);
    // A look-up that reads the entries added takes a step or more for each of them.
    EXPECT_LT(after, before[i] + 2000) << writes[i] << ": " << before[i] << " steps with few entries added";
  }
}

// What the look-up answers is unchanged by its form: a line written for an entry added since the
// days were filed marks nothing more; one for an entry filed before marks its entry, and so does
// a change of an entry filed before.
TEST(CashMarksLookup, OnlyAnEntryFiledBeforeIsMarkedByItsWrites) {
  TempDir dir;
  auto db = fresh_company(dir.path());
  ASSERT_TRUE(db);
  const auto account = query_int(*db, "SELECT MIN(id) FROM accounts");
  exec_sql(*db, "INSERT INTO journal_entries (entry_number, entry_date, description) VALUES ('LK-ADDED', '2024-03-02', 'b')");
  const auto added = query_int(*db, "SELECT id FROM journal_entries WHERE entry_number = 'LK-ADDED'");
  const auto filed = filed_entry(*db, "LK-FILED", account).entry;
  const auto marks_of = [&](std::int64_t entry) {
    return query_int(*db, fmt::format("SELECT COUNT(*) FROM perf_cash_marks WHERE kind = 3 AND key = {}", entry));
  };
  exec_sql(*db, "DELETE FROM perf_cash_marks WHERE kind = 3");
  for (const auto entry : {added, filed})
    exec_sql(*db, fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
                              "VALUES ({}, {}, 5, 0)",
                              entry, account));
  EXPECT_EQ(marks_of(added), 0);
  EXPECT_EQ(marks_of(filed), 1);
  exec_sql(*db, "DELETE FROM perf_cash_marks WHERE kind = 3");
  exec_sql(*db, fmt::format("UPDATE journal_entries SET source_type = 'sales_entry' WHERE id IN ({}, {})", added, filed));
  EXPECT_EQ(marks_of(added), 0);
  EXPECT_EQ(marks_of(filed), 1);
}

}  // namespace
}  // namespace velquorn::test
