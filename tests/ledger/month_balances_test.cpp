// The balances by month: the ledger's balances on any date or over any span agree with a plain
// sum of the lines, the months follow the lines through every change the posting core makes, and
// a file without them (from before them, or restored from then) gets them back on opening.
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <tuple>
#include <map>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/kept/entry_days.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/kept_totals.h"
#include "db/migrator.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/totals_build_steps.h"
#include "ledger/ledger_fixture.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_service.h"
#include "support/company_fixture.h"

namespace velquorn::test {
namespace {

using ledger_service::DateSpan;

// account id -> (debit cents, credit cents)
using Cents = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;

class MonthBalancesTest : public LedgerTest {
 protected:
  // The ledger's answer for the span, zero accounts left out.
  Cents ledger(const DateSpan& span) {
    auto c = db->lock();
    auto found = ledger_service::balances(c, span);
    EXPECT_TRUE(found) << (found ? "" : found.error().message);
    Cents out;
    if (found)
      for (const auto& [id, s] : *found) out[id] = {s.debit, s.credit};
    return out;
  }
  // The same from the lines alone, dates compared as text.
  Cents plain(const DateSpan& span) {
    auto c = db->lock();
    auto st = c.prepare(fmt::format(
        "SELECT jel.account_id, SUM(CAST(round(jel.debit_amount * 100) AS INTEGER)) AS d, "
        "SUM(CAST(round(jel.credit_amount * 100) AS INTEGER)) AS c FROM journal_entry_lines jel "
        "JOIN journal_entries je ON je.id = jel.journal_entry_id "
        "WHERE je.entry_date >= ?1 AND je.entry_date {} ?2 GROUP BY 1 HAVING d != 0 OR c != 0",
        span.to_inclusive ? "<=" : "<"));
    Cents out;
    if (!st) {
      ADD_FAILURE() << st.error().message;
      return out;
    }
    st->bind_all(span.from, span.to);
    while (*st->step()) out[*st->get_int64(0)] = {*st->get_int64(1), *st->get_int64(2)};
    return out;
  }
  std::int64_t months_rows() { return scalar_int("SELECT COUNT(*) FROM perf_account_months"); }
  // The rows either query gives that the other does not.
  std::int64_t rows_apart(std::string_view a, std::string_view b) {
    return scalar_int(
        fmt::format("SELECT (SELECT COUNT(*) FROM ({0} EXCEPT {1})) + (SELECT COUNT(*) FROM ({1} EXCEPT {0}))", a, b));
  }
  // Every account's balance as the account list shows it, against its lines.
  ::testing::AssertionResult listed_balances_agree() {
    auto listed = account_service::list_all_accounts(*db);
    if (!listed) return ::testing::AssertionFailure() << listed.error().message;
    for (const auto& a : *listed) {
      const auto cents = scalar_int(
          "SELECT COALESCE(SUM(vq_cents(l.debit_amount)), 0) - COALESCE(SUM(vq_cents(l.credit_amount)), 0) "
          "FROM journal_entry_lines l JOIN journal_entries e ON e.id = l.journal_entry_id WHERE l.account_id = ?1",
          a.id);
      if (money::to_cents(a.current_balance).value_or(-1) != cents)
        return ::testing::AssertionFailure() << a.account_number << " lists " << a.current_balance << ", its lines "
                                             << cents << " cents";
    }
    return ::testing::AssertionSuccess();
  }
  // Runs `sql` on a bare connection of its own, which keeps neither the totals nor their stamp.
  void behind_the_back(const std::string& sql) { behind_the_back_of(db->path(), sql); }
  // The same on the file at `path`, also while the company is closed.
  static void behind_the_back_of(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* bare = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.string().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(bare, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(bare);
  }
};

TEST_F(MonthBalancesTest, BalancesOnAnyDateAgreeWithThePlainSumOfTheLines) {
  post(entry("M-1", "2024-01-15", {{"1000", 100.25, 0}, {"3000", 0, 100.25}}));
  post(entry("M-2", "2024-01-31", {{"6200", 40, 0}, {"1000", 0, 40}}));
  post(entry("M-3", "2024-02-01", {{"1200", 75.5, 0}, {"4000", 0, 75.5}}));
  post(entry("M-4", "2024-02-16", {{"6200", 12.34, 0}, {"2000", 0, 12.34}}));
  post(entry("M-5", "2024-02-29", {{"1000", 75.5, 0}, {"1200", 0, 75.5}}));
  post(entry("M-6", "2024-03-10", {{"6200", 0.01, 0}, {"1000", 0, 0.01}}));
  post(entry("M-7", "2024-03-31", {{"2000", 12.34, 0}, {"1000", 0, 12.34}}));
  post(entry("M-8", "2025-12-31", {{"6200", 999999999999.99, 0}, {"3000", 0, 999999999999.99}}));

  const std::vector<DateSpan> spans{
      DateSpan::through("2023-12-31"),  // before the first entry
      DateSpan::through("2024-01-14"),  DateSpan::through("2024-01-15"),
      DateSpan::before("2024-01-15"),   DateSpan::through("2024-01-31"),  // a month's end
      DateSpan::before("2024-02-01"),   DateSpan::through("2024-02-15"),  // mid-month
      DateSpan::through("2024-02-16"),  DateSpan::before("2024-02-16"),   // late in the month
      DateSpan::through("2024-02-29"),  DateSpan::before("2024-02-29"),
      DateSpan::through("2024-03-31"),  DateSpan::through("2025-12-30"),
      DateSpan::through("9999-12-31"),  DateSpan::between("2024-02-01", "2024-02-29"),
      DateSpan::between("2024-01-20", "2024-03-15"), DateSpan::between("2024-02-17", "2024-02-28"),
      {"2024-01-16", "2024-03-31", false},
  };
  for (const auto& span : spans)
    EXPECT_EQ(ledger(span), plain(span)) << "from '" << span.from << "' to " << span.to
                                         << (span.to_inclusive ? " inclusive" : " exclusive");
  EXPECT_TRUE(ledger(DateSpan::through("2023-12-31")).empty());
}

TEST_F(MonthBalancesTest, TheMonthsFollowEveryChangeOfTheLines) {
  const auto rent = post(entry("R-1", "2024-01-31", {{"6200", 500, 0}, {"1000", 0, 500}}));
  post(entry("R-2", "2024-02-10", {{"6200", 20, 0}, {"1000", 0, 20}}, "deposit", 77));
  // A date change across months: January gives the lines back, March takes them.
  auto moved = entry("R-1", "2024-03-01", {{"6200", 450, 0}, {"1000", 0, 450}});
  ASSERT_TRUE(ledger_service::replace(*db, rent, std::string("Rent"), "2024-03-01", moved.lines));
  EXPECT_TRUE(books_invariants(*db));
  EXPECT_EQ(ledger(DateSpan::through("2024-01-31")), Cents{});
  EXPECT_EQ(ledger(DateSpan::between("2024-03-01", "2024-03-31")),
            (Cents{{account_id("1000"), {0, 45000}}, {account_id("6200"), {45000, 0}}}));
  // A void (a reversal on another date) and a removal.
  ASSERT_TRUE(ledger_service::reverse(*db, rent, "2024-04-02", "Void"));
  EXPECT_TRUE(books_invariants(*db));
  ASSERT_TRUE(ledger_service::remove(*db, "deposit", 77));
  EXPECT_TRUE(books_invariants(*db));
  // A period close moves no figures; what was closed still reads the same.
  const auto before = ledger(DateSpan::through("2024-03-31"));
  close_books("2024-03-31");
  EXPECT_EQ(ledger(DateSpan::through("2024-03-31")), before);
  // The rent and its void: both sides of both accounts, netting to nothing.
  EXPECT_EQ(ledger(DateSpan::through("2024-12-31")),
            (Cents{{account_id("1000"), {45000, 45000}}, {account_id("6200"), {45000, 45000}}}));
  EXPECT_EQ(ledger(DateSpan::through("2024-12-31")), plain(DateSpan::through("2024-12-31")));
}

TEST_F(MonthBalancesTest, AFileWithoutThemGetsThemBackOnOpening) {
  post(entry("O-1", "2024-01-05", {{"1000", 10, 0}, {"3000", 0, 10}}));
  post(entry("O-2", "2024-05-20", {{"6200", 3.33, 0}, {"1000", 0, 3.33}}));
  const auto expected = ledger(DateSpan::through("2024-12-31"));
  const auto rows = months_rows();
  // As a file from before them, or one restored from then, would open.
  exec("DROP TABLE perf_account_months");
  const auto path = db->path();
  db.reset();
  db = db::Database::open(path).value();
  EXPECT_EQ(months_rows(), rows);
  EXPECT_EQ(ledger(DateSpan::through("2024-12-31")), expected);
  EXPECT_EQ(scalar_int("PRAGMA user_version"), db::schema_version());
}

// Lines written by another connection, which keeps neither the totals nor their stamp (an older
// program, a tool, a hand edit): the company opened afterwards, or a hosted session starting on
// the connection left open, reads figures that agree with the lines.
TEST_F(MonthBalancesTest, LinesChangedBehindTheProgramsBackAreCountedOnceItLooksAgain) {
  const std::string kEntry = "(SELECT id FROM journal_entries WHERE entry_number = 'S-1')";
  const std::string kLine = "(SELECT MIN(id) FROM journal_entry_lines WHERE journal_entry_id = " + kEntry + ")";
  struct Case {
    std::string what;
    std::string sql;
  };
  const Case cases[] = {
      {"an amount changed", "UPDATE journal_entry_lines SET debit_amount = 70.25 WHERE id = " + kLine},
      {"a line moved to another account",
       "UPDATE journal_entry_lines SET account_id = (SELECT id FROM accounts WHERE account_number = '6300') "
       "WHERE id = " + kLine},
      {"an entry moved to another month", "UPDATE journal_entries SET entry_date = '2024-09-02' WHERE id = " + kEntry},
      {"a line added",
       "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) SELECT " + kEntry +
           ", id, 5, 0 FROM accounts WHERE account_number = '6200'"},
      {"a line removed", "DELETE FROM journal_entry_lines WHERE id = " + kLine},
      {"a line's class and location changed",
       "UPDATE journal_entry_lines SET class_id = 9, location_id = 8 WHERE id = " + kLine},
      {"an entry and its lines removed",
       "DELETE FROM journal_entry_lines WHERE journal_entry_id = " + kEntry + "; DELETE FROM journal_entries WHERE id = " +
           kEntry},
  };
  const auto span = DateSpan::through("2024-12-31");
  const auto running_balances_agree = [&] {
    return scalar_int("SELECT COUNT(*) FROM accounts a WHERE CAST(round(a.current_balance * 100) AS INTEGER) != "
                      "COALESCE((SELECT SUM(CAST(round(l.debit_amount * 100) AS INTEGER)) - "
                      "SUM(CAST(round(l.credit_amount * 100) AS INTEGER)) FROM journal_entry_lines l JOIN "
                      "journal_entries e ON e.id = l.journal_entry_id WHERE l.account_id = a.id), 0)") == 0;
  };
  // The totals by class and location hold what their lines add up to, key by key.
  const auto dimensions_agree = [&] {
    const std::string kept =
        "SELECT month, account_id, class_id, location_id, lines, debit_cents, credit_cents FROM perf_dimension_months "
        "WHERE lines != 0";
    const std::string fresh =
        "SELECT substr(e.entry_date, 1, 7), l.account_id, COALESCE(l.class_id, 0), COALESCE(l.location_id, 0), "
        "COUNT(*), SUM(CAST(round(l.debit_amount * 100) AS INTEGER)), SUM(CAST(round(l.credit_amount * 100) AS "
        "INTEGER)) FROM journal_entry_lines l JOIN journal_entries e ON e.id = l.journal_entry_id GROUP BY 1, 2, 3, 4";
    return rows_apart(kept, fresh) == 0;
  };
  for (const bool reopen : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{} ({})", c.what, reopen ? "reopened" : "a hosted session starting"));
      exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries");
      {
        auto conn = db->lock();
        ASSERT_TRUE(db::rebuild_month_balances(conn));
      }
      post(entry("S-1", "2024-03-10", {{"6200", 60, 0}, {"1000", 0, 60}}));
      post(entry("S-2", "2024-04-11", {{"6300", 12.5, 0}, {"1000", 0, 12.5}}));
      ASSERT_EQ(ledger(span), plain(span));
      behind_the_back(c.sql);
      if (reopen) {
        const auto path = db->path();
        db.reset();
        db = db::Database::open(path).value();
      } else {
        auto conn = db->lock();
        ASSERT_TRUE(db::check_month_balances(conn));
      }
      EXPECT_EQ(ledger(span), plain(span));
      EXPECT_EQ(ledger(DateSpan::through("2024-03-31")), plain(DateSpan::through("2024-03-31")));
      EXPECT_EQ(ledger(DateSpan::through("2024-03-12")), plain(DateSpan::through("2024-03-12")));
      EXPECT_EQ(ledger(DateSpan::between("2024-09-01", "2024-09-10")), plain(DateSpan::between("2024-09-01", "2024-09-10")));
      EXPECT_TRUE(running_balances_agree());
      EXPECT_TRUE(dimensions_agree());
      // The program's own writes afterwards keep the totals and the stamp as before.
      post(entry("S-3", "2024-05-12", {{"6200", 1.01, 0}, {"1000", 0, 1.01}}));
      EXPECT_EQ(ledger(span), plain(span));
      const auto path = db->path();
      db.reset();
      db = db::Database::open(path).value();
      EXPECT_EQ(ledger(span), plain(span));
    }
  }
}

// The file counts every write to the lines, entries and reconciliation items, whoever makes it,
// and the stamp keeps the count it covers. A bare connection's insert, change of an amount or
// removal leaves the two apart, which the opening and a hosted session's start see without a line
// read; the totals are then checked and made again. While the two agree, neither reads the lines.
TEST_F(MonthBalancesTest, ABareWriteLeavesTheCountOfWritesApartAndIsCaughtByIt) {
  // Each leaves the entry balanced, so that the books' every other rule still holds.
  const std::string kEntry = "(SELECT id FROM journal_entries WHERE entry_number = 'W-1')";
  struct Case {
    std::string what;
    std::string sql;
  };
  const Case cases[] = {
      {"lines inserted",
       "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) SELECT " + kEntry +
           ", id, CASE account_number WHEN '6200' THEN 5 ELSE 0 END, CASE account_number WHEN '1000' THEN 5 ELSE 0 "
           "END FROM accounts WHERE account_number IN ('6200', '1000')"},
      {"an amount updated",
       "UPDATE journal_entry_lines SET debit_amount = CASE WHEN debit_amount > 0 THEN 70.25 ELSE 0 END, "
       "credit_amount = CASE WHEN credit_amount > 0 THEN 70.25 ELSE 0 END WHERE journal_entry_id = " + kEntry},
      {"an entry deleted",
       "DELETE FROM journal_entry_lines WHERE journal_entry_id = " + kEntry + "; DELETE FROM journal_entries WHERE id = " +
           kEntry},
  };
  const auto span = DateSpan::through("2024-12-31");
  const auto even = [&] { return scalar_int("SELECT writes = covered FROM perf_line_writes WHERE id = 1") == 1; };
  const auto bare = [&](const std::string& sql) {
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db->path().string().c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(conn);
  };
  const auto path = db->path();
  const auto reopen = [&] {
    db.reset();
    db = db::Database::open(path).value();
  };
  for (const bool at_opening : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{} ({})", c.what, at_opening ? "reopened" : "a hosted session starting"));
      exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries");
      {
        auto conn = db->lock();
        ASSERT_TRUE(db::rebuild_month_balances(conn));
      }
      post(entry("W-1", "2024-03-10", {{"6200", 60, 0}, {"1000", 0, 60}}));
      post(entry("W-2", "2024-04-11", {{"6300", 12.5, 0}, {"1000", 0, 12.5}}));
      ASSERT_TRUE(even());
      // The usual opening, and a session starting after another connection of this program
      // wrote: the count agrees, and no line is read to know it.
      const auto before = db::kept::stamp_checks_made();
      reopen();
      {
        auto peer = db::Database::open(path).value();
        ASSERT_TRUE(ledger_service::post(*peer, entry("W-3", "2024-05-02", {{"6200", 2, 0}, {"1000", 0, 2}})));
      }
      {
        auto conn = db->lock();
        ASSERT_TRUE(db::check_month_balances(conn));
      }
      EXPECT_EQ(db::kept::stamp_checks_made(), before);
      ASSERT_TRUE(even());

      bare(c.sql);
      EXPECT_FALSE(even());
      if (at_opening) {
        reopen();
      } else {
        auto conn = db->lock();
        ASSERT_TRUE(db::check_month_balances(conn));
      }
      EXPECT_EQ(ledger(span), plain(span));
      EXPECT_EQ(ledger(DateSpan::through("2024-03-31")), plain(DateSpan::through("2024-03-31")));
      EXPECT_TRUE(books_invariants(*db));
      EXPECT_TRUE(even());
    }
  }
}

// A file of the version before the count (no table, no triggers), or one whose triggers were
// dropped or changed by hand, is checked against its lines once: where the stamp matches the
// totals stand and the file gets the count; where it does not they are made again. From then on
// the count answers, and a bare write moves it.
TEST_F(MonthBalancesTest, AFileWithoutTheCountIsCheckedInFullOnceAndThenCarriesIt) {
  std::string drop_all = "DROP TABLE perf_line_writes;";
  for (const char* name : {"line_insert", "line_delete", "line_update", "entry_insert", "entry_delete", "entry_update",
                           "item_insert", "item_delete", "item_update"})
    drop_all += fmt::format("DROP TRIGGER perf_line_writes_{};", name);
  struct Case {
    std::string what;
    std::string sql;
  };
  const Case cases[] = {
      {"a file of the version before", drop_all},
      {"the same, with a line changed behind its back",
       drop_all + "UPDATE journal_entry_lines SET debit_amount = CASE WHEN debit_amount > 0 THEN 61 ELSE 0 END, "
                  "credit_amount = CASE WHEN credit_amount > 0 THEN 61 ELSE 0 END WHERE journal_entry_id = "
                  "(SELECT id FROM journal_entries WHERE entry_number = 'F-1')"},
      {"one trigger dropped", "DROP TRIGGER perf_line_writes_line_update"},
      {"one trigger made to count nothing",
       "DROP TRIGGER perf_line_writes_line_delete; CREATE TRIGGER perf_line_writes_line_delete AFTER DELETE ON "
       "journal_entry_lines BEGIN SELECT 1; END"},
  };
  const auto span = DateSpan::through("2024-12-31");
  const auto path = db->path();
  const auto reopen = [&] {
    db.reset();
    db = db::Database::open(path).value();
  };
  const auto triggers = [&] {
    return scalar_int("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'perf_line_writes_%'");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries");
    {
      auto conn = db->lock();
      ASSERT_TRUE(db::rebuild_month_balances(conn));
    }
    post(entry("F-1", "2024-03-10", {{"6200", 60, 0}, {"1000", 0, 60}}));
    post(entry("F-2", "2024-04-11", {{"6300", 12.5, 0}, {"1000", 0, 12.5}}));
    db.reset();
    {
      sqlite3* bare = nullptr;
      ASSERT_EQ(sqlite3_open_v2(path.string().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      char* error = nullptr;
      EXPECT_EQ(sqlite3_exec(bare, c.sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
      sqlite3_free(error);
      sqlite3_close(bare);
    }
    auto before = db::kept::stamp_checks_made();
    db = db::Database::open(path).value();
    EXPECT_EQ(db::kept::stamp_checks_made(), before + 1);
    EXPECT_EQ(ledger(span), plain(span));
    EXPECT_TRUE(books_invariants(*db));
    EXPECT_EQ(triggers(), 9);
    EXPECT_EQ(scalar_int("SELECT writes = covered FROM perf_line_writes WHERE id = 1"), 1);
    // Checked once: the next opening reads no line.
    before = db::kept::stamp_checks_made();
    reopen();
    EXPECT_EQ(db::kept::stamp_checks_made(), before);
    // And the file's own triggers count what a bare connection writes.
    {
      sqlite3* bare = nullptr;
      ASSERT_EQ(sqlite3_open_v2(path.string().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(bare,
                             "UPDATE journal_entry_lines SET debit_amount = debit_amount * 2, credit_amount = "
                             "credit_amount * 2 WHERE journal_entry_id = (SELECT id FROM journal_entries WHERE "
                             "entry_number = 'F-2')",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(bare);
    }
    EXPECT_EQ(scalar_int("SELECT writes - covered FROM perf_line_writes WHERE id = 1"), 2);
    reopen();
    EXPECT_EQ(ledger(span), plain(span));
  }
}

// A program of an earlier version shares the file: it keeps the month totals and the first pair of
// the stamp's marks, but knows nothing of the day totals. Whatever it leaves (a file of its own, a
// line it wrote, a rebuild of its own), the totals by day are made again at the next opening, and
// a date inside a month reads what the lines say.
TEST_F(MonthBalancesTest, WhatAnEarlierVersionWroteIsCaughtAndTheDaysAreMadeAgain) {
  const std::string kEntry = "(SELECT id FROM journal_entries WHERE entry_number = 'E-1')";
  // Its own connection's triggers: the first pair of marks only.
  const std::string kEarlierTriggers =
      "CREATE TEMP TRIGGER earlier_line_insert AFTER INSERT ON main.journal_entry_lines BEGIN "
      "UPDATE perf_lines_stamp SET lines = lines + 1, line_marks = line_marks + vq_mark(NEW.id, "
      "NEW.journal_entry_id, NEW.account_id, NEW.debit_amount, NEW.credit_amount, NEW.class_id, NEW.location_id) "
      "WHERE id = 1; END;";
  // An entry's two lines written as it writes them, with the month totals it keeps.
  std::string kEarlierLines;
  for (const auto& [number, debit, credit] : {std::tuple{"6200", 5, 0}, std::tuple{"1000", 0, 5}})
    kEarlierLines += fmt::format(
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) SELECT {0}, id, "
        "{2}, {3} FROM accounts WHERE account_number = '{1}';"
        "INSERT INTO perf_account_months (account_id, month, debit_cents, credit_cents) SELECT id, '2024-03', {2}00, "
        "{3}00 FROM accounts WHERE account_number = '{1}' ON CONFLICT (account_id, month) DO UPDATE SET "
        "debit_cents = debit_cents + {2}00, credit_cents = credit_cents + {3}00;"
        "INSERT INTO perf_dimension_months (month, account_id, class_id, location_id, lines, debit_cents, "
        "credit_cents) SELECT '2024-03', id, 0, 0, 1, {2}00, {3}00 FROM accounts WHERE account_number = '{1}' "
        "ON CONFLICT (month, account_id, class_id, location_id) DO UPDATE SET lines = lines + 1, "
        "debit_cents = debit_cents + {2}00, credit_cents = credit_cents + {3}00;",
        kEntry, number, debit, credit);
  struct Case {
    std::string what;
    std::string sql;
  };
  const Case cases[] = {
      {"its file, without the day totals or the second pair",
       "CREATE TABLE earlier_stamp AS SELECT id, lines, line_marks, entries, entry_marks FROM perf_lines_stamp; "
       "DROP TABLE perf_lines_stamp; ALTER TABLE earlier_stamp RENAME TO perf_lines_stamp; "
       "DROP TABLE perf_account_day_lines; DROP TABLE perf_dimension_days; DROP TABLE perf_dimension_totals"},
      {"its stamp without the second pair, beside day totals it did not keep",
       "CREATE TABLE earlier_stamp AS SELECT id, lines, line_marks, entries, entry_marks FROM perf_lines_stamp; "
       "DROP TABLE perf_lines_stamp; ALTER TABLE earlier_stamp RENAME TO perf_lines_stamp; "
       "DELETE FROM perf_account_day_lines; DELETE FROM perf_dimension_days"},
      {"lines it wrote", kEarlierTriggers + kEarlierLines},
      {"its rebuild, which leaves the second pair empty",
       "UPDATE perf_lines_stamp SET day_line_marks = NULL, day_entry_marks = NULL; DELETE FROM perf_account_day_lines; "
       "DELETE FROM perf_dimension_days"},
  };
  const std::vector<DateSpan> spans{DateSpan::through("2024-03-12"), DateSpan::between("2024-03-05", "2024-03-25"),
                                    DateSpan::through("2024-03-31"), DateSpan::before("2024-04-20")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries");
    {
      auto conn = db->lock();
      ASSERT_TRUE(db::rebuild_month_balances(conn));
    }
    post(entry("E-1", "2024-03-10", {{"6200", 60, 0}, {"1000", 0, 60}}));
    post(entry("E-2", "2024-04-11", {{"6300", 12.5, 0}, {"1000", 0, 12.5}}));
    {
      sqlite3* bare = nullptr;
      ASSERT_EQ(sqlite3_open_v2(db->path().string().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      ASSERT_EQ(db::register_cents_function(bare), SQLITE_OK);
      char* error = nullptr;
      EXPECT_EQ(sqlite3_exec(bare, c.sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
      sqlite3_free(error);
      sqlite3_close(bare);
    }
    const auto path = db->path();
    db.reset();
    db = db::Database::open(path).value();
    for (const auto& span : spans) EXPECT_EQ(ledger(span), plain(span)) << span.from << " " << span.to;
    EXPECT_TRUE(books_invariants(*db));
    // Its own writes afterwards keep both pairs alike.
    post(entry("E-3", "2024-03-14", {{"6200", 1.01, 0}, {"1000", 0, 1.01}}));
    EXPECT_EQ(scalar_int("SELECT day_line_marks = line_marks AND day_entry_marks = entry_marks FROM perf_lines_stamp"),
              1);
  }
}

// A program of the version before the totals by day with their line counts and by the entry's
// names shares the file: it keeps both earlier pairs of the stamp's marks, but an entry's
// customer, vendor or source it changes moves neither, and its own rebuild makes the stamp
// without the third pair. Either way the totals are made again at the next opening.
TEST_F(MonthBalancesTest, WhatAProgramWithoutTheTotalsByNameWroteIsCaught) {
  exec("INSERT INTO customers (id, company_name) VALUES (1, 'Acme'), (2, 'Birch')");
  struct Case {
    std::string what;
    std::string sql;
  };
  const Case cases[] = {
      {"an entry given another customer and source",
       "UPDATE journal_entries SET customer_id = 2, source_type = 'import' WHERE entry_number = 'E-1'"},
      {"a line it wrote with both earlier pairs",
       "CREATE TEMP TRIGGER earlier_line AFTER INSERT ON main.journal_entry_lines BEGIN UPDATE perf_lines_stamp "
       "SET lines = lines + 1, line_marks = line_marks + vq_mark(NEW.id, NEW.journal_entry_id, NEW.account_id, "
       "NEW.debit_amount, NEW.credit_amount, NEW.class_id, NEW.location_id), day_line_marks = day_line_marks + "
       "vq_mark(NEW.id, NEW.journal_entry_id, NEW.account_id, NEW.debit_amount, NEW.credit_amount, NEW.class_id, "
       "NEW.location_id) WHERE id = 1; END; "
       "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
       "SELECT je.id, a.id, 0, 0 FROM journal_entries je, accounts a WHERE je.entry_number = 'E-2' "
       "AND a.account_number = '6200'"},
      {"its rebuild, whose stamp has no third pair",
       "CREATE TABLE earlier_stamp AS SELECT id, lines, line_marks, entries, entry_marks, day_line_marks, "
       "day_entry_marks FROM perf_lines_stamp; DROP TABLE perf_lines_stamp; "
       "ALTER TABLE earlier_stamp RENAME TO perf_lines_stamp; DELETE FROM perf_party_days"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries");
    {
      auto conn = db->lock();
      ASSERT_TRUE(db::rebuild_month_balances(conn));
    }
    auto e1 = entry("E-1", "2024-03-10", {{"6200", 60, 0}, {"1000", 0, 60}}, "invoice", 1);
    e1.customer_id = 1;
    post(e1);
    post(entry("E-2", "2024-03-11", {{"6300", 12.5, 0}, {"1000", 0, 12.5}}));
    {
      sqlite3* bare = nullptr;
      ASSERT_EQ(sqlite3_open_v2(db->path().string().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      ASSERT_EQ(db::register_cents_function(bare), SQLITE_OK);
      char* error = nullptr;
      EXPECT_EQ(sqlite3_exec(bare, c.sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
      sqlite3_free(error);
      sqlite3_close(bare);
    }
    const auto path = db->path();
    db.reset();
    db = db::Database::open(path).value();
    EXPECT_TRUE(books_invariants(*db));
    EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM perf_party_days WHERE lines != 0"), 2);
  }
}

// A build of the totals in steps, stopped before it adds its sums for as long as the test wants:
// the company is open and in use while its totals are not ready.
class HeldBuild {
 public:
  explicit HeldBuild(db::BuildHold at = db::BuildHold::summed) {
    db::set_month_totals_build_in_steps_from(1);
    db::set_month_totals_build_hold(
        [this] {
          std::unique_lock g(mutex_);
          held_ = true;
          changed_.notify_all();
          changed_.wait(g, [&] { return released_; });
        },
        at);
  }
  ~HeldBuild() {
    release();
    db::set_month_totals_build_hold({});
    db::set_month_totals_build_in_steps_from(50'000);
  }
  // Whether the build reached its hold within a few seconds.
  bool wait_held() {
    std::unique_lock g(mutex_);
    return changed_.wait_for(g, std::chrono::seconds(20), [&] { return held_; });
  }
  void release() {
    std::lock_guard g(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// A file whose totals must be built opens without waiting for the build; until the build is done
// every figure comes from the lines (or from the tables by account, where the opening summed those
// itself), the same as after it, and what is written meanwhile is in the totals it leaves.
TEST_F(MonthBalancesTest, AFileWhoseTotalsMustBeBuiltOpensAtOnceAndReadsLinesUntilTheyAre) {
  struct Case {
    std::string what;
    std::string sql;
  };
  const Case cases[] = {
      {"totals missing", "DROP TABLE perf_account_months"},
      {"an entry moved to another month behind the program's back",
       "UPDATE journal_entries SET entry_date = '2024-05-05' WHERE entry_number = 'B-4'"},
      {"a build left unfinished", "INSERT INTO perf_totals_build (id, token) VALUES (1, 42)"},
  };
  const std::vector<DateSpan> spans{DateSpan::through("2024-01-31"), DateSpan::through("2024-02-15"),
                                    DateSpan::through("2024-12-31"), DateSpan::between("2024-02-10", "2024-03-20"),
                                    DateSpan::before("2024-03-01")};
  const auto all_spans = [&] {
    std::vector<Cents> out;
    for (const auto& span : spans) out.push_back(ledger(span));
    return out;
  };
  const auto all_plain = [&] {
    std::vector<Cents> out;
    for (const auto& span : spans) out.push_back(plain(span));
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries");
    {
      auto conn = db->lock();
      ASSERT_TRUE(db::rebuild_month_balances(conn));
    }
    post(entry("B-1", "2024-01-15", {{"1000", 100.25, 0}, {"3000", 0, 100.25}}));
    const auto moved = post(entry("B-2", "2024-02-10", {{"6200", 40, 0}, {"1000", 0, 40}}));
    post(entry("B-3", "2024-02-20", {{"1200", 75.5, 0}, {"4000", 0, 75.5}}, "deposit", 501));
    post(entry("B-4", "2024-03-05", {{"6200", 12.34, 0}, {"2000", 0, 12.34}}));
    // By a bare connection, which keeps neither the totals nor their stamp.
    {
      sqlite3* bare = nullptr;
      ASSERT_EQ(sqlite3_open_v2(db->path().string().c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      char* error = nullptr;
      EXPECT_EQ(sqlite3_exec(bare, c.sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
      sqlite3_free(error);
      sqlite3_close(bare);
    }

    const auto wiping = scalar_int("PRAGMA secure_delete");
    HeldBuild hold;
    const auto path = db->path();
    db.reset();
    db = db::Database::open(path).value();
    ASSERT_TRUE(hold.wait_held());
    {
      auto conn = db->lock();
      EXPECT_FALSE(db::month_totals_ready(conn));
    }
    // The totals were emptied without wiping their pages; what the user deletes still is wiped.
    EXPECT_EQ(scalar_int("PRAGMA secure_delete"), wiping);
    EXPECT_EQ(all_spans(), all_plain());
    EXPECT_TRUE(listed_balances_agree());
    // Written while the build has summed the lines but not yet added them: a new entry, an
    // entry moved to another month with new amounts, and an entry removed.
    post(entry("B-5", "2024-02-28", {{"6200", 9.99, 0}, {"1000", 0, 9.99}}));
    ASSERT_TRUE(ledger_service::replace(*db, moved, std::string("Moved"), "2024-04-02",
                                        entry("B-2", "2024-04-02", {{"6300", 41, 0}, {"1000", 0, 41}}).lines));
    ASSERT_TRUE(ledger_service::remove(*db, "deposit", 501));
    const auto during = all_spans();
    EXPECT_EQ(during, all_plain());
    EXPECT_TRUE(listed_balances_agree());
    // The same from the lines themselves where the file lacks the index by entry with amounts
    // (made again at the next opening).
    exec("DROP INDEX perf_journal_lines_entry_amounts");
    EXPECT_TRUE(listed_balances_agree());
    auto tb_during = ledger_service::trial_balance(*db, "2024-12-31");
    ASSERT_TRUE(tb_during);

    hold.release();
    ASSERT_TRUE(db::wait_for_month_totals(*db));
    {
      auto conn = db->lock();
      EXPECT_TRUE(db::month_totals_ready(conn));
    }
    // The totals by name are whole once the build is done, not left to the first summary.
    EXPECT_EQ(scalar_int("SELECT whole FROM perf_party_totals_kept WHERE id = 1"), 1);
    EXPECT_EQ(all_spans(), during);
    auto tb_after = ledger_service::trial_balance(*db, "2024-12-31");
    ASSERT_TRUE(tb_after);
    EXPECT_EQ(json(*tb_after).dump(), json(*tb_during).dump());
    EXPECT_TRUE(listed_balances_agree());
    EXPECT_TRUE(books_invariants(*db));
    // The stamp the build left matches the lines: the next opening has nothing to build.
    db.reset();
    db = db::Database::open(path).value();
    {
      auto conn = db->lock();
      EXPECT_TRUE(db::month_totals_ready(conn));
    }
    EXPECT_EQ(all_spans(), during);
  }
}

// An opening whose totals must all be made again sums the tables by account itself, on several
// readers of one state of the file, before it returns: the account list and the balances by day
// are right to the cent at once, while the rest is still being built, and after it; an entry
// posted during the build shows in them. The lines are many entries' in stretches, some written
// after their entry's neighbours' (an entry replaced), one on no account above 0 (which the index
// by entry the readers read leaves out) and one whose entry is not there (left out, as a join to
// the entries leaves it).
TEST_F(MonthBalancesTest, AnOpeningThatMustBuildTheTotalsListsEveryBalanceRightFromItsFirstScreen) {
  // The line whose entry is gone is no posting's: the books' own check would rightly find it.
  check_books_after = false;
  const char* const accounts[] = {"1000", "1200", "2000", "3000", "4000", "6200", "6300"};
  std::vector<std::int64_t> posted;
  for (int i = 0; i < 240; ++i) {
    const auto date = fmt::format("2024-{:02}-{:02}", 1 + i % 12, 1 + (i * 7) % 28);
    const double a = 1.01 * (i + 1), b = 0.37 * (i % 9 + 1);
    posted.push_back(post(entry(fmt::format("P-{}", i), date,
                                {{accounts[i % 7], a, 0}, {accounts[(i + 3) % 7], b, 0},
                                 {accounts[(i + 5) % 7], 0, a + b}})));
  }
  // Lines of early entries written again, now with the highest ids.
  for (int i = 0; i < 240; i += 37)
    ASSERT_TRUE(ledger_service::replace(*db, posted[i], std::string("Again"), "2024-02-29",
                                        entry("P", "2024-02-29", {{"6300", 3.33, 0}, {"1000", 0, 3.33}}).lines));
  behind_the_back(fmt::format(
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) VALUES "
      "({0}, 0, 2.5, 0), ({0}, {1}, 0, 2.5), ({2}, {1}, 99, 0); DROP TABLE perf_account_months",
      posted[5], account_id("1000"), posted.back() + 1000));

  // Every kept row by account and day against the lines.
  const auto days_apart = [&] {
    constexpr std::string_view kKept =
        "SELECT day, account_id, debit_cents, credit_cents FROM perf_account_day_lines "
        "WHERE debit_cents != 0 OR credit_cents != 0";
    constexpr std::string_view kLines =
        "SELECT je.entry_date, jel.account_id, SUM(vq_cents(jel.debit_amount)) AS d, "
        "SUM(vq_cents(jel.credit_amount)) AS c FROM journal_entry_lines jel JOIN journal_entries je "
        "ON je.id = jel.journal_entry_id GROUP BY 1, 2 HAVING d != 0 OR c != 0";
    return rows_apart(kKept, kLines);
  };

  HeldBuild hold(db::BuildHold::summed);
  const auto path = db->path();
  db.reset();
  db = db::Database::open(path).value();
  // Asked at once: the build has not read a line yet.
  EXPECT_TRUE(listed_balances_agree());
  ASSERT_TRUE(hold.wait_held());
  // The tables by account stand from the opening itself, wherever the process may run on more
  // than one core; elsewhere they wait for the build, and the list reads the lines meanwhile.
  bool summed_at_opening = false;
  {
    auto conn = db->lock();
    EXPECT_FALSE(db::month_totals_ready(conn));
    summed_at_opening = db::account_totals_ready(conn);
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 1) {
      EXPECT_TRUE(summed_at_opening);
    }
  }
  EXPECT_TRUE(listed_balances_agree());
  if (summed_at_opening) {
    EXPECT_EQ(days_apart(), 0);
  }
  const auto listed_cents = [&](std::string_view number) -> std::int64_t {
    auto listed = account_service::list_all_accounts(*db);
    if (listed)
      for (const auto& a : *listed)
        if (a.account_number == number) return money::to_cents(a.current_balance).value_or(-1);
    ADD_FAILURE() << number << " not listed";
    return -1;
  };
  const auto before = listed_cents("6200");
  post(entry("DURING", "2024-07-04", {{"6200", 12.34, 0}, {"1000", 0, 12.34}}));
  EXPECT_EQ(listed_cents("6200"), before + 1234);
  EXPECT_TRUE(listed_balances_agree());
  if (summed_at_opening) {
    EXPECT_EQ(days_apart(), 0);
  }

  hold.release();
  ASSERT_TRUE(db::wait_for_month_totals(*db));
  {
    auto conn = db->lock();
    EXPECT_TRUE(db::month_totals_ready(conn));
  }
  EXPECT_TRUE(listed_balances_agree());
  EXPECT_EQ(days_apart(), 0);
}

// A company closed while its totals are being built leaves them marked as not ready; the next
// opening builds them again from the start.
// A large file without the count of writes (of the version before it, or with its triggers
// dropped) opens without reading a line either: the count is made whole at the opening, and the
// stamps are checked against the lines beside the company's use, the figures read from the lines
// meanwhile. Stamps that agree then stand; others are made again.
TEST_F(MonthBalancesTest, ALargeFileWithoutTheCountIsCheckedBesideTheCompanysUse) {
  std::string drop_all = "DROP TABLE perf_line_writes;";
  for (const char* name : {"line_insert", "line_delete", "line_update", "entry_insert", "entry_delete", "entry_update",
                           "item_insert", "item_delete", "item_update"})
    drop_all += fmt::format("DROP TRIGGER perf_line_writes_{};", name);
  struct Case {
    const char* what;
    std::string sql;
  };
  const Case cases[] = {
      {"a file of the version before", drop_all},
      {"the same, with a line changed behind its back",
       drop_all + "UPDATE journal_entry_lines SET debit_amount = CASE WHEN debit_amount > 0 THEN 61 ELSE 0 END, "
                  "credit_amount = CASE WHEN credit_amount > 0 THEN 61 ELSE 0 END WHERE journal_entry_id = "
                  "(SELECT id FROM journal_entries WHERE entry_number = 'L-1')"},
      {"one trigger dropped", "DROP TRIGGER perf_line_writes_entry_update"},
  };
  const auto span = DateSpan::through("2024-12-31");
  const auto path = db->path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries");
    {
      auto conn = db->lock();
      ASSERT_TRUE(db::rebuild_month_balances(conn));
    }
    post(entry("L-1", "2024-03-10", {{"6200", 60, 0}, {"1000", 0, 60}}));
    post(entry("L-2", "2024-04-11", {{"6300", 12.5, 0}, {"1000", 0, 12.5}}));
    db.reset();
    behind_the_back_of(path, c.sql);
    const auto before = db::kept::stamp_checks_made();
    {
      HeldBuild hold(db::BuildHold::checked);
      db = db::Database::open(path).value();
      // Held once the build has checked: the opening handed the check to it.
      ASSERT_TRUE(hold.wait_held());
      {
        auto conn = db->lock();
        EXPECT_FALSE(db::month_totals_ready(conn));
        EXPECT_FALSE(db::account_totals_ready(conn));
      }
      EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                           "'perf_line_writes_%'"),
                9);
      EXPECT_EQ(ledger(span), plain(span));
      post(entry("L-3", "2024-04-12", {{"6300", 2.5, 0}, {"1000", 0, 2.5}}));
      EXPECT_EQ(ledger(span), plain(span));
      hold.release();
      ASSERT_TRUE(db::wait_for_month_totals(*db));
    }
    EXPECT_EQ(db::kept::stamp_checks_made(), before + 1);
    {
      auto conn = db->lock();
      EXPECT_TRUE(db::month_totals_ready(conn));
    }
    EXPECT_EQ(ledger(span), plain(span));
    EXPECT_EQ(scalar_int("SELECT writes = covered FROM perf_line_writes WHERE id = 1"), 1);
    EXPECT_TRUE(books_invariants(*db));
  }
}

TEST_F(MonthBalancesTest, ABuildStoppedByClosingIsMadeAgainAtTheNextOpening) {
  post(entry("C-1", "2024-01-15", {{"1000", 10, 0}, {"3000", 0, 10}}));
  post(entry("C-2", "2024-02-15", {{"6200", 4, 0}, {"1000", 0, 4}}));
  const auto expected = ledger(DateSpan::through("2024-12-31"));
  exec("DROP TABLE perf_account_months");
  const auto path = db->path();
  {
    HeldBuild hold;
    db.reset();
    db = db::Database::open(path).value();
    ASSERT_TRUE(hold.wait_held());
    // Closing stops the build; the hold is let go from another thread once the stop is asked.
    std::thread closer([&] { db.reset(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hold.release();
    closer.join();
  }
  db = db::Database::open(path).value();
  ASSERT_TRUE(db::wait_for_month_totals(*db));
  EXPECT_EQ(ledger(DateSpan::through("2024-12-31")), expected);
  EXPECT_TRUE(books_invariants(*db));
}

// The worksheet days cannot come from the sums by day, class and location (those do not know which
// reconciliation holds a line), so a build in steps reads them from the lines itself: lines
// cleared before the build and lines cleared, uncleared or written while it is held all end up
// under the right holder.
TEST_F(MonthBalancesTest, ABuildInStepsCountsTheWorksheetDaysUnderTheReconciliationHoldingEachLine) {
  post(entry("W-1", "2024-01-15", {{"1000", 100, 0}, {"3000", 0, 100}}));
  post(entry("W-2", "2024-01-20", {{"6200", 30, 0}, {"1000", 0, 30}}));
  post(entry("W-3", "2024-02-03", {{"6200", 7.25, 0}, {"1000", 0, 7.25}}));
  exec("INSERT INTO bank_accounts (name, ledger_account_id) SELECT 'Operating', id FROM accounts "
       "WHERE account_number = '1000'");
  exec("INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance) "
       "SELECT id, '2024-01-31', 70 FROM bank_accounts WHERE name = 'Operating'");
  const auto bank_line = [&](const std::string& number) {
    return scalar_int(fmt::format("SELECT jel.id FROM journal_entry_lines jel JOIN journal_entries je ON je.id = "
                                  "jel.journal_entry_id JOIN accounts a ON a.id = jel.account_id "
                                  "WHERE je.entry_number = '{}' AND a.account_number = '1000'",
                                  number));
  };
  const auto clear = [&](const std::string& number) {
    exec(fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                     "SELECT MAX(id), {} FROM bank_reconciliations",
                     bank_line(number)));
  };
  clear("W-1");
  clear("W-2");
  const auto held_by = [&](std::int64_t holder) {
    return scalar_int("SELECT COALESCE(SUM(w.lines), 0) FROM perf_worksheet_days w JOIN accounts a ON "
                      "a.id = w.account_id WHERE a.account_number = '1000' AND (w.reconciliation_id != 0) = ?1",
                      holder);
  };
  exec("DROP TABLE perf_account_months");
  const auto path = db->path();
  HeldBuild hold;
  db.reset();
  db = db::Database::open(path).value();
  ASSERT_TRUE(hold.wait_held());
  // Written while the build is held: one line uncleared, one cleared, and a new line.
  exec(fmt::format("DELETE FROM bank_reconciliation_items WHERE journal_entry_line_id = {}", bank_line("W-2")));
  clear("W-3");
  post(entry("W-4", "2024-02-10", {{"1000", 5, 0}, {"4000", 0, 5}}));
  hold.release();
  ASSERT_TRUE(db::wait_for_month_totals(*db));
  {
    auto conn = db->lock();
    EXPECT_TRUE(db::month_totals_ready(conn));
  }
  EXPECT_EQ(held_by(1), 2);  // W-1 and W-3
  EXPECT_EQ(held_by(0), 2);  // W-2 and W-4
  EXPECT_TRUE(books_invariants(*db));
}

// A build adds the tables by account as soon as it has read the lines once, ahead of the rest,
// and the rest in pieces: from then the balances read those while the sums by class and location
// still come from the lines (also once some of their pieces are added), each the same as the
// lines give, and what is written meanwhile ends up in all of them.
TEST_F(MonthBalancesTest, TheTablesByAccountAreReadBeforeTheRestOfTheBuildIsAdded) {
  post(entry("A-1", "2024-01-15", {{"1000", 100.25, 0}, {"3000", 0, 100.25}}));
  post(entry("A-2", "2024-02-20", {{"6200", 40, 0}, {"1000", 0, 40}}));
  exec("DROP TABLE perf_dimension_days");
  using Dimensions = std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>,
                              std::tuple<std::int64_t, std::int64_t, std::int64_t>>;
  const auto dimensions = [&](const char* from, const char* to) {
    auto c = db->lock();
    auto found = ledger_service::dimension_balances(c, from, to);
    EXPECT_TRUE(found);
    Dimensions out;
    if (found)
      for (const auto& d : *found)
        out[{d.account_id, d.class_id, d.location_id}] = {d.lines, d.cents.debit, d.cents.credit};
    return out;
  };
  const auto plain_dimensions = [&](const char* from, const char* to) {
    Dimensions out;
    auto c = db->lock();
    EXPECT_TRUE(db::query_each(
        c,
        "SELECT jel.account_id, COALESCE(jel.class_id, 0), COALESCE(jel.location_id, 0), COUNT(*), "
        "SUM(CAST(round(jel.debit_amount * 100) AS INTEGER)), SUM(CAST(round(jel.credit_amount * 100) AS INTEGER)) "
        "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
        "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 GROUP BY 1, 2, 3",
        [&](const db::Statement& st) -> Status {
          out[{*st.get_int64(0), *st.get_int64(1), *st.get_int64(2)}] = {*st.get_int64(3), *st.get_int64(4),
                                                                          *st.get_int64(5)};
          return {};
        },
        from, to));
    return out;
  };
  const auto agree = [&] {
    for (const auto& span : {DateSpan::through("2024-01-31"), DateSpan::through("2024-02-20"),
                             DateSpan::between("2024-01-16", "2024-02-25")})
      EXPECT_EQ(ledger(span), plain(span)) << span.from << " " << span.to;
    EXPECT_EQ(dimensions("2024-01-01", "2024-02-25"), plain_dimensions("2024-01-01", "2024-02-25"));
    auto accounts = account_service::list_all_accounts(*db);
    ASSERT_TRUE(accounts);
    for (const auto& a : *accounts)
      EXPECT_EQ(money::to_cents(a.current_balance),
                scalar_int("SELECT COALESCE(SUM(vq_cents(debit_amount)), 0) - COALESCE(SUM(vq_cents(credit_amount)), 0) "
                           "FROM journal_entry_lines WHERE account_id = ?1",
                           a.id))
          << a.account_number;
  };

  // Held with the tables by account added, and again with the first of the rest added too.
  int n = 0;
  for (const auto at : {db::BuildHold::accounts_added, db::BuildHold::piece_added}) {
    SCOPED_TRACE(n);
    exec("DROP TABLE IF EXISTS perf_dimension_days");
    HeldBuild hold(at);
    const auto path = db->path();
    db.reset();
    db = db::Database::open(path).value();
    ASSERT_TRUE(hold.wait_held());
    {
      auto conn = db->lock();
      EXPECT_TRUE(db::account_totals_ready(conn));
      EXPECT_FALSE(db::month_totals_ready(conn));
    }
    if (at == db::BuildHold::piece_added) {
      EXPECT_GT(scalar_int("SELECT COUNT(*) FROM perf_dimension_days"), 0);
    }
    agree();
    post(entry(fmt::format("A-3-{}", n++), "2024-02-25", {{"6200", 9.99, 0}, {"1000", 0, 9.99}}));
    agree();
    hold.release();
    ASSERT_TRUE(db::wait_for_month_totals(*db));
    {
      auto conn = db->lock();
      EXPECT_TRUE(db::month_totals_ready(conn));
    }
    agree();
    EXPECT_TRUE(books_invariants(*db));
  }
}

// A file whose count of writes shows writes the program did not keep opens without reading every
// line: its totals are marked, not emptied, and the stamps are checked beside the company's use.
// Until that check is done every figure comes from the lines (the tables by account too are not
// read); totals whose stamps agree then stand, others are made again; what is
// written meanwhile, by the company or by another program, is in the figures after it (the
// other program's write once the file is opened again).
TEST_F(MonthBalancesTest, TotalsWhoseCountIsUnevenAreCheckedBesideTheCompanysUse) {
  struct Case {
    const char* what;
    const char* sql;
    bool stand;  // whether the stamps still agree with the lines
  };
  const Case cases[] = {
      {"lines and an entry written again as they were",
       "UPDATE journal_entry_lines SET debit_amount = debit_amount; "
       "UPDATE journal_entries SET entry_date = entry_date WHERE entry_number = 'U-2'",
       true},
      {"an amount changed", "UPDATE journal_entry_lines SET debit_amount = 41 WHERE debit_amount = 40; "
                            "UPDATE journal_entry_lines SET credit_amount = 41 WHERE credit_amount = 40",
       false},
      {"an entry moved to another month", "UPDATE journal_entries SET entry_date = '2024-05-05' "
                                          "WHERE entry_number = 'U-2'",
       false},
  };
  const auto bare = [&](const std::string& sql) {
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db->path().string().c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(conn);
  };
  const std::vector<DateSpan> spans{DateSpan::through("2024-01-31"), DateSpan::through("2024-02-15"),
                                    DateSpan::through("2024-12-31"), DateSpan::between("2024-02-10", "2024-03-20")};
  const auto agree = [&] {
    for (const auto& span : spans) EXPECT_EQ(ledger(span), plain(span)) << span.from << " " << span.to;
    auto accounts = account_service::list_all_accounts(*db);
    ASSERT_TRUE(accounts);
    for (const auto& a : *accounts)
      EXPECT_EQ(money::to_cents(a.current_balance),
                scalar_int("SELECT COALESCE(SUM(vq_cents(l.debit_amount)), 0) - "
                           "COALESCE(SUM(vq_cents(l.credit_amount)), 0) FROM journal_entry_lines l "
                           "JOIN journal_entries e ON e.id = l.journal_entry_id WHERE l.account_id = ?1",
                           a.id))
          << a.account_number;
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries");
    {
      auto conn = db->lock();
      ASSERT_TRUE(db::rebuild_month_balances(conn));
    }
    post(entry("U-1", "2024-01-15", {{"1000", 100.25, 0}, {"3000", 0, 100.25}}));
    post(entry("U-2", "2024-02-10", {{"6200", 40, 0}, {"1000", 0, 40}}));
    post(entry("U-3", "2024-03-05", {{"6200", 12.34, 0}, {"2000", 0, 12.34}}));
    bare(c.sql);
    const auto checks = db::kept::stamp_checks_made();
    const auto path = db->path();
    {
      HeldBuild hold(db::BuildHold::checked);
      db.reset();
      db = db::Database::open(path).value();
      ASSERT_TRUE(hold.wait_held());
      {
        auto conn = db->lock();
        EXPECT_FALSE(db::month_totals_ready(conn));
        EXPECT_FALSE(db::account_totals_ready(conn));
      }
      agree();
      post(entry(fmt::format("U-4-{}", n), "2024-02-12", {{"6300", 9.99, 0}, {"1000", 0, 9.99}}));
      agree();
      // Another program's write after the check read the file: not in what it checked.
      bare("UPDATE journal_entry_lines SET debit_amount = 13.34 WHERE debit_amount = 12.34; "
           "UPDATE journal_entry_lines SET credit_amount = 13.34 WHERE credit_amount = 12.34");
      hold.release();
      ASSERT_TRUE(db::wait_for_month_totals(*db));
    }
    EXPECT_EQ(db::kept::stamp_checks_made(), checks + 1);
    {
      auto conn = db->lock();
      EXPECT_TRUE(db::month_totals_ready(conn));
    }
    // Totals that stood kept the other program's late write out of the count; totals made again
    // read it with the rest.
    EXPECT_EQ(scalar_int("SELECT writes - covered FROM perf_line_writes WHERE id = 1"), c.stand ? 2 : 0);
    if (c.stand) {
      db.reset();
      db = db::Database::open(path).value();
      ASSERT_TRUE(db::wait_for_month_totals(*db));
    }
    agree();
    EXPECT_TRUE(books_invariants(*db));
    EXPECT_EQ(scalar_int("SELECT writes = covered FROM perf_line_writes WHERE id = 1"), 1);
    ++n;
  }
}

// A build in steps sums the lines by account without joining them to their entries: each line
// finds its entry's date among the entries read once. Lines written by another program need not
// follow their entries' order, entries' ids may leave gaps, a line may outlive its entry, and
// an amount may be stored as text or as nothing; the tables by account made by the build's
// thread (totals missing, or found stale) hold what the lines say,
// before the rest of the build and after it.
TEST_F(MonthBalancesTest, ABuildInStepsFindsEachLinesEntryWhateverOrderTheyWereWrittenIn) {
  const auto entry_of = [](std::string_view number) {
    return fmt::format("(SELECT id FROM journal_entries WHERE entry_number = '{}')", number);
  };
  const auto account = [](std::string_view number) {
    return fmt::format("(SELECT id FROM accounts WHERE account_number = '{}')", number);
  };
  const auto line = [&](std::string_view entry, std::string_view number, std::string_view debit,
                        std::string_view credit) {
    return fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
                       "VALUES ({}, {}, {}, {});",
                       entry, account(number), debit, credit);
  };
  const auto new_entry = [](std::int64_t id, std::string_view number, std::string_view date) {
    return fmt::format("INSERT INTO journal_entries (id, entry_number, entry_date, is_posted) VALUES ({}, '{}', '{}', 1);",
                       id, number, date);
  };
  // `whole`: the books stay as the program keeps them (balanced, posted, every amount a figure),
  // so that the whole check of the books holds after the build; the others are held to what
  // their lines give.
  struct Case {
    std::string what;
    std::string sql;
    bool whole = true;
  };
  const Case cases[] = {
      {"lines of the first entry written after the last entry's",
       line(entry_of("S-1"), "6300", "7.5", "0") + line(entry_of("S-1"), "1000", "0", "7.5")},
      {"entries far past the others' ids, the later id's lines first",
       new_entry(900'000, "X-1", "2024-07-04") + new_entry(500'000, "X-2", "2024-03-10") +
           line("900000", "6200", "3", "0") + line("500000", "6300", "4.25", "0") + line("900000", "1000", "0", "3") +
           line("500000", "1000", "0", "4.25")},
      // The column's affinity makes a figure of any text that reads as one: only text that does
      // not is stored as text, and read as the number it starts with.
      {"an amount stored as text",
       fmt::format("UPDATE journal_entry_lines SET debit_amount = '61.00 USD' WHERE journal_entry_id = {0} AND "
                   "debit_amount > 0; UPDATE journal_entry_lines SET credit_amount = 61 WHERE journal_entry_id = {0} "
                   "AND credit_amount > 0",
                   entry_of("S-1")),
       false},
      {"a line whose entry is gone", "DELETE FROM journal_entries WHERE entry_number = 'S-2'", false},
      {"an amount stored as nothing",
       fmt::format("UPDATE journal_entry_lines SET credit_amount = NULL WHERE journal_entry_id = {} AND "
                   "debit_amount > 0",
                   entry_of("S-3")),
       false},
  };
  const std::vector<DateSpan> spans{DateSpan::through("2024-12-31"), DateSpan::through("2024-03-10"),
                                    DateSpan::between("2024-03-11", "2024-07-04"), DateSpan::before("2024-05-01")};
  const auto figures_agree = [&] {
    for (const auto& span : spans)
      if (ledger(span) != plain(span)) return false;
    return scalar_int("SELECT COUNT(*) FROM accounts a WHERE CAST(round(a.current_balance * 100) AS INTEGER) != "
                      "COALESCE((SELECT SUM(vq_cents(l.debit_amount)) - SUM(vq_cents(l.credit_amount)) "
                      "FROM journal_entry_lines l JOIN journal_entries e ON e.id = l.journal_entry_id "
                      "WHERE l.account_id = a.id), 0)") == 0;
  };
  for (const bool missing : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{} ({})", c.what, missing ? "totals missing" : "totals stale"));
      exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries");
      {
        auto conn = db->lock();
        ASSERT_TRUE(db::rebuild_month_balances(conn));
      }
      post(entry("S-1", "2024-03-10", {{"6200", 60, 0}, {"1000", 0, 60}}));
      post(entry("S-2", "2024-04-11", {{"6300", 12.5, 0}, {"1000", 0, 12.5}}));
      post(entry("S-3", "2024-05-12", {{"6200", 1.01, 0}, {"3000", 0, 1.01}}));
      behind_the_back(c.sql + (missing ? "; DROP TABLE perf_account_months" : ""));
      const auto path = db->path();
      db.reset();
      {
        HeldBuild hold(db::BuildHold::accounts_added);
        db = db::Database::open(path).value();
        ASSERT_TRUE(hold.wait_held());
        {
          auto conn = db->lock();
          EXPECT_TRUE(db::account_totals_ready(conn));
          EXPECT_FALSE(db::month_totals_ready(conn));
        }
        EXPECT_TRUE(figures_agree());
      }
      ASSERT_TRUE(db::wait_for_month_totals(*db));
      EXPECT_TRUE(figures_agree());
      if (c.whole) { EXPECT_TRUE(books_invariants(*db)); }
    }
  }
  // The last case leaves books the program would not keep; the check after the test is of its own.
  check_books_after = false;
}

// A commit of another connection between a transaction's first read and its first write fails
// that write ("busy"), so every write of a build in steps waits for the company's transactions
// to end: a posting whose transaction has read before the build adds its sums still goes through.
TEST_F(MonthBalancesTest, APostingWhoseTransactionReadBeforeTheBuildAddedItsSumsGoesThrough) {
  struct Case {
    const char* what;
    db::BuildHold at;
  };
  // Let go before the sums by account are added, and before the rest are.
  const Case cases[] = {{"sums by account", db::BuildHold::summed}, {"the rest", db::BuildHold::accounts_added}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k = 0; k < 3; ++k)
      post(entry(fmt::format("TB-{}-{}", n, k), fmt::format("2024-03-1{}", k),
                 {{"6200", 10.0 + k, 0}, {"1000", 0, 10.0 + k}}));
    exec("DROP TABLE perf_account_months");
    HeldBuild hold(c.at);
    const auto path = db->path();
    db.reset();
    db = db::Database::open(path).value();
    ASSERT_TRUE(hold.wait_held());
    {
      auto conn = db->lock();
      auto tx = db::Transaction::begin(conn, "BEGIN");
      ASSERT_TRUE(tx.has_value());
      // The transaction's snapshot is taken by this read.
      ASSERT_TRUE(db::query_int64(conn, "SELECT COUNT(*) FROM journal_entries").has_value());
      hold.release();
      // Time for the build to reach its write, which must wait for this transaction.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      auto posted = ledger_service::post(*db, entry(fmt::format("TB-{}-late", n), "2024-03-20",
                                                    {{"6200", 7.25, 0}, {"1000", 0, 7.25}}));
      ASSERT_TRUE(posted.has_value()) << posted.error().to_string();
      auto committed = tx->commit();
      ASSERT_TRUE(committed.has_value()) << committed.error().to_string();
    }
    ASSERT_TRUE(db::wait_for_month_totals(*db));
    {
      auto conn = db->lock();
      EXPECT_TRUE(db::month_totals_ready(conn));
    }
    EXPECT_TRUE(books_invariants(*db));
    ++n;
  }
}

// The double nearest to a number of cents, read from its decimal text.
double nearest(std::int64_t cents) {
  return std::strtod(fmt::format("{}.{:02}", cents / 100, cents % 100).c_str(), nullptr);
}

// An opening whose totals are built beside it does not group the entries by day for the kept
// days (a read of every entry, most of such an opening on a large file): they wait for the build
// to fill them once the tables by account stand, or for a reader asking first, who fills them
// then. Either way they end as the entries give them, with an entry posted meanwhile, whether
// the file had no kept days, days marked not whole, or days not marked whole whose rows are wrong.
TEST_F(MonthBalancesTest, TheKeptDaysAnOpeningLeavesToTheBuildEndAsTheEntriesGiveThem) {
  struct Case {
    const char* what;
    std::string sql;
  };
  const Case cases[] = {
      {"kept days missing", "DROP TABLE perf_entry_days"},
      {"kept days not whole", "UPDATE perf_entry_days_kept SET whole = 0"},
      {"kept days not whole and wrong",
       "UPDATE perf_entry_days SET entries = entries + 7, first_id = last_id; UPDATE perf_entry_days_kept SET whole = 0"},
  };
  const auto* days = db::program_kept_tables().find("perf_entry_days");
  ASSERT_TRUE(days);
  const auto state = [&] {
    auto conn = db->lock();
    auto s = db::kept_state(conn, *days);
    return s ? *s : db::KeptState::missing;
  };
  // Rows the kept days and the entries do not share, either way.
  const auto days_apart = [&] {
    constexpr std::string_view kFromEntries =
        "SELECT entry_date, MIN(id), MAX(id), COUNT(*) FROM journal_entries WHERE entry_date IS NOT NULL "
        "GROUP BY entry_date";
    constexpr std::string_view kKept = "SELECT entry_date, first_id, last_id, entries FROM perf_entry_days";
    return rows_apart(kFromEntries, kKept);
  };
  int n = 0;
  for (const bool reader : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{} ({})", c.what, reader ? "read while the build is held" : "left to the build"));
      for (const char* date : {"2024-01-15", "2024-01-15", "2024-02-20", "2024-03-05"})
        post(entry(fmt::format("D-{}", ++n), date, {{"6200", 10, 0}, {"1000", 0, 10}}));
      behind_the_back(c.sql + "; DROP TABLE perf_account_months");
      const auto path = db->path();
      db.reset();
      HeldBuild hold(db::BuildHold::summed);
      db = db::Database::open(path).value();
      ASSERT_TRUE(hold.wait_held());
      EXPECT_EQ(state(), db::KeptState::waiting);
      post(entry(fmt::format("D-{}", ++n), "2024-04-01", {{"6200", 5, 0}, {"1000", 0, 5}}));
      if (reader) {
        {
          auto conn = db->lock();
          EXPECT_TRUE(db::entry_days_ready(conn));
        }
        EXPECT_EQ(days_apart(), 0);
      }
      hold.release();
      ASSERT_TRUE(db::wait_for_month_totals(*db));
      EXPECT_EQ(state(), db::KeptState::whole);
      EXPECT_EQ(days_apart(), 0);
      post(entry(fmt::format("D-{}", ++n), "2024-01-15", {{"6200", 1, 0}, {"1000", 0, 1}}));
      EXPECT_EQ(days_apart(), 0);
    }
  }
}

TEST_F(MonthBalancesTest, RunningBalancesOfTwoHundredEntriesOfTheLargestAmountStayExact) {
  // Past about 90 such entries a balance moved by doubles drifts from its cents; the cents do not.
  std::vector<std::int64_t> after;  // the cash balance in cents after each entry
  std::int64_t total = 0;
  for (int i = 0; i < 200; ++i) {
    const std::int64_t cents = money::kMaxCents - i % 7;
    const double amount = static_cast<double>(cents) / 100.0;
    post(entry(fmt::format("BIG-{}", i), fmt::format("2023-{:02}-{:02}", i / 17 + 1, i % 17 + 1),
               {{"1000", amount, 0}, {"3000", 0, amount}}));
    after.push_back(total += cents);
  }
  ASSERT_GT(static_cast<double>(total), 0x1p53);
  EXPECT_EQ(balance_of("1000"), nearest(total));
  EXPECT_EQ(balance_of("3000"), -nearest(total));

  auto gl = report_service::build_general_ledger(*db, "2023-01-01", "2023-12-31", account_id("1000"), false);
  ASSERT_TRUE(gl) << gl.error().to_string();
  ASSERT_EQ(gl->accounts.size(), 1u);
  ASSERT_EQ(gl->accounts[0].entries.size(), after.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(gl->accounts[0].entries[i].running_balance, nearest(after[i])) << "after entry " << i;
  EXPECT_EQ(gl->accounts[0].closing_balance, nearest(total));

  auto tb = ledger_service::trial_balance(*db, "2023-12-31");
  ASSERT_TRUE(tb) << tb.error().to_string();
  std::map<std::string, std::pair<double, double>> sides;
  for (const auto& e : tb->entries) sides[e.account_number] = {e.debit_balance, e.credit_balance};
  EXPECT_EQ(sides["1000"], std::make_pair(nearest(total), 0.0));
  EXPECT_EQ(sides["3000"], std::make_pair(0.0, nearest(total)));
  EXPECT_EQ(ledger(DateSpan::through("2023-12-31")),
            (Cents{{account_id("1000"), {total, 0}}, {account_id("3000"), {0, total}}}));
}

// The check every scenario ends with must itself see a kept total its lines do not give, in each
// kept table and both ways: a figure changed, or a row gone.
TEST_F(MonthBalancesTest, TheBooksCheckFindsEveryKeptTotalItsLinesDoNotGive) {
  post(entry("K-1", "2024-03-10", {{"6200", 60, 0}, {"1000", 0, 60}}));
  post(entry("K-2", "2024-03-21", {{"6300", 12.5, 0}, {"1000", 0, 12.5}}));
  ASSERT_TRUE(books_invariants(*db));
  const struct {
    const char* sql;
    const char* reported;
  } cases[] = {
      {"UPDATE perf_account_months SET debit_cents = debit_cents + 1", "the balances by month hold"},
      {"DELETE FROM perf_account_months", "which the balances by month do not hold"},
      {"UPDATE perf_dimension_months SET lines = lines + 1", "the totals by dimension hold"},
      {"DELETE FROM perf_dimension_months", "which the totals by dimension do not hold"},
      {"UPDATE perf_account_day_lines SET credit_cents = credit_cents + 1", "the balances by day hold"},
      {"DELETE FROM perf_account_day_lines", "which the balances by day do not hold"},
      {"UPDATE perf_dimension_days SET debit_cents = debit_cents + 3", "the totals by day hold"},
      {"DELETE FROM perf_dimension_days", "which the totals by day do not hold"},
      {"UPDATE perf_dimension_totals SET lines = lines + 1", "the totals over every date hold"},
      {"DELETE FROM perf_dimension_totals", "which the totals over every date do not hold"},
      {"UPDATE perf_worksheet_days SET lines = lines + 1", "the worksheet days hold"},
      {"DELETE FROM perf_worksheet_days", "which the worksheet days do not hold"},
      {"UPDATE perf_worksheet_stamp SET items = items + 1", "the worksheet days' stamp counts"},
      {"UPDATE perf_account_day_lines SET lines = lines + 1", "the lines by day hold"},
      {"DELETE FROM perf_account_day_lines", "which the lines by day do not hold"},
      {"UPDATE perf_party_days SET customer_id = 7", "the totals by name (perf_party_days) hold"},
      {"DELETE FROM perf_party_days", "which the totals by name (perf_party_days) do not hold"},
      {"UPDATE perf_party_months SET credit_cents = credit_cents + 1", "the totals by name (perf_party_months) hold"},
      {"DELETE FROM perf_party_months", "which the totals by name (perf_party_months) do not hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    exec(c.sql);
    const auto found = books_invariants(*db);
    EXPECT_FALSE(found);
    EXPECT_NE(std::string(found.message()).find(c.reported), std::string::npos) << found.message();
    {
      auto conn = db->lock();
      ASSERT_TRUE(db::rebuild_month_balances(conn));
    }
    ASSERT_TRUE(books_invariants(*db));
  }
}

// An entry's lines are added up by key before its totals are written. Lines that share an account,
// day, class and location must count as that many lines with their cents added, beside the same
// account under another class or location or none, a line of nothing, and another account; and
// the same when an edit and a removal take them out again. An account that is not there is refused
// by its number, with nothing written.
TEST_F(MonthBalancesTest, LinesThatShareAKeyCountEachInTheKeptTotals) {
  exec("INSERT INTO classes (id, name) VALUES (1, 'North'), (2, 'South')");
  exec("INSERT INTO locations (id, name) VALUES (1, 'Shop')");
  const auto tag = [](models::JournalEntry e, std::initializer_list<std::pair<std::optional<std::int64_t>,
                                                                            std::optional<std::int64_t>>> tags) {
    auto line = e.lines.begin();
    for (const auto& [class_id, location_id] : tags) {
      line->class_id = class_id;
      line->location_id = location_id;
      ++line;
    }
    return e;
  };
  const auto sale = post(tag(entry("F-1", "2024-05-14",
                                   {{"4000", 0, 10}, {"1000", 40.51, 0}, {"4000", 0, 20.5}, {"4000", 0, 7},
                                    {"4000", 0, 0.01}, {"4000", 0, 3}, {"6200", 0, 0}},
                                   "invoice", 41),
                             {{1, 1}, {}, {1, 1}, {2, 1}, {1, 1}, {}, {1, 1}}));
  post(tag(entry("F-2", "2024-06-02", {{"4000", 5, 0}, {"1000", 0, 5}}, "invoice", 41), {{1, 1}}));
  // lines, debit cents and credit cents of a key
  const auto row = [&](std::string_view table, std::string_view where) {
    return scalar_text(fmt::format("SELECT lines || ' ' || debit_cents || ' ' || credit_cents FROM {} WHERE "
                                   "account_id = ?1 AND {}",
                                   table, where),
                       account_id("4000"))
        .value_or("none");
  };
  const std::string may14 = "day = '2024-05-14'";
  EXPECT_EQ(row("perf_dimension_days", may14 + " AND class_id = 1 AND location_id = 1"), "3 0 3051");
  EXPECT_EQ(row("perf_dimension_days", may14 + " AND class_id = 2 AND location_id = 1"), "1 0 700");
  EXPECT_EQ(row("perf_dimension_days", may14 + " AND class_id = 0 AND location_id = 0"), "1 0 300");
  EXPECT_EQ(row("perf_dimension_months", "month = '2024-05' AND class_id = 1 AND location_id = 1"), "3 0 3051");
  EXPECT_EQ(row("perf_dimension_totals", "class_id = 1 AND location_id = 1"), "4 500 3051");
  EXPECT_EQ(row("perf_account_day_lines", may14), "5 0 4051");
  EXPECT_EQ(scalar_int("SELECT lines FROM perf_dimension_totals WHERE account_id = ?1", account_id("6200")), 1);
  // Under the entry's names, all its accounts as one.
  const auto named = [&](std::string_view table, std::string_view where) {
    return scalar_text(fmt::format("SELECT lines || ' ' || debit_cents || ' ' || credit_cents FROM {} WHERE {} "
                                   "AND source = 'invoice' AND customer_id = 0 AND vendor_id = 0",
                                   table, where))
        .value_or("none");
  };
  EXPECT_EQ(named("perf_party_days", may14), "7 4051 4051");
  EXPECT_EQ(named("perf_party_months", "month = '2024-05'"), "7 4051 4051");
  ASSERT_TRUE(books_invariants(*db));

  // Edited on its own date: what it held is taken out and what it holds now added, key by key.
  auto edited = entry("F-1", "2024-05-14", {{"4000", 0, 15}, {"4000", 0, 15}, {"1000", 30, 0}});
  edited.lines[0].class_id = edited.lines[1].class_id = 1;
  edited.lines[0].location_id = edited.lines[1].location_id = 1;
  ASSERT_TRUE(ledger_service::replace(*db, sale, std::string("Edited"), "2024-05-14", edited.lines));
  EXPECT_EQ(row("perf_dimension_days", may14 + " AND class_id = 1 AND location_id = 1"), "2 0 3000");
  EXPECT_EQ(row("perf_dimension_days", may14 + " AND class_id = 2 AND location_id = 1"), "0 0 0");
  EXPECT_EQ(row("perf_account_day_lines", may14), "2 0 3000");
  EXPECT_EQ(named("perf_party_days", may14), "3 3000 3000");
  ASSERT_TRUE(books_invariants(*db));

  // The document removed: both its entries, on two dates.
  ASSERT_TRUE(ledger_service::remove(*db, "invoice", 41));
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM perf_dimension_days WHERE lines != 0 OR debit_cents != 0 "
                       "OR credit_cents != 0"),
            0);
  ASSERT_TRUE(books_invariants(*db));

  // The first account in the lines' order that is not there is the one named.
  const auto rows_before = scalar_int("SELECT (SELECT COUNT(*) FROM perf_dimension_days) + "
                                      "(SELECT COUNT(*) FROM perf_account_day_lines) + (SELECT COUNT(*) FROM journal_entries) + "
                                      "(SELECT COUNT(*) FROM perf_party_days)");
  auto missing = entry("F-3", "2024-05-20", {{"4000", 0, 4}, {"1000", 9, 0}, {"4000", 0, 5}});
  missing.lines[1].account_id = 987654;
  missing.lines.push_back(missing.lines[1]);
  missing.lines.back().account_id = 987655;
  missing.lines.back().debit_amount = 0;
  const auto refused = ledger_service::post(*db, missing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Account 987654 not found");
  EXPECT_EQ(scalar_int("SELECT (SELECT COUNT(*) FROM perf_dimension_days) + "
                       "(SELECT COUNT(*) FROM perf_account_day_lines) + (SELECT COUNT(*) FROM journal_entries) + "
                       "(SELECT COUNT(*) FROM perf_party_days)"),
            rows_before);
}

}  // namespace
}  // namespace velquorn::test
