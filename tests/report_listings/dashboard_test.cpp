// The dashboard's data: twelve months ending with the database clock's month on both bases,
// and the stored open balances of invoices and bills by age on today's local date.
#include <gtest/gtest.h>

#include <fmt/format.h>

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
  // A date relative to the database clock's month, as SQLite's date modifiers write it.
  std::string day(std::string_view modifiers) {
    return query_text(*db, fmt::format("SELECT date('now', 'start of month', {})", modifiers))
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
  void open_invoice(std::string_view due, std::optional<std::string> status, double balance) {
    const auto c = customer("Owes Us");
    insert(
        "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
        "total, balance_due) VALUES (?1, ?2, '2024-01-01', ?3, ?4, ?5, ?5)",
        fmt::format("INV-{}", ++serial), c, due, status, balance);
  }
  void open_bill(std::string_view due, std::string_view status, double balance) {
    insert(
        "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, total, "
        "balance_due) VALUES (?1, ?2, '2024-01-01', ?3, ?4, ?5, ?5)",
        fmt::format("B-{}", ++serial), vendor("We Owe"), due, status, balance);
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
  const auto inv = invoice({.customer = customer("Payer"), .date = back3, .subtotal = 100,
                            .total = 108, .amount_paid = 54});
  payment(inv, back3, 54);
  // Twelve months back is outside.
  post({.date = day("'-12 months'"), .lines = {{"1000", 999, 0}, {"4000", 0, 999}}});

  const json accrual = chart(std::nullopt);
  EXPECT_EQ(month_of(accrual, 0), fmt::format("{}|450.00|200.00|250.00", last_day.substr(0, 7)));
  EXPECT_EQ(month_of(accrual, 3), fmt::format("{}|0.00|70.00|-70.00", back3.substr(0, 7)));
  EXPECT_EQ(month_of(chart("Cash"), 3), month_of(accrual, 3));

  const json cash = chart("cash");
  EXPECT_EQ(month_of(cash, 0), month_of(accrual, 0));
  EXPECT_EQ(month_of(cash, 3), fmt::format("{}|50.00|0.00|50.00", back3.substr(0, 7)));
  for (int back : {1, 2, 4, 11}) EXPECT_EQ(cash["revenue_expenses"][11 - back]["net"], 0.0);
}

TEST_F(DashboardTest, AgingSortsStoredOpenBalancesByDaysPastDueToday) {
  pin_clock_to_mid_june_2024();
  open_invoice("2024-06-15", "sent", 100);    // due today: current
  open_invoice("2024-06-14", "overdue", 10);  // 1 day
  open_invoice("2024-05-16", "partial", 20);  // 30 days
  open_invoice("2024-05-15", "sent", 30);     // 31 days
  open_invoice("2024-03-17", "sent", 40);     // 90 days
  open_invoice("2024-03-16", "viewed", 50);   // 91 days
  for (const auto& status : {std::optional<std::string>("paid"), std::optional<std::string>("void"),
                             std::optional<std::string>("draft"), std::optional<std::string>()}) {
    open_invoice("2024-01-01", status, 999);
  }
  open_invoice("2024-01-01", "sent", 0);
  open_bill("2024-06-20", "unpaid", 70);
  open_bill("2024-01-01", "partial", 25);
  open_bill("2024-01-01", "paid", 999);
  open_bill("2024-01-01", "void", 999);
  // An unapplied vendor credit does not lower the dashboard's payables.
  insert(
      "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount) "
      "VALUES ('VC-1', ?1, '2024-06-01', 40)",
      vendor("Credits Us"));

  for (const auto& basis : {std::optional<std::string>(), std::optional<std::string>("cash")}) {
    const json r = chart(basis);
    EXPECT_EQ(buckets(r["ar_aging"]), "100|30|30|40|50|250");
    EXPECT_EQ(buckets(r["ap_aging"]), "70|0|0|0|25|95");
  }
}

TEST_F(DashboardTest, AnAgingThatCannotBeReadFailsTheCallRatherThanShowingZeros) {
  exec("ALTER TABLE bills RENAME TO bills_away");
  const std::string why = refused("get_dashboard_chart_data", json::object());
  exec("ALTER TABLE bills_away RENAME TO bills");
  EXPECT_TRUE(why.starts_with("Database error: ")) << why;
}

}  // namespace
}  // namespace velquorn::test
