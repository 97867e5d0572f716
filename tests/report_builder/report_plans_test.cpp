// Reports by class, location, date, source, customer and vendor read from the totals kept by
// posting: a custom report's summary planned over them gives the figures of the same summary read
// from every line, at month ends and at dates inside a month; the profit and loss by location and
// the comparative profit and loss of one class agree with a plain sum of their lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "common/dates.h"
#include "db/party_totals.h"
#include "db/month_span.h"
#include "ledger/ledger_fixture.h"
#include "services/ledger/journal_entry_service.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/comparative_report_service.h"
#include "services/reports/custom_report_service.h"
#include "services/reports/location_report_service.h"
#include "services/reports/report_statement.h"
#include "support/bare_write.h"

namespace velquorn::test {
namespace {

namespace rd = report_definition;
namespace rst = report_statement;

class ReportPlans : public LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    exec("INSERT INTO classes (id, name) VALUES (1, 'Retail'), (2, 'Wholesale')");
    exec("INSERT INTO locations (id, name) VALUES (1, 'North'), (2, 'South')");
    // Two customers of one name, and one named by the person alone.
    exec("INSERT INTO customers (id, company_name) VALUES (1, 'Acme'), (2, 'Birch'), (4, 'Acme')");
    exec("INSERT INTO customers (id, first_name, last_name) VALUES (3, 'Cara', 'Diaz')");
    exec("INSERT INTO vendors (id, company_name) VALUES (1, 'Vale'), (2, 'Wren')");
    // Four months of sales and costs, a few entries a day, tagged in turn with each class and
    // location and with none; the bank side of each entry carries no tag. The entries come from
    // several sources (one written empty, some none), for a customer, a vendor, both or neither.
    for (int i = 0; i < 160; ++i) {
      const int day_of_year = 1 + (i * 113) % 121;  // 2024-01-01 .. 2024-04-30
      const auto date = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1} + std::chrono::days{day_of_year - 1};
      const std::string when = dates::format(std::chrono::year_month_day{date});
      const double amount = static_cast<double>(101 + (i * 7919) % 90'000) / 100.0;
      const bool sale = i % 3 != 0;
      auto e = sale ? entry(fmt::format("P-{}", i), when, {{"1000", amount, 0}, {"4000", 0, amount}})
                    : entry(fmt::format("P-{}", i), when, {{"6200", amount, 0}, {"1000", 0, amount}});
      auto& tagged = e.lines[sale ? 1 : 0];
      if (i % 3 != 2) tagged.class_id = 1 + i % 2;
      if (i % 4 != 3) tagged.location_id = 1 + (i / 2) % 2;
      switch (i % 6) {
        case 0: e.source_type = "invoice", e.customer_id = 1 + (i / 6) % 4; break;
        case 1: e.source_type = "bill", e.vendor_id = 1 + (i / 6) % 2; break;
        case 2: e.source_type = "", e.customer_id = 1 + (i / 6) % 4, e.vendor_id = 1 + (i / 6) % 2; break;
        case 3: e.source_type = "payment", e.customer_id = 2; break;
        default: break;
      }
      if (e.source_type) e.source_id = i + 1;
      post(e);
    }
  }

  // A result's rows as text, amounts in whole cents, in order: the two plans may list groups in
  // different orders when the report names no sort.
  static std::vector<std::string> rows_of(const custom_report_service::ReportResult& r, bool sorted = true) {
    std::vector<std::string> out;
    for (const auto& row : r.rows) {
      std::string text;
      for (const auto& cell : row)
        text += cell.is_number() ? fmt::format("{}|", std::llround(cell.get<double>() * 100)) : cell.dump() + "|";
      out.push_back(std::move(text));
    }
    if (sorted) std::sort(out.begin(), out.end());
    return out;
  }

  custom_report_service::ReportResult run(const rd::ReportQuery& q, rst::Plan plan) {
    auto r = custom_report_service::run_report_query(*db, q, plan);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r.value_or(custom_report_service::ReportResult{});
  }
};

rd::ReportQuery summary(std::vector<std::string> groups, std::vector<rd::ReportFilter> filters = {}) {
  rd::ReportQuery q;
  q.data_source = "transactions";
  q.group_by = std::move(groups);
  q.filters = std::move(filters);
  q.aggregates = {{"debit", rd::AggregateFunc::sum}, {"credit", rd::AggregateFunc::sum}};
  return q;
}

TEST_F(ReportPlans, TheTotalsAndTheLinesGiveTheSameSummaries) {
  const std::vector<rd::ReportQuery> summaries = {
      summary({"account_name"}),
      summary({"account_number", "class"}),
      summary({"location"}),
      summary({"class", "location"}),
      summary({}),
      summary({"account_name", "location"}, {{"class", rd::FilterOp::eq, "Retail"}}),
      summary({"class"}, {{"account_name", rd::FilterOp::starts_with, "Sal"}, {"location", rd::FilterOp::ne, "South"}}),
      summary({"location"}, {{"account_number", rd::FilterOp::gte, "4000"}}),
      // A dimension asked only by a filter, and two fields of one key.
      summary({"account_name"}, {{"class", rd::FilterOp::eq, "Wholesale"}}),
      summary({"account_number", "account_name"}, {{"location", rd::FilterOp::eq, "(none)"}}),
      // By account alone: part months read from the days by account.
      summary({"account_number", "account_name"}, {{"account_number", rd::FilterOp::lt, "6000"}}),
      summary({}, {{"class", rd::FilterOp::ne, "(unclassified)"}}),
      // By day, alone and with what the days by account or by class and location hold.
      summary({"date"}),
      summary({"date", "account_name"}),
      summary({"date"}, {{"account_number", rd::FilterOp::gte, "4000"}}),
      summary({"date", "location"}, {{"class", rd::FilterOp::eq, "Retail"}}),
      summary({"account_name"}, {{"date", rd::FilterOp::lt, "2024-02-20"}}),
      summary({"class"}, {{"date", rd::FilterOp::gte, "2024-03-05"}}),
      // By source and name, alone, together and as filters.
      summary({"source_type"}),
      summary({"customer"}),
      summary({"vendor"}),
      summary({"customer", "vendor", "source_type"}),
      summary({}, {{"customer", rd::FilterOp::eq, "Acme"}}),
      summary({"source_type"}, {{"vendor", rd::FilterOp::ne, "(none)"}}),
      summary({"customer"}, {{"source_type", rd::FilterOp::starts_with, "inv"}, {"vendor", rd::FilterOp::contains, "e"}}),
  };
  struct Dates {
    std::optional<std::string> start, end;
  };
  const std::vector<Dates> periods = {
      {},
      {"2024-01-01", "2024-03-31"},  // month ends
      {"2024-02-01", "2024-02-29"},  // one whole month
      {"2024-01-10", "2024-03-20"},  // both ends inside a month, days taken from whole months
      {"2024-01-25", "2024-04-05"},  // both ends' days read on their own
      {"2024-01-25", "2024-02-05"},  // no whole month at all
      {"2024-02-03", "2024-02-27"},  // inside one month, the month less its ends
      {"2024-03-10", "2024-03-12"},  // inside one month, its few days
      {std::nullopt, "2024-02-14"},
      {"2024-03-17", std::nullopt},
      {"2024-05-01", std::nullopt},  // after every entry
      {"2023-12-15", "2024-01-15"},
  };
  int answered = 0;  // summaries with a row: the comparisons are not all of nothing
  int summed_apart = 0;  // plans whose reads the runner adds up itself
  for (const auto& base : summaries) {
    for (const auto& p : periods) {
      auto q = base;
      q.start_date = p.start;
      q.end_date = p.end;
      SCOPED_TRACE(fmt::format("{} from {} to {}", json(q).dump(), p.start.value_or("-"), p.end.value_or("-")));
      auto planned = rst::build_report_statement(q, rst::Plan::totals_where_possible);
      ASSERT_TRUE(planned) << planned.error().message;
      EXPECT_TRUE(planned->over_totals) << planned->sql;
      summed_apart += planned->summed_parts.empty() ? 0 : 1;
      const auto totals = run(q, rst::Plan::totals_where_possible);
      const auto lines = run(q, rst::Plan::rows);
      EXPECT_EQ(rows_of(totals), rows_of(lines));
      answered += lines.rows.empty() ? 0 : 1;
      ASSERT_EQ(totals.columns.size(), lines.columns.size());
      for (std::size_t i = 0; i < totals.columns.size(); ++i) EXPECT_EQ(totals.columns[i].key, lines.columns[i].key);
    }
  }
  EXPECT_GE(answered, static_cast<int>(summaries.size()) * 8);
  EXPECT_GE(summed_apart, static_cast<int>(summaries.size()));
  // A limit and a sort apply to the summary alike.
  auto q = summary({"account_name", "class", "location"});
  q.start_date = "2024-01-10";
  q.sorts = {{"credit__sum", rd::SortDir::desc}};
  q.limit = 3;
  const auto totals = run(q, rst::Plan::totals_where_possible);
  const auto lines = run(q, rst::Plan::rows);
  EXPECT_EQ(rows_of(totals, false), rows_of(lines, false));
  EXPECT_TRUE(totals.truncated);
}

TEST_F(ReportPlans, WhatTheTotalsDoNotHoldIsReadFromTheLines) {
  const auto with = [](rd::ReportQuery q, auto change) {
    change(q);
    return q;
  };
  const std::vector<std::pair<std::string, rd::ReportQuery>> cases = {
      {"a class and a customer", summary({"class", "customer"})},
      {"an account and a source", summary({"account_name"}, {{"source_type", rd::FilterOp::eq, "bill"}})},
      {"a date and a vendor", summary({"date"}, {{"vendor", rd::FilterOp::eq, "Vale"}})},
      {"a count", with(summary({"class"}), [](auto& q) { q.aggregates.push_back({"debit", rd::AggregateFunc::count}); })},
      {"an average", with(summary({"class"}), [](auto& q) { q.aggregates = {{"debit", rd::AggregateFunc::avg}}; })},
      {"a filter on an amount", summary({"class"}, {{"debit", rd::FilterOp::gt, "100"}})},
      {"a date not written strictly", with(summary({"class"}), [](auto& q) { q.start_date = "2024-2-1"; })},
      {"dates the wrong way round", with(summary({"class"}), [](auto& q) {
         q.start_date = "2024-03-01";
         q.end_date = "2024-02-01";
       })},
  };
  for (const auto& [what, q] : cases) {
    SCOPED_TRACE(what);
    auto planned = rst::build_report_statement(q, rst::Plan::totals_where_possible);
    ASSERT_TRUE(planned) << planned.error().message;
    EXPECT_FALSE(planned->over_totals) << planned->sql;
    EXPECT_EQ(rows_of(run(q, rst::Plan::totals_where_possible)), rows_of(run(q, rst::Plan::rows)));
  }
  // Values reach the statement bound, never as text, in either plan.
  auto q = summary({"class"}, {{"account_name", rd::FilterOp::eq, "x' OR 1=1 --"}});
  q.start_date = "2024-01-10";
  auto planned = rst::build_report_statement(q, rst::Plan::totals_where_possible);
  ASSERT_TRUE(planned);
  EXPECT_TRUE(planned->over_totals);
  EXPECT_EQ(planned->sql.find("OR 1=1"), std::string::npos);
  EXPECT_EQ(planned->sql.find("2024"), std::string::npos);
  EXPECT_TRUE(run(q, rst::Plan::totals_where_possible).rows.empty());
}

// The totals hold every line, posted or not; an entry that is not posted (an older file's draft)
// is left out of a custom report, so its summaries are then read from the lines.
TEST_F(ReportPlans, AnEntryNotPostedSendsTheSummaryToTheLines) {
  auto q = summary({"account_name"});
  const auto before = rows_of(run(q, rst::Plan::totals_where_possible));
  const auto draft = post(entry("D-1", "2024-02-10", {{"6200", 5000, 0}, {"1000", 0, 5000}}));
  exec(fmt::format("UPDATE journal_entries SET is_posted = 0 WHERE id = {}", draft));
  EXPECT_EQ(rows_of(run(q, rst::Plan::totals_where_possible)), before);
  EXPECT_EQ(rows_of(run(q, rst::Plan::totals_where_possible)), rows_of(run(q, rst::Plan::rows)));
  exec(fmt::format("UPDATE journal_entries SET is_posted = 1 WHERE id = {}", draft));
  EXPECT_NE(rows_of(run(q, rst::Plan::totals_where_possible)), before);
}

// A part month is read from the end of the month it is nearer to.
TEST(MonthSpan, SplitsAPeriodIntoWholeMonthsAndTheFewestDays) {
  struct Case {
    std::optional<std::string_view> from, to;
    std::string expected;  // months, then each range of days with its sign
  };
  const Case cases[] = {
      {"2024-01-01", "2024-03-31", "2024-01..2024-03"},
      {std::nullopt, std::nullopt, "..",},
      {"2024-01-05", "2024-03-31", "2024-01..2024-03 -[2024-01,2024-01-05)"},
      {"2024-01-20", "2024-03-31", "2024-02..2024-03 +[2024-01-20,2024-02)"},
      {"2024-01-01", "2024-03-20", "2024-01..2024-03 -(2024-03-20,2024-04)"},
      {"2024-01-01", "2024-03-10", "2024-01..2024-02 +[2024-03,2024-03-10]"},
      {"2024-12-20", "2025-01-31", "2025-01..2025-01 +[2024-12-20,2025-01)"},
      {"2024-02-03", "2024-02-27", "2024-02..2024-02 -[2024-02,2024-02-03) -(2024-02-27,2024-03)"},
      {"2024-02-10", "2024-02-12", "none +[2024-02-10,2024-02-12]"},
      {"2024-01-25", "2024-02-05", "none +[2024-01-25,2024-02) +[2024-02,2024-02-05]"},
      {std::nullopt, "2024-02-14", "..2024-01 +[2024-02,2024-02-14]"},
      {std::nullopt, "2024-02-16", "..2024-02 -(2024-02-16,2024-03)"},
      {"2024-02-30", std::nullopt, "lines"},
      {"2024-03-01", "2024-02-01", "lines"},
  };
  for (const auto& c : cases) {
    const auto span = db::split_by_months(c.from, c.to);
    std::string got = "lines";
    if (span) {
      got = span->whole_months ? fmt::format("{}..{}", span->first_month.value_or(""), span->last_month.value_or(""))
                               : "none";
      for (const auto& d : span->days)
        got += fmt::format(" {}{}{},{}{}", d.sign < 0 ? '-' : '+', d.from_inclusive ? '[' : '(', d.from, d.to,
                           d.to_inclusive ? ']' : ')');
    }
    EXPECT_EQ(got, c.expected) << c.from.value_or("-") << " " << c.to.value_or("-");
  }
}

// Per account number and location (0 for none), the period's amount on the account's normal side
// in cents, from the lines alone.
std::map<std::pair<std::string, std::int64_t>, std::int64_t> plain_by_location(db::Database& db, const std::string& from,
                                                                            const std::string& to,
                                                                            std::optional<std::int64_t> class_id) {
  auto c = db.lock();
  auto st = c.prepare(
      "SELECT a.account_number, COALESCE(l.location_id, 0), "
      "SUM(CASE WHEN at.normal_balance = 'credit' THEN vq_cents(l.credit_amount) - vq_cents(l.debit_amount) "
      "ELSE vq_cents(l.debit_amount) - vq_cents(l.credit_amount) END) "
      "FROM journal_entry_lines l JOIN journal_entries je ON je.id = l.journal_entry_id "
      "JOIN accounts a ON a.id = l.account_id JOIN account_types at ON at.id = a.account_type_id "
      "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 AND at.category IN ('revenue', 'expense') "
      "AND (?3 IS NULL OR l.class_id = ?3) GROUP BY 1, 2");
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> out;
  if (!st) {
    ADD_FAILURE() << st.error().message;
    return out;
  }
  st->bind_all(from, to, class_id);
  while (*st->step())
    if (auto v = *st->get_int64(2); v != 0) out[{*st->get_text(0), *st->get_int64(1)}] = v;
  return out;
}

// The same from the report: per account number and location, the cents it shows.
std::map<std::pair<std::string, std::int64_t>, std::int64_t> cents_by_location(
    const location_report_service::LocationProfitLossReport& pl) {
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> got;
  for (const auto* rows : {&pl.revenue, &pl.expenses})
    for (const auto& row : *rows)
      for (std::size_t c = 0; c < pl.columns.size(); ++c)
        if (auto v = std::llround(row.amounts[c] * 100); v != 0)
          got[{row.account_number, pl.columns[c].location_id.value_or(0)}] = v;
  return got;
}

TEST_F(ReportPlans, ProfitAndLossByLocationAndOneClassAgreeWithTheirLines) {
  const std::pair<std::string, std::string> periods[] = {
      {"2024-01-01", "2024-04-30"}, {"2024-01-10", "2024-03-20"}, {"2024-02-03", "2024-02-27"},
      {"2024-01-25", "2024-02-05"}, {"2024-03-01", "2024-03-31"},
  };
  for (const auto& [from, to] : periods) {
    SCOPED_TRACE(from + " to " + to);
    auto pl = location_report_service::build_pl_by_location(*db, from, to, false);
    ASSERT_TRUE(pl) << pl.error().message;
    const auto got = cents_by_location(*pl);
    EXPECT_EQ(got, plain_by_location(*db, from, to, std::nullopt));
    EXPECT_FALSE(got.empty());

    for (const std::int64_t class_id : {1, 2}) {
      auto cmp = comparative_report_service::build_comparative_pl(*db, from, to, "months", "accrual", class_id);
      ASSERT_TRUE(cmp) << cmp.error().message;
      for (std::size_t c = 0; c < cmp->columns.size(); ++c) {
        std::map<std::string, std::int64_t> want, seen;
        for (const auto& [key, v] : plain_by_location(*db, cmp->columns[c].start, cmp->columns[c].end, class_id))
          want[key.first] += v;
        std::erase_if(want, [](const auto& kv) { return kv.second == 0; });
        for (const auto& section : cmp->sections)
          for (const auto& line : section.lines)
            if (auto v = std::llround(line.values[c] * 100); v != 0) seen[line.account_number] = v;
        EXPECT_EQ(seen, want) << "class " << class_id << ", column " << cmp->columns[c].label;
      }
    }
  }
}

// An entry given another customer and vendor, a line moved, changed and taken out, and a
// document's entries removed move their amounts between the totals by name and by day.
TEST_F(ReportPlans, EntriesChangedAfterPostingMoveTheirNamesAndDays) {
  auto invoice = entry("N-1", "2024-02-10", {{"1000", 700, 0}, {"4000", 0, 650}, {"6200", 0, 50}}, "invoice", 900);
  invoice.customer_id = 1;
  const auto id = post(invoice);
  auto bill = entry("N-2", "2024-02-11", {{"6200", 80, 0}, {"1000", 0, 80}}, "bill", 901);
  bill.vendor_id = 2;
  post(bill);
  const std::vector<rd::ReportQuery> summaries = {summary({"customer", "vendor"}),
                                                  summary({"date", "account_name"}), summary({"source_type"})};
  const auto agree = [&](std::string_view after) {
    SCOPED_TRACE(after);
    for (auto q : summaries) {
      q.start_date = "2024-02-05";
      q.end_date = "2024-02-12";
      ASSERT_TRUE(rst::build_report_statement(q, rst::Plan::totals_where_possible)->over_totals);
      EXPECT_EQ(rows_of(run(q, rst::Plan::totals_where_possible)), rows_of(run(q, rst::Plan::rows)));
    }
    EXPECT_TRUE(books_invariants(*db));
  };
  agree("posting");
  ASSERT_TRUE(ledger_service::relink(*db, id, 900, {.customer_id = 3, .vendor_id = 1}));
  agree("another customer and vendor");
  const auto line_of = [&](std::string_view number) {
    return scalar_int(fmt::format("SELECT l.id FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
                                  "WHERE l.journal_entry_id = {} AND a.account_number = '{}'",
                                  id, number));
  };
  ASSERT_TRUE(ledger_service::move_entry_line(*db, line_of("6200"), account_id("6300"), "moved"));
  agree("a line moved to another account");
  ASSERT_TRUE(ledger_service::set_line_credit(*db, line_of("4000"), 700));
  ASSERT_TRUE(ledger_service::remove_entry_line(*db, line_of("6300")));
  agree("a credit changed and a line taken out");
  ASSERT_TRUE(ledger_service::remove(*db, "bill", 901));
  agree("a document's entries removed");
}

// A line's class and location changed with its memo move its amount between the totals.
TEST_F(ReportPlans, RetaggingALineMovesItsAmount) {
  const auto id = post(entry("T-1", "2024-02-10", {{"1000", 700, 0}, {"4000", 0, 700}}));
  auto stored = ledger_service::load_journal_entry(*db, id);
  ASSERT_TRUE(stored);
  auto edited = *stored;
  for (auto& l : edited.lines)
    if (l.credit_amount > 0) {
      l.class_id = 2;
      l.location_id = 2;
    }
  auto q = summary({"class", "location"}, {{"class", rd::FilterOp::eq, "Wholesale"}});
  q.start_date = "2024-02-01";
  q.end_date = "2024-02-29";
  const auto before = rows_of(run(q, rst::Plan::totals_where_possible));
  ASSERT_TRUE(journal_entry_service::edit_journal_entry(*db, edited));
  EXPECT_TRUE(books_invariants(*db));
  const auto after = rows_of(run(q, rst::Plan::totals_where_possible));
  EXPECT_NE(after, before);
  EXPECT_EQ(after, rows_of(run(q, rst::Plan::rows)));
}

// The totals by name over every date are kept by the file's own triggers, so a writer that knows
// nothing of them (a bare SQLite connection, as an older program or another tool) keeps them as
// it writes: lines added with amounts past a half cent, an entry given another customer, vendor
// and source, a line's amount and entry changed, a line and a whole entry (its lines going with
// it) removed. The summaries over every date then read them and agree with the lines, before and
// after the company is opened again.
TEST_F(ReportPlans, AnyWriterKeepsTheTotalsByNameOverEveryDate) {
  const std::vector<rd::ReportQuery> summaries = {summary({"customer", "vendor", "source_type"}), summary({"customer"}),
                                                  summary({"vendor"}, {{"source_type", rd::FilterOp::ne, "bill"}})};
  for (const auto& q : summaries) {
    auto planned = rst::build_report_statement(q, rst::Plan::totals_where_possible);
    ASSERT_TRUE(planned);
    EXPECT_TRUE(planned->over_totals_kept_apart) << planned->sql;
  }
  const auto kept_equals_lines = [&](std::string_view when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(scalar_int("SELECT whole FROM perf_party_totals_kept"), 1);
    // Each side's rows with lines, as text; the lines' cents by the program's own rounding.
    const auto listed = [&](std::string_view sql) {
      return scalar_text(fmt::format("SELECT group_concat(r, ' ') FROM (SELECT source || ':' || customer_id || ':' || "
                                     "vendor_id || '=' || lines || '/' || d || '/' || c AS r FROM ({}) ORDER BY 1)",
                                     sql))
          .value_or("");
    };
    const auto kept = listed(
        "SELECT source, customer_id, vendor_id, lines, debit_cents AS d, credit_cents AS c FROM perf_party_totals "
        "WHERE lines != 0 OR debit_cents != 0 OR credit_cents != 0");
    EXPECT_EQ(kept, listed("SELECT COALESCE(NULLIF(je.source_type, ''), 'manual') AS source, "
                           "COALESCE(je.customer_id, 0) AS customer_id, COALESCE(je.vendor_id, 0) AS vendor_id, "
                           "COUNT(*) AS lines, COALESCE(SUM(vq_cents(l.debit_amount)), 0) AS d, "
                           "COALESCE(SUM(vq_cents(l.credit_amount)), 0) AS c FROM journal_entry_lines l "
                           "JOIN journal_entries je ON je.id = l.journal_entry_id GROUP BY 1, 2, 3"));
    EXPECT_NE(kept, "");
  };
  kept_equals_lines("posted by the program");

  const auto moved = post(entry("B-1", "2024-02-10", {{"1000", 300, 0}, {"4000", 0, 300}}, "invoice", 700));
  const auto removed = post(entry("B-2", "2024-03-10", {{"6200", 45.5, 0}, {"1000", 0, 45.5}}, "bill", 701));
  const auto bank = account_id("1000");
  write_behind_the_back(
      db->path(),
      fmt::format(
          "PRAGMA foreign_keys = ON;"
          "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, customer_id, is_posted) "
          "VALUES ('B-3', '2024-04-02', 'behind', 'sales_receipt', 3, 1);"
          "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) VALUES "
          "(last_insert_rowid(), {0}, 12.345, 0), ((SELECT id FROM journal_entries WHERE entry_number = 'B-3'), "
          "{0}, 0, 12.345);"
          "UPDATE journal_entries SET customer_id = 4, vendor_id = 2, source_type = '' WHERE id = {1};"
          "UPDATE journal_entry_lines SET debit_amount = 310.25 WHERE journal_entry_id = {1} AND debit_amount > 0;"
          "UPDATE journal_entry_lines SET credit_amount = 310.25 WHERE journal_entry_id = {1} AND credit_amount > 0;"
          // The first entry's lines moved onto another one, and the first entry then removed.
          "UPDATE journal_entry_lines SET journal_entry_id = {1} WHERE journal_entry_id = "
          "(SELECT MIN(id) FROM journal_entries);"
          "DELETE FROM journal_entries WHERE id = (SELECT MIN(id) FROM journal_entries);"
          // Another entry's lines taken out one by one, then the entry.
          "DELETE FROM journal_entry_lines WHERE id = (SELECT MAX(id) FROM journal_entry_lines WHERE "
          "journal_entry_id = (SELECT MAX(id) - 5 FROM journal_entries));"
          "DELETE FROM journal_entry_lines WHERE journal_entry_id = (SELECT MAX(id) - 5 FROM journal_entries);"
          "DELETE FROM journal_entries WHERE id = (SELECT MAX(id) - 5 FROM journal_entries);"
          "DELETE FROM journal_entries WHERE id = {2};"
          // A source that is not UTF-8 cannot be handed over as JSON: such a summary reads lines.
          "UPDATE journal_entries SET source_type = CAST(x'ff41' AS TEXT) WHERE entry_number = 'B-3';",
          bank, moved, removed));
  kept_equals_lines("written by a bare connection");
  EXPECT_EQ(scalar_int(fmt::format("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = {}", removed)), 0);

  auto reopened = db::Database::open(db->path());
  ASSERT_TRUE(reopened) << reopened.error().message;
  db = std::move(*reopened);
  kept_equals_lines("opened again");
  auto mid_month = summary({"source_type"});
  mid_month.start_date = "2024-01-10";
  mid_month.end_date = "2024-04-20";
  for (const auto& q : {summaries[0], summaries[1], summaries[2], mid_month}) {
    SCOPED_TRACE(json(q).dump());
    EXPECT_EQ(rows_of(run(q, rst::Plan::totals_where_possible)), rows_of(run(q, rst::Plan::rows)));
  }

  // A writer that replaces a line in place: without recursive triggers SQLite removes the old row
  // without its removal's trigger, so the table counts the line twice until the opening, which
  // sees writes the file's count did not find kept, fills it again from the months.
  const auto replaced_in = post(entry("B-4", "2024-05-03", {{"6200", 20, 0}, {"1000", 0, 20}}, "bill", 701));
  write_behind_the_back(
      db->path(), fmt::format("INSERT OR REPLACE INTO journal_entry_lines (id, journal_entry_id, account_id, "
                              "debit_amount, credit_amount) SELECT id, journal_entry_id, account_id, "
                              "CASE WHEN debit_amount > 0 THEN debit_amount + 7 ELSE 0 END, "
                              "CASE WHEN credit_amount > 0 THEN credit_amount + 7 ELSE 0 END "
                              "FROM journal_entry_lines WHERE journal_entry_id = {}",
                              replaced_in));
  reopened = db::Database::open(db->path());
  ASSERT_TRUE(reopened) << reopened.error().message;
  db = std::move(*reopened);
  kept_equals_lines("lines replaced in place, opened again");
  for (const auto& q : {summaries[0], summaries[1]})
    EXPECT_EQ(rows_of(run(q, rst::Plan::totals_where_possible)), rows_of(run(q, rst::Plan::rows)));
}

// Triggers found missing or not as this program makes them mean writes may have gone uncounted:
// the opening makes the table again from the months. A table left not whole is filled by the
// first summary that wants it, and read only then.
TEST_F(ReportPlans, TotalsByNameNotKeptAsMadeAreMadeAgain) {
  const auto q = summary({"customer", "vendor", "source_type"});
  const std::string add_line = fmt::format(
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
      "SELECT MAX(id), {}, 77.01, 0 FROM journal_entries UNION ALL SELECT MAX(id), {}, 0, 77.01 FROM journal_entries;",
      account_id("6200"), account_id("1000"));
  struct Case {
    std::string what, sql;
    bool reopen;
  };
  const Case cases[] = {
      {"a trigger dropped", "DROP TRIGGER perf_party_totals_line_insert;" + add_line, true},
      {"a trigger made otherwise",
       "DROP TRIGGER perf_party_totals_line_insert; CREATE TRIGGER perf_party_totals_line_insert AFTER INSERT ON "
       "journal_entry_lines BEGIN SELECT 1; END;" + add_line,
       true},
      {"the table taken away", "DROP TABLE perf_party_totals;", true},
      {"left not whole", "UPDATE perf_party_totals SET lines = lines + 5; UPDATE perf_party_totals_kept SET whole = 0;",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_behind_the_back(db->path(), c.sql);
    if (c.reopen) {
      auto reopened = db::Database::open(db->path());
      ASSERT_TRUE(reopened) << reopened.error().message;
      db = std::move(*reopened);
    }
    EXPECT_EQ(rows_of(run(q, rst::Plan::totals_where_possible)), rows_of(run(q, rst::Plan::rows)));
    EXPECT_EQ(scalar_int("SELECT whole FROM perf_party_totals_kept"), 1);
    EXPECT_TRUE(books_invariants(*db));
  }
}

// The triggers count cents in plain SQL, which any connection can run; they must count them as
// the program's own rounding does, or a line taken out would not take back what it put in.
TEST_F(ReportPlans, PlainSqlCentsAreTheProgramsCents) {
  exec("CREATE TEMP TABLE amounts (v)");
  {
    auto c = db->lock();
    ASSERT_TRUE(c.exec("BEGIN"));
    const auto add = [&](const auto& v) {
      auto insert = c.prepare("INSERT INTO temp.amounts (v) VALUES (?1)");
      ASSERT_TRUE(insert);
      insert->bind_all(v);
      ASSERT_TRUE(insert->run());
    };
    // Infinities as SQLite reads them: the program binds no amount that is not finite.
    ASSERT_TRUE(c.exec("INSERT INTO temp.amounts (v) VALUES (1e999), (-1e999)"));
    for (const double v : {0.0, -0.0, 0.01, 1.005, -1.005, 2.675, 0.004999999999999999, 0.005, 0.0049999999999999996,
                           1234567.895, -1234567.895, 999999999999.99, 999999999999.994, 999999999999.995,
                           -999999999999.995, 1e13, 1e15, 9.3e16, 9.2e16, 1e300, -1e300, 5e-324})
      add(v);
    for (const std::int64_t v : {std::int64_t{0}, std::int64_t{-7}, std::int64_t{123456789},
                                 std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()})
      add(v);
    for (const std::string v : {"12.345", "abc", "7e2", "", " 3.335", "-0.015x"}) add(v);
    // Amounts as the books hold them, and values with a third decimal or more, of every size.
    std::mt19937_64 rng(97);
    for (int i = 0; i < 20'000; ++i) {
      const double whole = static_cast<double>(rng() % 100'000'000'000'000ULL);
      const int digits = static_cast<int>(rng() % 6);
      add((rng() % 2 ? -1.0 : 1.0) * whole / std::pow(10.0, digits + static_cast<int>(rng() % 3)));
    }
    add(nullptr);
    ASSERT_TRUE(c.exec("COMMIT"));
  }
  const std::string differing =
      fmt::format("SELECT COUNT(*) FROM temp.amounts WHERE vq_cents(v) IS NOT {}", db::plain_cents("v"));
  EXPECT_EQ(scalar_int(differing), 0) << scalar_text(fmt::format(
      "SELECT group_concat(quote(v) || ' ' || quote(vq_cents(v)) || ' ' || quote({}), ', ') FROM temp.amounts "
      "WHERE vq_cents(v) IS NOT {}",
      db::plain_cents("v"), db::plain_cents("v"))).value_or("");
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM temp.amounts"), 24 + 5 + 6 + 20'000 + 1);
}

// Each plan over the totals against a plain read of the lines, on a table of groupings and dates
// (month ends, mid-month, one day, a leap February, across a year's end, past the last line): the
// report builder's summaries, among them sums of one side alone and groups with no sum, where the
// months by account cannot tell by their sums whether an account had lines; and the profit and
// loss by location.
TEST_F(ReportPlans, EveryPlanAgreesWithTheLinesAtAnyDates) {
  // December's lines, so that a period can cross the year's end; one account only ever credited.
  for (int d = 1; d <= 31; d += 3) {
    auto e = entry(fmt::format("Y-{}", d), fmt::format("2023-12-{:02}", d),
                   {{"1000", 40.0 + d, 0}, {"4000", 0, 40.0 + d}});
    e.lines[1].class_id = 1 + d % 2;
    e.lines[1].location_id = d % 3 == 0 ? std::optional<std::int64_t>{} : 1 + d % 2;
    post(e);
  }
  const auto with_sums = [](rd::ReportQuery q, std::vector<rd::ReportAggregate> sums) {
    q.aggregates = std::move(sums);
    return q;
  };
  const std::vector<rd::ReportQuery> summaries = {
      summary({"account_name"}),
      with_sums(summary({"account_number"}), {{"credit", rd::AggregateFunc::sum}}),
      with_sums(summary({"account_name"}), {{"debit", rd::AggregateFunc::sum}}),
      with_sums(summary({"account_number", "account_name"}), {}),
      summary({}),
      summary({"class", "location"}),
      summary({"location"}, {{"account_number", rd::FilterOp::gte, "4000"}}),
      summary({"customer"}),
      summary({"date"}),
  };
  const std::pair<std::string, std::string> periods[] = {
      {"2024-01-01", "2024-03-31"},  // month ends
      {"2024-01-10", "2024-03-20"},  // mid-month at both ends
      {"2024-01-01", "2024-02-14"},  // to a mid-month date
      {"2024-02-14", "2024-02-14"},  // one day
      {"2024-02-01", "2024-02-29"},  // a leap February
      {"2024-02-29", "2024-03-01"},  // its last day and the next
      {"2023-12-16", "2024-01-15"},  // across the year's end
      {"2023-12-01", "2024-04-30"},  // every month the books hold
      {"2024-04-20", "2024-06-30"},  // past the last line
  };
  int shown = 0;
  for (const auto& [from, to] : periods) {
    for (const auto& base : summaries) {
      auto q = base;
      q.start_date = from;
      q.end_date = to;
      SCOPED_TRACE(fmt::format("{} from {} to {}", json(q).dump(), from, to));
      auto planned = rst::build_report_statement(q, rst::Plan::totals_where_possible);
      ASSERT_TRUE(planned) << planned.error().message;
      EXPECT_TRUE(planned->over_totals) << planned->sql;
      const auto lines = rows_of(run(q, rst::Plan::rows));
      EXPECT_EQ(rows_of(run(q, rst::Plan::totals_where_possible)), lines);
      shown += static_cast<int>(lines.size());
    }
    SCOPED_TRACE(from + " to " + to);
    auto pl = location_report_service::build_pl_by_location(*db, from, to, false);
    ASSERT_TRUE(pl) << pl.error().message;
    const auto got = cents_by_location(*pl);
    EXPECT_EQ(got, plain_by_location(*db, from, to, std::nullopt));
  }
  EXPECT_GT(shown, 100);
  // A sum of credits alone lists the accounts only ever debited, at nothing, as the lines do.
  auto q = with_sums(summary({"account_number"}), {{"credit", rd::AggregateFunc::sum}});
  q.start_date = "2024-01-01";
  q.end_date = "2024-03-31";
  const auto credits = rows_of(run(q, rst::Plan::totals_where_possible));
  EXPECT_NE(std::find(credits.begin(), credits.end(), "\"6200\"|0|"), credits.end());
}

}  // namespace
}  // namespace velquorn::test
