// The dashboard's figures: the year's profit and loss on either basis, what is owed and late, the
// counts, the 30/60/90-day projection and the newest documents, all against the local date.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/clock.h"
#include "report_listings/listings_fixture.h"

namespace velquorn::test {
namespace {

using namespace std::chrono;

class DashboardDataTest : public ListingsTest {
 protected:
  void TearDown() override {
    ListingsTest::TearDown();
    clock::set_fixed(std::nullopt);
    unsetenv("TZ");
    tzset();
  }
  // The clock at `utc_hour` on a UTC day, read in a zone `west` hours behind UTC.
  static void pin(sys_days utc_day, int utc_hour, int west) {
    const std::string zone = fmt::format("XST{}", west);
    setenv("TZ", zone.c_str(), 1);
    tzset();
    clock::set_fixed(utc_day + hours{utc_hour});
  }
  std::int64_t invoice(std::string_view date, std::string_view due, double amount,
                       std::string status = "sent", std::int64_t who = 0) {
    return sale({.customer = who ? who : customer("Owes Us"), .date = std::string(date),
                 .due = std::string(due), .amount = amount, .status = std::move(status)});
  }
  static std::string stats_line(const json& s) {
    return fmt::format("AR {} late {} open {} | AP {} late {} unpaid {}",
                       s["accounts_receivable"].get<double>(), s["overdue_receivables"].get<double>(),
                       s["active_invoices"].get<std::int64_t>(), s["accounts_payable"].get<double>(),
                       s["overdue_payables"].get<double>(), s["unpaid_bills"].get<std::int64_t>());
  }
  static std::string projection_line(const json& rows) {
    std::string out;
    for (const auto& r : rows)
      out += fmt::format("{}: +{} -{} ={}; ", r["period_label"].get<std::string>(),
                         r["expected_inflows"].get<double>(), r["expected_outflows"].get<double>(),
                         r["net_cash_flow"].get<double>());
    return out;
  }
};

// Today is the local date: late in the evening of 2024-06-15 eight hours west of UTC, the UTC
// date is already the 16th, yet what is due on the 15th is still due today and not late.
TEST_F(DashboardDataTest, BalancesLatenessAndWindowsFollowTheLocalDate) {
  struct Clock {
    const char* name;
    sys_days utc_day;
    int utc_hour;
    int west;
  };
  const Clock clocks[] = {
      {"noon at UTC", sys_days{year{2024} / June / 15}, 12, 0},
      {"evening west of UTC", sys_days{year{2024} / June / 16}, 5, 8},
  };
  pin(clocks[0].utc_day, clocks[0].utc_hour, clocks[0].west);
  invoice("2024-06-01", "2024-06-15", 100);  // due today: open, in every window, not late
  const auto marked = invoice("2024-06-01", "2024-07-10", 40);
  exec(fmt::format("UPDATE invoices SET status = 'overdue' WHERE id = {}", marked));  // late by its status
  invoice("2024-06-01", "2024-06-20", 999, "draft");  // a draft is owed by nobody
  invoice("2024-05-01", "2024-06-14", 30);            // a day late: in no window
  invoice("2024-06-01", "2024-08-10", 20);            // 56 days: the 60 and 90-day windows
  invoice("2024-06-01", "2024-09-13", 10);            // 90 days: the last day of the last window
  invoice("2024-06-01", "2024-09-14", 5);             // 91 days: in none
  const auto paid = invoice("2024-06-01", "2024-06-20", 50);
  receive(paid, "2024-06-02", 50);
  enter_bill(vendor("We Owe"), "2024-06-01", "2024-07-15", 70);  // 30 days
  enter_bill(vendor("We Owe"), "2024-05-01", "2024-06-14", 25);  // late

  for (const auto& c : clocks) {
    SCOPED_TRACE(c.name);
    pin(c.utc_day, c.utc_hour, c.west);
    ASSERT_EQ(clock::today_text(), "2024-06-15");
    const json stats = ok("get_dashboard_stats");
    EXPECT_EQ(stats_line(stats), "AR 205 late 70 open 6 | AP 95 late 25 unpaid 2");
    const json projection = ok("get_cash_flow_projection");
    EXPECT_EQ(projection_line(projection),
              "30 Days: +140 -70 =70; 60 Days: +160 -70 =90; 90 Days: +170 -70 =100; ");
    const json data = ok("get_dashboard_data", {{"basis", "cash"}});
    EXPECT_EQ(stats_line(data["stats"]), stats_line(stats));
    EXPECT_EQ(projection_line(data["cash_flow_projection"]), projection_line(projection));
  }
}

TEST_F(DashboardDataTest, TheYearIsTheLocalOneAndTheBasisMustBeExactlyCash) {
  // New Year's Eve in the evening west of UTC: the UTC year is already 2025.
  pin(sys_days{year{2025} / January / 1}, 3, 8);
  ASSERT_EQ(clock::today_text(), "2024-12-31");
  const auto unpaid = invoice("2024-03-01", "2024-03-31", 300);
  const auto settled = invoice("2024-04-01", "2024-04-30", 200);
  receive(settled, "2024-04-10", 200);
  receive(unpaid, "2024-05-10", 120);
  enter_bill(vendor("We Owe"), "2024-03-01", "2024-03-31", 80);
  invoice("2023-06-01", "2023-06-30", 1000);  // another year

  struct Case {
    json args;
    double revenue, expenses;
  };
  const Case cases[] = {
      {json::object(), 500, 80},
      {{{"basis", "accrual"}}, 500, 80},
      {{{"basis", "Cash"}}, 500, 80},  // only the exact word selects the cash basis
      {{{"basis", "cash"}}, 320, 0},
      {{{"year", 2023}}, 1000, 0},
      {{{"year", 2023}, {"basis", "cash"}}, 0, 0},
      {{{"year", 2025}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const json s = ok("get_dashboard_stats", c.args);
    EXPECT_DOUBLE_EQ(s["total_revenue"].get<double>(), c.revenue);
    EXPECT_DOUBLE_EQ(s["total_expenses"].get<double>(), c.expenses);
    EXPECT_DOUBLE_EQ(s["net_income"].get<double>(), c.revenue - c.expenses);
    // Today's balances whatever the year: 1,000 of 2023 and 180 of 2024 still owed.
    EXPECT_DOUBLE_EQ(s["accounts_receivable"].get<double>(), 1180);
  }
  EXPECT_DOUBLE_EQ(ok("get_dashboard_data")["stats"]["total_revenue"].get<double>(), 500);
  EXPECT_DOUBLE_EQ(ok("get_dashboard_data", {{"basis", "cash"}})["stats"]["total_revenue"].get<double>(), 320);
}

TEST_F(DashboardDataTest, RecentActivityPicksByEntryOrdersByDateAndCutsAtTheLimit) {
  pin_clock_to_mid_june_2024();
  const auto nameless = customer("  ", "Ann", "Lee");
  const auto blank = customer(std::nullopt, "", " ");
  invoice("2024-06-01", "2024-06-30", 10, "sent", customer("Alder"));  // INV-1
  invoice("2024-06-03", "2024-06-30", 20, "draft", nameless);        // INV-2: drafts are listed
  const auto bill = enter_bill(vendor("Birch"), "2024-06-03", "2024-06-30", 30);
  const auto last = invoice("2024-05-20", "2024-06-30", 40, "sent", blank);  // entered last, dated earliest
  const auto bill_number = text("SELECT bill_number FROM bills WHERE id = ?1", bill).value_or("?");
  const auto last_number = text("SELECT invoice_number FROM invoices WHERE id = ?1", last).value_or("?");

  const auto listed = [&](json args) {
    std::vector<std::string> out;
    for (const auto& r : ok("get_recent_activity", std::move(args)))
      out.push_back(fmt::format("{} {} {} {} {}", r["activity_type"].get<std::string>(),
                                r["description"].get<std::string>(), r["amount"].get<double>(),
                                r["date"].get<std::string>(), r["link"].get<std::string>()));
    return out;
  };
  const std::string bill_row = fmt::format("bill {} - Birch 30 2024-06-03 /bills/{}", bill_number, bill);
  // Same date: the invoice before the bill.
  const std::vector<std::string> all = {
      "invoice INV-2 - Ann Lee 20 2024-06-03 /invoices/2", bill_row,
      "invoice INV-1 - Alder 10 2024-06-01 /invoices/1",
      fmt::format("invoice {} - Customer 40 2024-05-20 /invoices/{}", last_number, last)};
  struct Case {
    json args;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {json::object(), all},
      {{{"limit", -1}}, all},
      {{{"limit", 0}}, {}},
      // The two most recently entered of each kind, then the newest two by date.
      {{{"limit", 2}}, {all[0], all[1]}},
      // One of each kind: the last invoice entered is the oldest by date, and still listed.
      {{{"limit", 1}}, {bill_row}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(listed(c.args), c.rows);
  }
  EXPECT_EQ(ok("get_dashboard_data")["recent_activity"].size(), all.size());
}

TEST_F(DashboardDataTest, AnEmptyCompanyHasZerosThreeWindowsAndNoActivity) {
  const json d = ok("get_dashboard_data");
  for (const auto& [key, value] : d["stats"].items()) EXPECT_EQ(value.get<double>(), 0) << key;
  EXPECT_EQ(projection_line(d["cash_flow_projection"]),
            "30 Days: +0 -0 =0; 60 Days: +0 -0 =0; 90 Days: +0 -0 =0; ");
  EXPECT_TRUE(d["recent_activity"].empty());
}

// A figure that cannot be read fails the call: a zero would pass for a company that owes
// nothing, and the page keeps its last figures when a call is refused.
TEST_F(DashboardDataTest, AFigureThatCannotBeReadFailsTheCallRatherThanShowingZero) {
  struct Case {
    const char* table;
    const char* command;
  };
  const Case cases[] = {
      {"bills", "get_dashboard_data"},       {"bills", "get_dashboard_stats"},
      {"vendors", "get_dashboard_data"},     {"invoices", "get_cash_flow_projection"},
      {"customers", "get_recent_activity"},  {"customers", "get_dashboard_stats"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} without {}", c.command, c.table));
    exec(fmt::format("ALTER TABLE {0} RENAME TO {0}_away", c.table));
    const std::string why = refused(c.command);
    exec(fmt::format("ALTER TABLE {0}_away RENAME TO {0}", c.table));
    EXPECT_TRUE(why.starts_with("Database error: ")) << why;
  }
}

}  // namespace
}  // namespace velquorn::test
