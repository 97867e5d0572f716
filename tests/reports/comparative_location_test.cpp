// The comparative statements and the profit and loss by location: their columns agree with
// single runs of the statements, and their column rules.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/dates.h"
#include "db/all_rows.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/comparative_report_service.h"
#include "services/reports/location_report_service.h"
#include "services/reports/report_service.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/report_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

namespace rs = report_service;
namespace comparative = comparative_report_service;
namespace ls = location_report_service;

// Fixture for the tests on the prepared report books. `start_from` is set before the base SetUp
// runs, and `report_company` comes after it because it needs the open `db`. `co` keeps what that
// call returns, such as the class id the filter test uses.
class ComparativeReports : public CompanyDbTest {
 protected:
  void SetUp() override {
    start_from = report_company_file();
    CompanyDbTest::SetUp();
    co = report_company(*db);
  }
  // Runs after each test of this fixture, so a report that disturbed the books while reading them
  // fails here even if its figures were right.
  void TearDown() override { EXPECT_TRUE(books_invariants(*db)); }
  ReportCompany co;
};

// Every value of a comparative column, keyed by account number (or computed line's name).
std::map<std::string, double> column(const comparative::ComparativeReport& r, std::size_t c) {
  std::map<std::string, double> out;
  // Zero values are left out, because an account shown for the sake of one column also has a slot
  // in the others. A single run over those other dates may have no such line, and the two maps
  // must still match.
  for (const auto& s : r.sections)
    for (const auto& l : s.lines)
      if (l.values[c] != 0) out[l.account_number.empty() ? l.account_name : l.account_number] = l.values[c];
  return out;
}

// The single-run side of the comparison, keyed the same way as `column`. Balances are rounded to
// cents first because the maps are compared with exact equality on doubles.
std::map<std::string, double> rounded(std::initializer_list<const std::vector<rs::ReportLine>*> lists) {
  std::map<std::string, double> out;
  for (const auto* list : lists)
    for (const auto& l : *list) {
      // Rounding comes before the zero test: 83.333 becomes 83.33 and stays, while 0.004 becomes 0
      // and is dropped, just as `column` drops a zero.
      const double v = std::round(l.balance * 100) / 100;
      if (v != 0) out[l.account_number.empty() ? l.account_name : l.account_number] = v;
    }
  return out;
}

TEST_F(ComparativeReports, MonthlyColumnsEqualSingleRunsOnBothBases) {
  for (const char* basis : {"accrual", "cash"}) {
    auto cmp = comparative::build_comparative_pl(*db, "2024-01-01", "2024-03-31", "months", basis, std::nullopt);
    ASSERT_TRUE(cmp) << cmp.error().to_string();
    // An ASSERT, since the loop below indexes three columns and would read past the end of a
    // shorter vector.
    ASSERT_EQ(cmp->columns.size(), 3u);
    // The loop takes its dates from the report itself, so wrong month bounds would be wrong on
    // both sides and still agree. Pinning February, with its leap day, catches that.
    EXPECT_EQ(cmp->columns[1].label, "Feb 2024");
    EXPECT_EQ(cmp->columns[1].end, "2024-02-29");
    for (std::size_t c = 0; c < 3; ++c) {
      // The basis is wrapped in a std::string because `==` on two `const char*` would compare
      // pointers, not text.
      auto single = rs::build_profit_loss(*db, cmp->columns[c].start, cmp->columns[c].end,
                                          std::string(basis) == "cash");
      ASSERT_TRUE(single);
      EXPECT_EQ(column(*cmp, c), rounded({&single->revenue, &single->expenses})) << basis << " column " << c;
      // Half a cent is allowed here because the single run's net income is compared without
      // rounding.
      EXPECT_NEAR(cmp->subtotals.at("net_income")[c], single->net_income, 0.005) << basis << " column " << c;
    }
  }
  // The gain on the equipment is other income: in net income, not in net operating income.
  auto q = comparative::build_comparative_pl(*db, "2024-01-01", "2024-03-31", "single", "accrual", std::nullopt);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->sections[3].key, "other_income");
  EXPECT_NEAR(q->subtotals.at("gross_profit")[0], 2570, 1e-9);  // 4000, 4100, 4300
  // 2570 less 5630 of expenses is -3060. The net income below is -2930, so the 130 between them is
  // the other income, which must not be counted in this subtotal.
  EXPECT_NEAR(q->subtotals.at("net_operating_income")[0], 2570 - 5630, 1e-9);
  EXPECT_NEAR(q->subtotals.at("net_income")[0], -2930, 1e-9);
}

// With a class given, an account stays in the report only for its lines of that class: of all the
// quarter's activity, 250 on 6300 remains.
TEST_F(ComparativeReports, ClassFilterCountsOnlyLinesOfTheClass) {
  auto retail = comparative::build_comparative_pl(*db, "2024-01-01", "2024-03-31", "single", "accrual", co.retail);
  ASSERT_TRUE(retail) << retail.error().to_string();
  EXPECT_EQ(column(*retail, 0), (std::map<std::string, double>{{"6300", 250}}));
  EXPECT_EQ(retail->class_id, std::optional<std::int64_t>(co.retail));
  // The start date is invalid as well, yet the error is about the class, which fixes the order:
  // class and basis are checked before the dates are read.
  auto refused = comparative::build_comparative_pl(*db, "not a date", "2024-03-31", "single", "cash", 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            "Validation error: A class filter works on the accrual basis, where every line carries its class.");
}

TEST_F(ComparativeReports, BalanceSheetColumnsEqualSingleRuns) {
  for (const char* basis : {"accrual", "cash"}) {
    // The 1 asks for one earlier year beside the date itself, hence two columns.
    auto cmp = comparative::build_comparative_balance_sheet(*db, "2024-03-31", 1, basis);
    ASSERT_TRUE(cmp) << cmp.error().to_string();
    ASSERT_EQ(cmp->columns.size(), 2u);
    EXPECT_EQ(cmp->columns[1].label, "As of 2023-03-31");
    for (std::size_t c = 0; c < 2; ++c) {
      // A balance sheet column is a single day, held in `start`. Each basis has its own loader,
      // and both return the same kind of accounts for the comparison.
      auto single = std::string(basis) == "cash" ? rs::apply_cash_basis_adjustment(*db, cmp->columns[c].start)
                                                 : rs::load_balance_sheet_accounts(*db, cmp->columns[c].start);
      ASSERT_TRUE(single);
      EXPECT_EQ(column(*cmp, c), rounded({&single->assets, &single->liabilities, &single->equity})) << basis << c;
      // Section 0 is the assets, so this is the balancing rule, checked in each column and not
      // just in the newest.
      EXPECT_NEAR(cmp->subtotals.at("liabilities_and_equity")[c], cmp->sections[0].totals[c], 1e-9) << basis << c;
    }
    EXPECT_EQ(cmp->basis, basis);
  }
  // A year earlier: the owner's money and the first sale only.
  auto cmp = comparative::build_comparative_balance_sheet(*db, "2024-03-31", 1, "accrual");
  ASSERT_TRUE(cmp);
  // The column balances by itself: 25000 in 1010 against 20000 in 3000 plus 5000 of earnings. The
  // earnings line is computed and has no account number, so its name is the key.
  EXPECT_EQ(column(*cmp, 1), (std::map<std::string, double>{
                                 {"1010", 25000}, {"3000", 20000}, {"Current Year Earnings", 5000}}));
  // "Current Year Earnings" has no number, so it leads the equity lines.
  EXPECT_EQ(cmp->sections[2].lines.front().account_name, "Current Year Earnings");
}

// Lines without a location get a last column of their own with no id. Without it the columns could
// not add up to the whole statement.
TEST_F(ComparativeReports, LocationColumnsAddUpToTheStatement) {
  for (bool cash : {false, true}) {
    auto r = ls::build_pl_by_location(*db, "2024-01-01", "2024-03-31", cash);
    ASSERT_TRUE(r) << r.error().to_string();
    ASSERT_EQ(r->columns.size(), 3u);
    EXPECT_EQ(r->columns[0].name, "Downtown");
    EXPECT_EQ(r->columns[1].name, "Harbor");
    EXPECT_EQ(r->columns[2].name, "No location");
    EXPECT_EQ(r->columns[2].location_id, std::nullopt);
    auto single = rs::build_profit_loss(*db, "2024-01-01", "2024-03-31", cash);
    ASSERT_TRUE(single);
    EXPECT_NEAR(r->grand_total_revenue, single->total_revenue, 1e-9) << cash;
    EXPECT_NEAR(r->grand_total_expenses, single->total_expenses, 1e-9) << cash;
    EXPECT_NEAR(r->grand_net_income, single->net_income, 1e-9) << cash;
    // Adding the columns up here checks them separately from the grand total, which could be right
    // while a column was wrong.
    double across = 0;
    for (double v : r->net_income) across += v;
    EXPECT_NEAR(across, single->net_income, 1e-9) << cash;
    EXPECT_EQ(r->undated_settlement_count, 0u) << "every settlement of these books has its payment row";
  }
  // Downtown earned the consulting of invoices 1 and 3 (accrual) or half of invoice 1's (cash).
  auto accrual = ls::build_pl_by_location(*db, "2024-01-01", "2024-03-31", false);
  auto cash = ls::build_pl_by_location(*db, "2024-01-01", "2024-03-31", true);
  ASSERT_TRUE(accrual && cash);
  // The accrual figures tie to the quarter tested above: 1700 + 500 + 500 = 2700 of revenue, 300 +
  // 5330 = 5630 of expenses, and so -2930 net. The cash figures give 1125 less 4130, or -3005.
  EXPECT_EQ(accrual->total_revenue, (std::vector<double>{1700, 500, 500}));
  EXPECT_EQ(accrual->total_expenses, (std::vector<double>{300, 0, 5330}));
  EXPECT_EQ(cash->total_revenue, (std::vector<double>{500, 250, 375}));
  EXPECT_EQ(cash->total_expenses, (std::vector<double>{300, 0, 3830}));
}

// One class's columns, and every class's, read from the kept totals (whole months, and the days
// of part months through the index by class) equal the sums of their lines, at month ends,
// mid-month, single days and across a year's end.
using ComparativeByClass = CompanyDbTest;
// Two independent readings are compared: `of_lines` sums the journal lines in SQL and `of_column`
// takes the report's figures. Both end in whole cents by account, so equality can be exact.
TEST_F(ComparativeByClass, ColumnsOfOneClassOrAllEqualTheirLinesAtAnyDates) {
  exec_sql(*db, "INSERT INTO classes (name) VALUES ('North'), ('South')");
  const std::int64_t north = query_int(*db, "SELECT id FROM classes WHERE name = 'North'");
  const std::int64_t south = query_int(*db, "SELECT id FROM classes WHERE name = 'South'");
  exec_sql(*db, "INSERT INTO locations (name) VALUES ('Depot')");
  const std::int64_t depot = query_int(*db, "SELECT id FROM locations WHERE name = 'Depot'");
  // The empty entry has two uses: when posting it is a line without a class, and when asking for a
  // report it means no filter, so lines with and without a class all count.
  const std::optional<std::int64_t> classes[] = {north, south, std::nullopt};
  // Every third day from late 2023 into 2025: income and two expenses on classes in turn (one
  // line in three without), some lines at a location, amounts with odd cents.
  using namespace std::chrono;
  int n = 0;
  // This makes 150 entries, the last on 2025-02-09. `n` counts entries, not days, and drives the
  // amounts, classes, accounts and location, so the data is the same on each run.
  for (sys_days d = sys_days{2023y / November / 20}; d <= sys_days{2025y / February / 10}; d += days{3}, ++n) {
    // For n = 0 the sale goes to North, the rent to South and the fee to no class; for n = 1 they
    // go to South, none and North. The remainder keeps the index inside the array.
    const auto klass = [&](int k) { return classes[(n + k) % 3]; };
    // For n = 1 this gives a sale of 100.37, a rent of 40.53 and a fee of 6.14.
    const double sale = 100 + (n * 37 % 900) / 100.0, rent = 40 + (n * 53 % 700) / 100.0, fee = 3.07 * (1 + n % 5);
    models::JournalEntry e;
    e.entry_number = fmt::format("C-{}", n);
    e.entry_date = dates::format(year_month_day{d});
    e.is_posted = true;
    const auto line = [&](const char* number, double debit, double credit, std::optional<std::int64_t> k) {
      models::JournalEntryLine l;
      l.account_id = account_id(*db, number);
      l.debit_amount = debit;
      l.credit_amount = credit;
      l.class_id = k;
      if (n % 4 == 0) l.location_id = depot;
      l.line_order = static_cast<std::int32_t>(e.lines.size()) + 1;
      e.lines.push_back(l);
    };
    line(n % 2 ? "4000" : "4100", 0, sale, klass(0));
    line("6000", rent, 0, klass(1));
    line("6400", fee, 0, klass(2));
    // The balancing line: for n = 1 it debits 100.37 - 40.53 - 6.14 = 53.70. If the expenses ever
    // exceeded the sale, the shortfall would go to the credit side, so neither amount is negative.
    line("1010", sale - rent - fee >= 0 ? sale - rent - fee : 0, sale - rent - fee < 0 ? rent + fee - sale : 0,
         std::nullopt);
    auto posted = ledger_service::post(*db, std::move(e));
    ASSERT_TRUE(posted) << posted.error().to_string();
  }
  // Per income or expense account with lines in the period (of the class, when one is named):
  // the cents it shows, the normal side positive.
  using Cents = std::map<std::string, std::int64_t>;
  const auto of_lines = [&](const std::string& from, const std::string& to, std::optional<std::int64_t> klass) {
    Cents out;
    auto c = db->lock();
    const auto keep = [&](const db::Statement& row) -> Status {
      // A sum of zero is dropped, as `of_column` does, so an account that nets to nothing does not
      // make the maps differ.
      if (const std::int64_t v = *row.get_int64(1)) out[*row.get_text(0)] = v;
      return {};
    };
    // Each amount is turned into cents before it is summed, so no floating-point error builds up
    // over many lines. The third parameter appears in the text only when a class is given.
    const std::string sql = fmt::format(
        "SELECT a.account_number, SUM(CASE WHEN at.normal_balance = 'credit' THEN vq_cents(jel.credit_amount) - "
        "vq_cents(jel.debit_amount) ELSE vq_cents(jel.debit_amount) - vq_cents(jel.credit_amount) END) "
        "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
        "JOIN accounts a ON a.id = jel.account_id JOIN account_types at ON at.id = a.account_type_id "
        "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 AND at.category IN ('revenue', 'expense'){} "
        "GROUP BY a.id",
        klass ? " AND jel.class_id = ?3" : "");
    // The number of bound values must match the text built above, and `klass` may be dereferenced
    // only when it holds a value.
    EXPECT_TRUE(klass ? db::query_each(c, sql, keep, from, to, *klass) : db::query_each(c, sql, keep, from, to));
    return out;
  };
  const auto of_column = [](const comparative::ComparativeReport& r, std::size_t col) {
    Cents out;
    for (const auto& s : r.sections)
      for (const auto& l : s.lines)
        if (const auto v = std::llround(l.values[col] * 100)) out[l.account_number] = v;
    return out;
  };
  struct Period {
    const char* from;
    const char* to;
  };
  // One entry falls on 2024-06-14 (n = 69), so the one-day period is not empty: North sees 107.53
  // on 4000 and South 41.57 on 6000.
  const Period periods[] = {
      {"2024-01-01", "2024-03-31"},  // month ends
      {"2024-01-10", "2024-12-20"},  // mid-month at both ends, each read from its nearer end
      {"2024-01-01", "2024-12-31"},  // the year
      {"2023-12-31", "2024-01-01"},  // the last day of one year and the first of the next
      {"2024-06-14", "2024-06-14"},  // one day
      {"2024-02-05", "2024-02-29"},  // most of a leap February, less its first days
      {"2024-02-20", "2024-03-05"},  // late in one month to early in the next
      {"2023-12-16", "2025-01-15"},  // across two year ends
      {"2025-01-02", "2025-01-31"},  // the last days the books have, past their last line
  };
  for (const auto& p : periods)
    for (const auto& klass : classes)
      for (const char* mode : {"single", "months"}) {
        SCOPED_TRACE(fmt::format("{} to {}, class {}, {}", p.from, p.to, klass ? std::to_string(*klass) : "any", mode));
        auto r = comparative::build_comparative_pl(*db, p.from, p.to, mode, "accrual", klass);
        ASSERT_TRUE(r) << r.error().to_string();
        // The expected sums use each column's own dates. In months mode 2024-02-20 to 2024-03-05
        // is checked as two part months, split after February 29.
        for (std::size_t col = 0; col < r->columns.size(); ++col)
          EXPECT_EQ(of_column(*r, col), of_lines(r->columns[col].start, r->columns[col].end, klass))
              << r->columns[col].start << " to " << r->columns[col].end;
      }
  // The books spread each account over both classes, so a read that lost the class would differ.
  EXPECT_NE(of_lines("2024-06-01", "2024-06-20", north), of_lines("2024-06-01", "2024-06-20", south));
  // This suite does not have the ComparativeReports teardown, so the books are checked here.
  EXPECT_TRUE(books_invariants(*db));
}

TEST(ComparativeColumns, DatesAndLabelsByMode) {
  // Declared before `db`, so the database is closed before the directory object is destroyed.
  TempDir dir;
  auto db = fresh_company(dir.path());
  // Quarters are runs of three months from the starting month, not calendar quarters, and the last
  // is cut at the end date. A prior year moves February 29 to February 28. A prior period has the
  // same number of days and ends the day before: the 91 days from 2024-04-01 give 2024-01-01 to
  // 2024-03-31. Mode names are case-sensitive, so "Months" falls back to one column.
  struct Case {
    const char* start;
    const char* end;
    const char* mode;
    std::vector<std::vector<std::string>> columns;  // label, start, end
  } cases[] = {
      {"2024-01-15", "2024-03-10", "months",
       {{"Jan 2024", "2024-01-15", "2024-01-31"}, {"Feb 2024", "2024-02-01", "2024-02-29"},
        {"Mar 2024", "2024-03-01", "2024-03-10"}}},
      {"2024-02-15", "2024-12-31", "quarters",
       {{"Feb \u2013 Apr 2024", "2024-02-15", "2024-04-30"}, {"May \u2013 Jul 2024", "2024-05-01", "2024-07-31"},
        {"Aug \u2013 Oct 2024", "2024-08-01", "2024-10-31"}, {"Nov \u2013 Dec 2024", "2024-11-01", "2024-12-31"}}},
      {"2024-11-01", "2025-01-31", "quarters", {{"Nov \u2013 Jan 2025", "2024-11-01", "2025-01-31"}}},
      {"2024-01-01", "2024-02-29", "prior_year",
       {{"2024-01-01 \u2013 2024-02-29", "2024-01-01", "2024-02-29"},
        {"2023-01-01 \u2013 2023-02-28", "2023-01-01", "2023-02-28"}}},
      {"2024-03-01", "2024-03-01", "prior_period",
       {{"2024-03-01 \u2013 2024-03-01", "2024-03-01", "2024-03-01"},
        {"2024-02-29 \u2013 2024-02-29", "2024-02-29", "2024-02-29"}}},
      {"2024-04-01", "2024-06-30", "prior_period",
       {{"2024-04-01 \u2013 2024-06-30", "2024-04-01", "2024-06-30"},
        {"2024-01-01 \u2013 2024-03-31", "2024-01-01", "2024-03-31"}}},
      {"2024-01-01", "2024-03-31", "Months", {{"2024-01-01 \u2013 2024-03-31", "2024-01-01", "2024-03-31"}}},
  };
  for (const auto& c : cases) {
    auto r = comparative::build_comparative_pl(*db, c.start, c.end, c.mode, "accrual", std::nullopt);
    ASSERT_TRUE(r) << r.error().to_string();
    std::vector<std::vector<std::string>> got;
    for (const auto& col : r->columns) got.push_back({col.label, col.start, col.end});
    EXPECT_EQ(got, c.columns) << c.mode << " " << c.start;
    ASSERT_EQ(r->sections.size(), 4u);
    // Each subtotal must hold one value per column, or reading it by column index would run past
    // its end.
    for (const auto& [key, values] : r->subtotals) EXPECT_EQ(values.size(), c.columns.size()) << key;
  }
  // Six years are 72 months, but the report stops at 60 columns and keeps the earliest, so it ends
  // at December 2024 without an error.
  auto many = comparative::build_comparative_pl(*db, "2020-01-01", "2025-12-31", "months", "accrual", std::nullopt);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->columns.size(), 60u);
  EXPECT_EQ(many->columns.back().label, "Dec 2024");

  // Both dates must be real days written with dashes, and the message names the one refused. A
  // start after the end has its own message; equal dates are accepted, as a case above shows.
  struct Bad {
    const char* start;
    const char* end;
    const char* message;
  } bad[] = {{"2024-02-30", "2024-03-31", "Validation error: 2024-02-30 is not a date"},
             {"2024-01-01", "2024/03/31", "Validation error: 2024/03/31 is not a date"},
             {"2024-05-01", "2024-04-30", "Validation error: The report starts after it ends"}};
  for (const auto& b : bad) {
    auto r = comparative::build_comparative_pl(*db, b.start, b.end, "months", "accrual", std::nullopt);
    ASSERT_FALSE(r) << b.start;
    EXPECT_EQ(r.error().to_string(), b.message);
  }

  // Ten earlier years are cut to four. Each column steps back from the one before it, so once
  // February 29 has become the 28th it stays there, even in 2020, which has a 29th.
  auto leap = comparative::build_comparative_balance_sheet(*db, "2024-02-29", 10, "Cash");
  ASSERT_TRUE(leap);
  std::vector<std::string> dates;
  for (const auto& col : leap->columns) dates.push_back(col.start);
  EXPECT_EQ(dates, (std::vector<std::string>{"2024-02-29", "2023-02-28", "2022-02-28", "2021-02-28", "2020-02-28"}));
  EXPECT_EQ(leap->columns[0].label, "As of 2024-02-29");
  // The basis is returned as the caller spelled it.
  EXPECT_EQ(leap->basis, "Cash");
  EXPECT_EQ(leap->sections.size(), 3u);
  // A count below one is raised to one, so there is still a year to compare with.
  auto two = comparative::build_comparative_balance_sheet(*db, "2024-05-31", -3, "accrual");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->columns.size(), 2u);
  EXPECT_FALSE(comparative::build_comparative_balance_sheet(*db, "2024-13-01", 1, "accrual"));
}

}  // namespace
}  // namespace velquorn::test
