// Reports by class, location, date, source, customer and vendor read from the totals kept by
// posting: a custom report's summary planned over them gives the figures of the same summary read
// from every line, at month ends and at dates inside a month; the profit and loss by location and
// the comparative profit and loss of one class agree with a plain sum of their lines.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "common/dates.h"
#include "db/month_span.h"
#include "ledger/ledger_fixture.h"
#include "services/ledger/journal_entry_service.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/comparative_report_service.h"
#include "services/reports/custom_report_service.h"
#include "services/reports/location_report_service.h"
#include "services/reports/report_statement.h"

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
  for (const auto& base : summaries) {
    for (const auto& p : periods) {
      auto q = base;
      q.start_date = p.start;
      q.end_date = p.end;
      SCOPED_TRACE(fmt::format("{} from {} to {}", json(q).dump(), p.start.value_or("-"), p.end.value_or("-")));
      auto planned = rst::build_report_statement(q, rst::Plan::totals_where_possible);
      ASSERT_TRUE(planned) << planned.error().message;
      EXPECT_TRUE(planned->over_totals) << planned->sql;
      const auto totals = run(q, rst::Plan::totals_where_possible);
      const auto lines = run(q, rst::Plan::rows);
      EXPECT_EQ(rows_of(totals), rows_of(lines));
      answered += lines.rows.empty() ? 0 : 1;
      ASSERT_EQ(totals.columns.size(), lines.columns.size());
      for (std::size_t i = 0; i < totals.columns.size(); ++i) EXPECT_EQ(totals.columns[i].key, lines.columns[i].key);
    }
  }
  EXPECT_GE(answered, static_cast<int>(summaries.size()) * 8);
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

TEST_F(ReportPlans, ProfitAndLossByLocationAndOneClassAgreeWithTheirLines) {
  const std::pair<std::string, std::string> periods[] = {
      {"2024-01-01", "2024-04-30"}, {"2024-01-10", "2024-03-20"}, {"2024-02-03", "2024-02-27"},
      {"2024-01-25", "2024-02-05"}, {"2024-03-01", "2024-03-31"},
  };
  for (const auto& [from, to] : periods) {
    SCOPED_TRACE(from + " to " + to);
    auto pl = location_report_service::build_pl_by_location(*db, from, to, false);
    ASSERT_TRUE(pl) << pl.error().message;
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> got;
    for (const auto* rows : {&pl->revenue, &pl->expenses})
      for (const auto& row : *rows)
        for (std::size_t c = 0; c < pl->columns.size(); ++c)
          if (auto v = std::llround(row.amounts[c] * 100); v != 0)
            got[{row.account_number, pl->columns[c].location_id.value_or(0)}] = v;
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

}  // namespace
}  // namespace velquorn::test
