// The file's cash-basis marks are looked up by every write of an entry or a line (is this entry
// one added since the days were filed?). The marks' key has no type, so how SQLite compares it
// with a row's column decides whether the look-up seeks one mark or reads every entry added: tens
// of thousands between two fillings, read again for every line posted or changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <set>
#include <string>

#include "db/database.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

TEST(CashMarksLookup, EveryTriggersLookUpOfAnAddedEntrySeeksItsMark) {
  TempDir dir;
  auto db = fresh_company(dir.path());
  ASSERT_TRUE(db);
  // Each look-up as the file's triggers write it, taken from their stored text, asked of the
  // trigger's own table in place of the row it fires for.
  const std::regex lookup(R"(SELECT 1 FROM perf_cash_marks WHERE kind = (\d+) AND key = (\+?)(?:NEW|OLD)\.(\w+))");
  std::set<std::string> asked;
  for (const auto& row :
       query_rows(*db, "SELECT tbl_name, sql FROM sqlite_master WHERE type = 'trigger' AND sql LIKE "
                       "'%FROM perf_cash_marks WHERE kind = % AND key = %'")) {
    const std::string& table = row.at(0);
    const std::string& text = row.at(1);
    for (std::sregex_iterator m(text.begin(), text.end(), lookup), end; m != end; ++m) {
      const std::string query = "SELECT 1 FROM " + table + " t WHERE EXISTS (SELECT 1 FROM perf_cash_marks WHERE kind = " +
                                (*m)[1].str() + " AND key = " + (*m)[2].str() + "t." + (*m)[3].str() + ")";
      if (!asked.insert(query).second) continue;
      std::string plan;
      for (const auto& step : query_rows(*db, "EXPLAIN QUERY PLAN " + query)) plan += step.back() + "\n";
      EXPECT_NE(plan.find("perf_cash_marks USING PRIMARY KEY (kind=? AND key=?)"), std::string::npos)
          << query << "\n" << plan;
    }
  }
  // The entries' and the lines' triggers at least: a text that no longer matches the pattern
  // would otherwise leave nothing asked.
  EXPECT_TRUE(std::ranges::any_of(asked, [](const std::string& q) { return q.starts_with("SELECT 1 FROM journal_entry_lines "); }));
  EXPECT_TRUE(std::ranges::any_of(asked, [](const std::string& q) { return q.starts_with("SELECT 1 FROM journal_entries "); }));
}

// What the look-up answers is unchanged by its form: a line written for an entry added since the
// days were filed marks nothing more; one for an entry filed before marks its entry.
TEST(CashMarksLookup, ALineOfAnAddedEntryMarksNothingMoreAndOneOfAnEarlierEntryMarksIt) {
  TempDir dir;
  auto db = fresh_company(dir.path());
  ASSERT_TRUE(db);
  exec_sql(*db,
           "INSERT INTO journal_entries (entry_number, entry_date, description) VALUES ('LK-1', '2024-03-01', 'a'), "
           "('LK-2', '2024-03-02', 'b')");
  const auto first = query_int(*db, "SELECT id FROM journal_entries WHERE entry_number = 'LK-1'");
  const auto second = query_int(*db, "SELECT id FROM journal_entries WHERE entry_number = 'LK-2'");
  const auto account = query_int(*db, "SELECT MIN(id) FROM accounts");
  // The first entry counts as filed: its mark of an entry added is gone, as a filing takes it.
  exec_sql(*db, "DELETE FROM perf_cash_marks WHERE key = " + std::to_string(first));
  const auto marks_of = [&](std::int64_t entry) {
    return query_int(*db, "SELECT COUNT(*) FROM perf_cash_marks WHERE kind <> 10 AND key = " + std::to_string(entry));
  };
  ASSERT_EQ(marks_of(first), 0);
  ASSERT_EQ(marks_of(second), 0);
  for (const auto entry : {first, second})
    exec_sql(*db, "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) VALUES (" +
                      std::to_string(entry) + ", " + std::to_string(account) + ", 5, 0)");
  EXPECT_EQ(marks_of(first), 1);
  EXPECT_EQ(marks_of(second), 0);
}

}  // namespace
}  // namespace velquorn::test
