// The dashboard's charts: twelve months ending with the local calendar's month on both bases,
// and the stored open balances of invoices and bills by age on today's local date.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/clock.h"
#include "report_listings/listings_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

class DashboardTest : public ListingsTest {
 protected:
  void TearDown() override {
    clock::set_fixed(std::nullopt);
    ListingsTest::TearDown();
  }
  // A date relative to the local calendar's month, as SQLite's date modifiers write it.
  std::string day(std::string_view modifiers) {
    return query_text(*db, fmt::format("SELECT date('{}', 'start of month', {})", clock::today_text(),
                                       modifiers))
        .value_or("?");
  }
  json chart(std::optional<std::string> basis) {
    json args = json::object();
    if (basis) args["basis"] = *basis;
    return ok("get_dashboard_chart_data", args);
  }
  // "month|revenue|expenses|net" of the month `back` months before the current one.
  static std::string month_of(const json& r, int back) {
    const json& m = r["revenue_expenses"][11 - back];
    return fmt::format("{}|{:.2f}|{:.2f}|{:.2f}", m["month"].get<std::string>(),
                       m["revenue"].get<double>(), m["expenses"].get<double>(),
                       m["net"].get<double>());
  }
  // An invoice of `amount` written on 2024-01-01 and due `due`, of which `paid` was received.
  std::int64_t owed_to_us(std::string_view due, double amount, double paid = 0,
                          std::string status = "sent") {
    const auto id = sale({.customer = customer("Owes Us"), .date = "2024-01-01", .due = std::string(due),
                          .amount = amount, .status = std::move(status)});
    if (paid != 0) receive(id, "2024-01-02", paid);
    return id;
  }
  // A bill of `amount` dated 2024-01-01 and due `due`, of which `paid` was paid.
  std::int64_t owed_by_us(std::string_view due, double amount, double paid = 0) {
    const auto id = enter_bill(vendor("We Owe"), "2024-01-01", due, amount);
    if (paid != 0) pay_bill(id, "2024-01-02", paid);
    return id;
  }
  static std::string buckets(const json& b) {
    return fmt::format("{}|{}|{}|{}|{}|{}", b["current"].get<double>(), b["days_1_30"].get<double>(),
                       b["days_31_60"].get<double>(), b["days_61_90"].get<double>(),
                       b["over_90"].get<double>(), b["total"].get<double>());
  }
};

TEST_F(DashboardTest, ANewCompanyHasTwelveEmptyMonthsEndingThisMonthAndNoAging) {
  const std::string this_month = day("'+0 days'").substr(0, 7);
  const std::string first_month = day("'-11 months'").substr(0, 7);
  for (const auto& basis : {std::optional<std::string>(), std::optional<std::string>("cash")}) {
    const json r = chart(basis);
    ASSERT_EQ(r["revenue_expenses"].size(), 12u);
    EXPECT_EQ(r["revenue_expenses"][0]["month"], first_month);
    EXPECT_EQ(r["revenue_expenses"][11]["month"], this_month);
    for (const auto& m : r["revenue_expenses"]) {
      EXPECT_EQ(m["revenue"], 0.0);
      EXPECT_EQ(m["expenses"], 0.0);
      EXPECT_EQ(m["net"], 0.0);
    }
    EXPECT_EQ(buckets(r["ar_aging"]), "0|0|0|0|0|0");
    EXPECT_EQ(buckets(r["ap_aging"]), "0|0|0|0|0|0");
  }
}

TEST_F(DashboardTest, MonthsFollowTheBasis) {
  post({.date = day("'+0 days'"), .lines = {{"1000", 500, 0}, {"4000", 0, 500}}});
  // Later in the current month still counts; a return lowers revenue by its debit.
  const std::string last_day = day("'+1 month', '-1 day'");
  post({.date = last_day, .lines = {{"6200", 200, 0}, {"1000", 0, 200}}});
  post({.date = last_day, .lines = {{"4000", 50, 0}, {"1000", 0, 50}}});
  // Three months back: an expense owed, not paid, and half of an invoice of 108 (8 tax) paid.
  const std::string back3 = day("'-3 months', '+14 days'");
  post({.date = back3, .lines = {{"6400", 70, 0}, {"2000", 0, 70}}});
  const auto inv = sale({.customer = customer("Payer"), .date = back3, .due = back3, .amount = 100,
                         .tax_rate = tax_rate(8), .tax = 8});
  receive(inv, back3, 54);
  // Twelve months back is outside.
  post({.date = day("'-12 months'"), .lines = {{"1000", 999, 0}, {"4000", 0, 999}}});

  const json accrual = chart(std::nullopt);
  EXPECT_EQ(month_of(accrual, 0), fmt::format("{}|450.00|200.00|250.00", last_day.substr(0, 7)));
  // The invoice's 100 of sales is that month's revenue when it was written.
  EXPECT_EQ(month_of(accrual, 3), fmt::format("{}|100.00|70.00|30.00", back3.substr(0, 7)));
  EXPECT_EQ(month_of(chart("Cash"), 3), month_of(accrual, 3));

  const json cash = chart("cash");
  EXPECT_EQ(month_of(cash, 0), month_of(accrual, 0));
  EXPECT_EQ(month_of(cash, 3), fmt::format("{}|50.00|0.00|50.00", back3.substr(0, 7)));
  for (int back : {1, 2, 4, 11}) EXPECT_EQ(cash["revenue_expenses"][11 - back]["net"], 0.0);
}

TEST_F(DashboardTest, AgingSortsStoredOpenBalancesByDaysPastDueToday) {
  pin_clock_to_mid_june_2024();
  owed_to_us("2024-06-15", 100);     // due today: current
  owed_to_us("2024-06-14", 10);      // 1 day
  owed_to_us("2024-05-16", 45, 25);  // 30 days, 20 still owed
  owed_to_us("2024-05-15", 30);      // 31 days
  owed_to_us("2024-03-17", 40);      // 90 days
  owed_to_us("2024-03-16", 50);      // 91 days
  // Paid in full, void or still a draft: nothing owed.
  owed_to_us("2024-01-01", 999, 999);
  ok("void_invoice", {{"id", owed_to_us("2024-01-01", 999)}});
  owed_to_us("2024-01-01", 999, 0, "draft");
  owed_by_us("2024-06-20", 70);
  owed_by_us("2024-01-01", 60, 35);  // 25 still owed
  owed_by_us("2024-01-01", 999, 999);
  ok("void_bill", {{"id", owed_by_us("2024-01-01", 999)}});
  // An unapplied vendor credit does not lower the dashboard's payables.
  ok("issue_vendor_credit", {{"credit", {{"vendor_id", vendor("Credits Us")},
                                         {"credit_date", "2024-06-01"},
                                         {"amount", 40},
                                         {"expense_account_id", account("6200")}}}});

  for (const auto& basis : {std::optional<std::string>(), std::optional<std::string>("cash")}) {
    const json r = chart(basis);
    EXPECT_EQ(buckets(r["ar_aging"]), "100|30|30|40|50|250");
    EXPECT_EQ(buckets(r["ap_aging"]), "70|0|0|0|25|95");
  }
}

// Each open document counts at its own rate, rounded to the cent before it is added, however many
// fall due on one day; the buckets are whole cents, not a sum of binary fractions.
TEST_F(DashboardTest, AgingAddsEachDocumentsHomeCentsWhateverItsDueDateShares) {
  pin_clock_to_mid_june_2024();
  struct Owed {
    const char* due;
    double amount;
    double rate;  // 0: none recorded, counted at 1
  };
  const Owed owed[] = {
      {"2024-06-20", 0.10, 0},   {"2024-06-20", 0.20, 0},   {"2024-06-25", 0.01, 1.4},
      {"2024-06-25", 0.01, 1.4}, {"2024-06-25", 0.01, 1.4}, {"2024-06-01", 10.00, 1.3333},
      {"2024-06-01", 20.00, 1.3333}, {"2024-06-01", 0.70, 0}, {"2024-01-02", 33.34, 0.5},
  };
  std::int64_t current = 0, late = 0, long_late = 0;
  std::vector<std::int64_t> at_a_rate;
  for (const auto& o : owed) {
    const auto id = owed_to_us(o.due, o.amount);
    // Only the stored rate, as an invoice in another currency holds it: its entry is left as
    // written, so the rate is taken back before the books are checked.
    if (o.rate != 0) {
      exec(fmt::format("UPDATE invoices SET exchange_rate = {} WHERE id = {}", o.rate, id));
      at_a_rate.push_back(id);
    }
    const auto cents = std::llround(o.amount * (o.rate != 0 ? o.rate : 1) * 100);
    (std::string_view(o.due) >= "2024-06-15" ? current : std::string_view(o.due) >= "2024-05-16" ? late : long_late) +=
        cents;
  }
  const auto text = [](std::int64_t c) { return fmt::format("{}", static_cast<double>(c) / 100); };
  for (const auto& basis : {std::optional<std::string>(), std::optional<std::string>("cash")})
    EXPECT_EQ(buckets(chart(basis)["ar_aging"]),
              fmt::format("{}|{}|0|0|{}|{}", text(current), text(late), text(long_late),
                          text(current + late + long_late)));
  for (const auto id : at_a_rate) exec(fmt::format("UPDATE invoices SET exchange_rate = 1 WHERE id = {}", id));
}

TEST_F(DashboardTest, MonthsAndAgingTakeTheLocalDateOnAnEveningWestOfUtc) {
  // 21:00 on 30 June eight hours west of UTC: the UTC clock is already in July.
  setenv("TZ", "XST8", 1);
  tzset();
  clock::set_fixed(std::chrono::sys_days{std::chrono::year{2024} / 7 / 1} + std::chrono::hours{5});
  owed_to_us("2024-06-30", 100);  // due today: current, not a day late
  const json r = chart(std::nullopt);
  unsetenv("TZ");
  tzset();
  ASSERT_EQ(r["revenue_expenses"].size(), 12u);
  EXPECT_EQ(r["revenue_expenses"][0]["month"], "2023-07");
  EXPECT_EQ(r["revenue_expenses"][11]["month"], "2024-06");
  EXPECT_EQ(buckets(r["ar_aging"]), "100|0|0|0|0|100");
}

TEST_F(DashboardTest, AnAgingThatCannotBeReadFailsTheCallRatherThanShowingZeros) {
  exec("ALTER TABLE bills RENAME TO bills_away");
  const std::string why = refused("get_dashboard_chart_data", json::object());
  exec("ALTER TABLE bills_away RENAME TO bills");
  EXPECT_TRUE(why.starts_with("Database error: ")) << why;
}

}  // namespace
}  // namespace velquorn::test
