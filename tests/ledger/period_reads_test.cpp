// Reads that answer many periods or a long one at once: the dashboard's twelve months from one
// pass over the kept months, and the general ledger's runs of entry ids taken from the kept days
// (or the date index in its own order where they cannot be read), and the ledger's windows that
// read an account's first lines a day at a time. Each is held against the plain lines.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/money.h"
#include "db/kept/entry_days.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/month_balances.h"
#include "ledger/ledger_fixture.h"
#include "services/reports/general_ledger_window.h"
#include "services/reports/report_service.h"

namespace velquorn::test {
namespace {

// One row of the ledger's screen as compared: its line's entry number and amounts, and its running
// balance (or the opening or closing balance).
struct Row {
  std::string kind, account, number;
  double debit = 0, credit = 0, amount = 0;
  bool operator==(const Row&) const = default;
  friend void PrintTo(const Row& r, std::ostream* os) {
    *os << fmt::format("{} {} {} {}/{} {}", r.kind, r.account, r.number, r.debit, r.credit, r.amount);
  }
};

class PeriodReadsTest : public LedgerTest {
 protected:
  // The revenue (credit less debit) or expense (debit less credit) cents of the lines dated in
  // the month ("YYYY-MM"), summed from the lines.
  std::int64_t plain_month(std::string_view category, const std::string& month) {
    const std::string sql = fmt::format(
        "SELECT COALESCE(SUM({}), 0) FROM journal_entry_lines l JOIN journal_entries e ON e.id = l.journal_entry_id "
        "JOIN accounts a ON a.id = l.account_id JOIN account_types t ON t.id = a.account_type_id "
        "WHERE t.category = '{}' AND e.entry_date >= '{}-01' AND e.entry_date <= '{}-31'",
        category == "revenue" ? "vq_cents(l.credit_amount) - vq_cents(l.debit_amount)"
                              : "vq_cents(l.debit_amount) - vq_cents(l.credit_amount)",
        category, month, month);
    return scalar_int(sql);
  }
};

// Each of the chart's months holds its own lines and no other month's: lines on a month's first
// and last days and on the 16th (where a cut reads the month from its other end), the month
// before the first shown and the one after today's, on revenue and expense accounts and on a
// balance-sheet one, which the chart leaves out.
TEST_F(PeriodReadsTest, TheDashboardsMonthsAreEachMonthsLines) {
  post(entry("C-1", "2023-06-30", {{"1000", 500, 0}, {"4000", 0, 500}}));  // before the first month shown
  post(entry("C-2", "2023-07-01", {{"1000", 100.25, 0}, {"4000", 0, 100.25}}));
  post(entry("C-3", "2023-07-31", {{"6200", 40.1, 0}, {"1000", 0, 40.1}}));
  post(entry("C-4", "2023-08-16", {{"6200", 12.34, 0}, {"4000", 0, 12.34}}));
  post(entry("C-5", "2023-08-15", {{"4000", 3, 0}, {"1000", 0, 3}}));  // revenue given back
  post(entry("C-6", "2024-02-29", {{"1200", 75.5, 0}, {"4000", 0, 75.5}}));
  post(entry("C-7", "2024-03-01", {{"6200", 0.01, 0}, {"1000", 0, 0.01}}));
  post(entry("C-8", "2024-06-01", {{"1000", 9.99, 0}, {"4000", 0, 9.99}}));
  post(entry("C-9", "2024-06-30", {{"6200", 1.5, 0}, {"2000", 0, 1.5}}));  // today's month, after today
  post(entry("C-10", "2024-07-01", {{"1000", 700, 0}, {"4000", 0, 700}}));  // after the last month shown
  post(entry("C-11", "2024-04-10", {{"1000", 20, 0}, {"1200", 0, 20}}));  // balance sheet only

  auto chart = report_service::build_dashboard_chart_data(*db, false);
  ASSERT_TRUE(chart) << chart.error().to_string();
  ASSERT_EQ(chart->revenue_expenses.size(), 12u);
  EXPECT_EQ(chart->revenue_expenses.front().month, "2023-07");
  EXPECT_EQ(chart->revenue_expenses.back().month, "2024-06");
  for (const auto& m : chart->revenue_expenses) {
    SCOPED_TRACE(m.month);
    EXPECT_EQ(money::to_cents(m.revenue).value_or(-1), plain_month("revenue", m.month));
    EXPECT_EQ(money::to_cents(m.expenses).value_or(-1), plain_month("expense", m.month));
  }
  // A few figures worked out by hand, so that the plain sums are not the only witness.
  EXPECT_DOUBLE_EQ(chart->revenue_expenses[0].revenue, 100.25);
  EXPECT_DOUBLE_EQ(chart->revenue_expenses[0].expenses, 40.1);
  EXPECT_DOUBLE_EQ(chart->revenue_expenses[1].revenue, 9.34);
  EXPECT_DOUBLE_EQ(chart->revenue_expenses[11].revenue, 9.99);
  EXPECT_DOUBLE_EQ(chart->revenue_expenses[11].expenses, 1.5);
}

// The general ledger reads a period's lines within runs of its entries' ids. Entries posted out of
// date order give the ids out of order; the runs are those of the ids in order all the same:
// ids within 8 of each other joined, the entries of other dates beyond that stepped over. The
// outline holds the period's first and last ids, and gives the runs when they are asked for.
TEST_F(PeriodReadsTest, TheLedgersRunsOfEntryIdsFollowIdsWhateverOrderTheDatesGiveThem) {
  const auto numbers_of = [](const std::vector<models::GeneralLedgerEntry>& lines) {
    std::vector<std::string> out;
    for (const auto& e : lines) out.push_back(e.entry_number);
    return out;
  };
  struct Case {
    const char* what;
    std::vector<const char*> dates;  // in the order posted; ids rise with it
    std::vector<std::pair<int, int>> runs;  // by place in `dates`
  };
  const std::vector<const char*> april(10, "2024-04-02");
  const auto with_april = [&](std::vector<const char*> head, std::vector<const char*> tail) {
    head.insert(head.end(), april.begin(), april.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Case cases[] = {
      {"posted in date order", {"2024-03-01", "2024-03-02", "2024-03-02", "2024-03-31"}, {{0, 3}}},
      {"a later period's entries between", with_april({"2024-03-01", "2024-03-02"}, {"2024-03-03"}),
       {{0, 1}, {12, 12}}},
      {"dated back close by", {"2024-03-20", "2024-03-21", "2024-03-01", "2024-03-02"}, {{0, 3}}},
      {"dated back past a later period's entries", with_april({"2024-03-20"}, {"2024-03-01"}),
       {{0, 0}, {11, 11}}},
      {"one id inside another's run", {"2024-03-10", "2024-03-01", "2024-03-10"}, {{0, 2}}},
      {"the first entry dated last, eight ids on",
       {"2024-03-31", "2024-02-01", "2024-02-01", "2024-02-01", "2024-02-01", "2024-02-01", "2024-02-01",
        "2024-02-01", "2024-03-01"},
       {{0, 8}}},
      {"the first entry dated last, nine ids on",
       {"2024-03-31", "2024-02-01", "2024-02-01", "2024-02-01", "2024-02-01", "2024-02-01", "2024-02-01",
        "2024-02-01", "2024-02-01", "2024-03-01"},
       {{0, 0}, {9, 9}}},
      // A day whose entries are broken by another period's: its ids are not one span.
      {"a day broken by a later period's entries", with_april({"2024-03-05", "2024-03-06"}, {"2024-03-05"}),
       {{0, 1}, {12, 12}}},
      {"two days crossing each other", {"2024-03-05", "2024-03-06", "2024-03-05", "2024-03-06"}, {{0, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries");
    {
      auto conn = db->lock();
      ASSERT_TRUE(db::rebuild_month_balances(conn));
    }
    std::vector<std::int64_t> ids;
    int n = 0;
    for (const char* date : c.dates)
      ids.push_back(post(entry(fmt::format("R-{}", ++n), date, {{"1000", 1, 0}, {"4000", 0, 1}})));
    std::vector<std::pair<std::int64_t, std::int64_t>> want;
    for (const auto& [first, last] : c.runs) want.emplace_back(ids[first], ids[last]);
    const std::pair<std::int64_t, std::int64_t> span{want.front().first, want.back().second};
    // The outline gives the period's first and last ids; its runs are read when asked for, and
    // the same when asked again.
    auto outline = report_service::general_ledger_outline(*db, "2024-03-01", "2024-03-31", std::nullopt, false);
    ASSERT_TRUE(outline) << outline.error().to_string();
    EXPECT_EQ(outline->entry_span, span);
    std::vector<std::string> numbers_of_first_two;
    for (int ask = 0; ask < 2; ++ask) {
      auto runs = report_service::general_ledger_entry_runs(*db, *outline);
      ASSERT_TRUE(runs) << runs.error().to_string();
      EXPECT_EQ(*runs, want);
    }
    {
      // The same from the entries' ids alone, where the kept days cannot be read (their triggers
      // gone, inside a transaction that may not make them again).
      auto conn = db->lock();
      const auto* days = db::program_kept_tables().find("perf_entry_days");
      ASSERT_TRUE(days);
      ASSERT_TRUE(conn.exec("BEGIN"));
      ASSERT_TRUE(db::let_go_of_kept_table(conn, *days));
      EXPECT_FALSE(db::entry_days_ready(conn));
      auto from_ids = report_service::general_ledger_outline(*db, "2024-03-01", "2024-03-31", std::nullopt, false);
      Result<std::vector<std::pair<std::int64_t, std::int64_t>>> runs_from_ids = fail(AppError::other("no outline"));
      // A first window's lines, which without the kept days are read within the runs.
      Result<models::GeneralLedgerAccount> first_two = fail(AppError::other("no outline"));
      if (from_ids) {
        runs_from_ids = report_service::general_ledger_entry_runs(*db, *from_ids);
        for (const auto& a : from_ids->accounts)
          if (a.account_number == "1000") first_two = report_service::general_ledger_account(*db, *from_ids, a, false, 2);
      }
      ASSERT_TRUE(conn.exec("ROLLBACK"));
      ASSERT_TRUE(from_ids) << from_ids.error().to_string();
      EXPECT_EQ(from_ids->entry_span, span);
      ASSERT_TRUE(runs_from_ids) << runs_from_ids.error().to_string();
      EXPECT_EQ(*runs_from_ids, want);
      EXPECT_TRUE(db::entry_days_ready(conn));
      ASSERT_TRUE(first_two) << first_two.error().to_string();
      numbers_of_first_two = numbers_of(first_two->entries);
    }
    // And one account's ledger reads every line of the period through them, none other.
    auto one = report_service::build_general_ledger(*db, "2024-03-01", "2024-03-31", account_id("1000"), false);
    ASSERT_TRUE(one) << one.error().to_string();
    ASSERT_EQ(one->accounts.size(), 1u);
    EXPECT_EQ(static_cast<std::int64_t>(one->accounts[0].entries.size()),
              scalar_int("SELECT COUNT(*) FROM journal_entries WHERE entry_date BETWEEN '2024-03-01' AND '2024-03-31'"));
    const auto whole = numbers_of(one->accounts[0].entries);
    EXPECT_EQ(numbers_of_first_two, std::vector<std::string>(whole.begin(), whole.begin() + std::min<std::size_t>(2, whole.size())));
  }
}

// The screen's windows of every account's ledger read each account's first lines a day at a time,
// a day broken by other days' entries within the runs of its own ids. Whatever the order the
// entries were posted in, each window holds the rows of the whole report at its place, and the
// report's lines are those of the plain read of the lines in date order.
TEST_F(PeriodReadsTest, TheLedgersWindowsAreTheWholeReportsRowsWhereverTheDaysEntriesLie) {
  // What one posting holds: the cash lines a window reads first, among the others'.
  enum Kind { kSale, kRent, kSplitCash, kOtherOnly };
  struct Post {
    const char* date;
    Kind kind;
  };
  struct Case {
    const char* what;
    std::vector<Post> posts;  // in the order posted; ids rise with it
  };
  std::vector<Post> later_register;  // far past the ids the days near them would join
  for (int i = 0; i < 12; ++i) later_register.push_back({"2024-04-02", kRent});
  const auto around = [&](std::vector<Post> head, std::vector<Post> tail) {
    head.insert(head.end(), later_register.begin(), later_register.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Days 1 to 24, each broken by the later register, with a line or two on each.
  std::vector<std::string> march;
  for (int day = 1; day <= 24; ++day) march.push_back(fmt::format("2024-03-{:02}", day));
  std::vector<Post> few_a_day, few_a_day_again;
  for (int day = 0; day < 24; ++day) {
    few_a_day.push_back({march[day].c_str(), day % 3 ? kSale : kOtherOnly});
    few_a_day_again.push_back({march[day].c_str(), day % 4 ? kRent : kSplitCash});
  }
  const Case cases[] = {
      {"posted in date order",
       {{"2024-03-01", kSale}, {"2024-03-01", kRent}, {"2024-03-02", kSplitCash}, {"2024-03-03", kSale}}},
      {"a day's entries among the next days'",
       {{"2024-03-01", kSale}, {"2024-03-02", kRent}, {"2024-03-01", kSplitCash}, {"2024-03-03", kSale},
        {"2024-03-01", kRent}, {"2024-03-02", kSale}}},
      {"days posted again after a later period's entries",
       around({{"2024-03-01", kSale}, {"2024-03-02", kRent}, {"2024-03-03", kSale}},
              {{"2024-03-01", kRent}, {"2024-03-02", kSplitCash}, {"2024-03-01", kSale}})},
      {"days broken by entries dated outside the period",
       {{"2024-03-01", kSale}, {"2024-02-29", kSale}, {"2024-03-01", kRent}, {"2024-04-01", kRent},
        {"2024-03-31", kSplitCash}, {"2024-02-28", kRent}, {"2024-03-31", kSale}}},
      {"every day broken by a later period's entries, each with a line or two", around(few_a_day, few_a_day_again)},
      {"a day whose entries hold no cash between those that do",
       around({{"2024-03-05", kSale}, {"2024-03-05", kOtherOnly}, {"2024-03-06", kOtherOnly}},
              {{"2024-03-05", kOtherOnly}, {"2024-03-06", kSplitCash}, {"2024-03-05", kRent}})},
  };
  const auto row_of = [](const models::GeneralLedgerRow& r) {
    Row out{r.kind, r.account_number, "", 0, 0, r.balance.value_or(0)};
    if (r.entry) {
      out.number = r.entry->entry_number;
      out.debit = r.entry->debit;
      out.credit = r.entry->credit;
      out.amount = r.entry->running_balance;
    }
    return out;
  };
  // Windows of one, three and the most rows, each at every place: every stretch of the first
  // lines an account is read in part for, and past it.
  for (const std::int64_t limit : {std::int64_t{1}, std::int64_t{3}, report_service::kMostLedgerRows}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{}, windows of {}", c.what, limit));
      // Posted anew for each width of window, so that no window finds the lines the last read.
      exec("DELETE FROM journal_entry_lines; DELETE FROM journal_entries");
      {
        auto conn = db->lock();
        ASSERT_TRUE(db::rebuild_month_balances(conn));
      }
      int n = 0;
      for (const auto& p : c.posts) {
        const std::string number = fmt::format("W-{}", ++n);
        const double a = n;  // each entry's amounts its own
        switch (p.kind) {
          case kSale: post(entry(number, p.date, {{"1000", a, 0}, {"4000", 0, a}})); break;
          case kRent: post(entry(number, p.date, {{"6200", a, 0}, {"1000", 0, a}})); break;
          case kSplitCash: post(entry(number, p.date, {{"1000", a + 1, 0}, {"1000", 0, 1}, {"4000", 0, a}})); break;
          case kOtherOnly: post(entry(number, p.date, {{"6200", a, 0}, {"4000", 0, a}})); break;
        }
      }
      auto whole = report_service::build_general_ledger(*db, "2024-03-01", "2024-03-31", std::nullopt, false);
      ASSERT_TRUE(whole) << whole.error().to_string();
      std::vector<Row> want;
      std::vector<std::string> numbers_of_cash;
      for (const auto& a : whole->accounts) {
        want.push_back({"account", a.account_number, "", 0, 0, 0});
        want.push_back({"opening", a.account_number, "", 0, 0, a.opening_balance});
        for (const auto& e : a.entries) {
          want.push_back({"entry", a.account_number, e.entry_number, e.debit, e.credit, e.running_balance});
          if (a.account_number == "1000") numbers_of_cash.push_back(e.entry_number);
        }
        want.push_back({"closing", a.account_number, "", 0, 0, a.closing_balance});
      }
      // The report's cash lines are the plain read's, in date, entry and line order.
      std::vector<std::string> plain;
      for (std::int64_t i = 0;; ++i) {
        auto number = scalar_text(
            "SELECT je.entry_number FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
            "JOIN accounts a ON a.id = jel.account_id WHERE a.account_number = '1000' "
            "AND je.entry_date BETWEEN '2024-03-01' AND '2024-03-31' "
            "ORDER BY je.entry_date, je.id, jel.line_order, jel.id LIMIT 1 OFFSET ?1",
            i);
        if (!number) break;
        plain.push_back(*number);
      }
      EXPECT_EQ(numbers_of_cash, plain);
      ASSERT_FALSE(numbers_of_cash.empty());

      // Stretches of every account's lines from each line on (one line, two, and all to its end),
      // read from the day their first line is on, hold the whole report's lines there, with their
      // running balances.
      if (limit == 1) {
        auto outline = report_service::general_ledger_outline(*db, "2024-03-01", "2024-03-31", std::nullopt, false);
        ASSERT_TRUE(outline) << outline.error().to_string();
        ASSERT_EQ(outline->accounts.size(), whole->accounts.size());
        for (std::size_t a = 0; a < whole->accounts.size(); ++a) {
          const auto& lines = whole->accounts[a].entries;
          const auto n = static_cast<std::int64_t>(lines.size());
          for (std::int64_t from = 0; from < n; ++from)
            for (const std::int64_t count : {std::int64_t{1}, std::int64_t{2}, n - from}) {
              if (from + count > n) continue;
              SCOPED_TRACE(fmt::format("account {}, lines {} to {}", whole->accounts[a].account_number, from, from + count));
              auto stretch =
                  report_service::general_ledger_account_stretch(*db, *outline, outline->accounts[a], from, count);
              ASSERT_TRUE(stretch) << stretch.error().to_string();
              ASSERT_TRUE(*stretch);
              std::vector<Row> got, expected;
              for (const auto& e : (*stretch)->entries)
                got.push_back({"entry", "", e.entry_number, e.debit, e.credit, e.running_balance});
              for (auto i = from; i < from + count; ++i) {
                const auto& e = lines[static_cast<std::size_t>(i)];
                expected.push_back({"entry", "", e.entry_number, e.debit, e.credit, e.running_balance});
              }
              EXPECT_EQ(got, expected);
            }
        }
      }

      const auto total = static_cast<std::int64_t>(want.size());
      for (std::int64_t offset = 0; offset <= total; ++offset) {
        SCOPED_TRACE(fmt::format("offset {}", offset));
        auto w = report_service::general_ledger_window(*db, "2024-03-01", "2024-03-31", std::nullopt, false,
                                                       report_service::RowWindow{offset, limit});
        ASSERT_TRUE(w) << w.error().to_string();
        EXPECT_EQ(w->total_rows, total);
        std::vector<Row> got;
        for (const auto& r : w->rows) got.push_back(row_of(r));
        const auto from = want.begin() + offset;
        EXPECT_EQ(got, std::vector<Row>(from, from + std::min(limit, total - offset)));
      }
    }
  }
}

// A window deep in an account longer than a window's most rows reads its own stretch of lines,
// from the day its first line is on, instead of the account's lines from the first: wherever it
// falls (on the first line past the most a window reads from the top, across the end of that
// account into the next, on the last lines of a broken day), in any order of windows, its rows are
// the whole report's.
TEST_F(PeriodReadsTest, AWindowDeepInALongAccountHoldsTheWholeReportsRows) {
  const std::int64_t most = report_service::kMostLedgerRows;
  // Sales over four days, each day broken by a later register's entries dated after the period.
  int n = 0;
  const auto sales = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const double a = 1 + (n % 97) * 0.01;
      post(entry(fmt::format("L-{}", ++n), fmt::format("2024-03-{:02}", 1 + i % 4), {{"1000", a, 0}, {"4000", 0, a}}));
    }
  };
  sales(static_cast<int>(most) / 2);
  for (int i = 0; i < 12; ++i) post(entry(fmt::format("X-{}", i), "2024-04-02", {{"6200", 5, 0}, {"1000", 0, 5}}));
  sales(static_cast<int>(most) / 2 + 150);
  post(entry("R-1", "2024-03-03", {{"6200", 7, 0}, {"1000", 0, 7}}));

  auto whole = report_service::build_general_ledger(*db, "2024-03-01", "2024-03-31", std::nullopt, false);
  ASSERT_TRUE(whole) << whole.error().to_string();
  std::vector<Row> want;
  std::int64_t cash_heading = -1;
  for (const auto& a : whole->accounts) {
    if (a.account_number == "1000") cash_heading = static_cast<std::int64_t>(want.size());
    want.push_back({"account", a.account_number, "", 0, 0, 0});
    want.push_back({"opening", a.account_number, "", 0, 0, a.opening_balance});
    for (const auto& e : a.entries) want.push_back({"entry", a.account_number, e.entry_number, e.debit, e.credit, e.running_balance});
    want.push_back({"closing", a.account_number, "", 0, 0, a.closing_balance});
  }
  ASSERT_GE(cash_heading, 0);
  const auto cash_lines = static_cast<std::int64_t>(whole->accounts[static_cast<std::size_t>(0)].entries.size());
  ASSERT_EQ(whole->accounts[0].account_number, "1000");
  ASSERT_GT(cash_lines, most + 100);
  const auto total = static_cast<std::int64_t>(want.size());
  const std::int64_t first_line = cash_heading + 2;
  struct Window {
    const char* what;
    std::int64_t offset, limit;
  };
  const Window windows[] = {
      {"the first line past the most a window reads from the top", first_line + most, 1},
      {"the lines just before it and past it", first_line + most - 5, 10},
      {"across the end of the long account into the next", first_line + cash_lines - 7, 20},
      {"the long account's last line alone", first_line + cash_lines - 1, 1},
      {"from the top of the report far into the long account", 0, most},
      {"the most rows from deep in the long account", first_line + 40, most},
      {"the long account's lines from the middle to the end", first_line + cash_lines / 2, cash_lines - cash_lines / 2},
  };
  for (bool fresh : {true, false}) {
    for (const auto& w : windows) {
      SCOPED_TRACE(fmt::format("{}{}", w.what, fresh ? ", its outline read for it" : ", after the windows before"));
      if (fresh) {
        // Another period's window between, so that none is read from what the one before kept.
        ASSERT_TRUE(report_service::general_ledger_window(*db, "2024-02-01", "2024-02-29", std::nullopt, false, {0, 1}));
      }
      auto got_window = report_service::general_ledger_window(*db, "2024-03-01", "2024-03-31", std::nullopt, false,
                                                              report_service::RowWindow{w.offset, w.limit});
      ASSERT_TRUE(got_window) << got_window.error().to_string();
      EXPECT_EQ(got_window->total_rows, total);
      std::vector<Row> got;
      for (const auto& r : got_window->rows) {
        Row row{r.kind, r.account_number, "", 0, 0, r.balance.value_or(0)};
        if (r.entry) row = {r.kind, r.account_number, r.entry->entry_number, r.entry->debit, r.entry->credit,
                            r.entry->running_balance};
        got.push_back(row);
      }
      const auto from = want.begin() + w.offset;
      EXPECT_EQ(got, std::vector<Row>(from, from + std::min(w.limit, total - w.offset)));
    }
  }
}

}  // namespace
}  // namespace velquorn::test
