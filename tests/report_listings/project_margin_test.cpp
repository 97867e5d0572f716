// Project profitability (income before tax from the project's invoices, drafts included; bill
// costs; unbilled billable time) and the profit margin of products and service items sold on
// the period's invoices, costed at today's cost price.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "report_listings/listings_fixture.h"

namespace velquorn::test {
namespace {

// Runs the project profitability and profit margin reports over a handful of rows and compares the
// answers with figures worked out by hand. The helpers here write bills, time entries and invoice
// lines straight into their tables, so a test picks each status, amount and null itself. The first
// tests use them for one project's income, costs and unbilled time. A derived fixture reuses them
// to set up one month of sales before each margin test, and those tests then change a cost price
// or the period and run the report again.
class ProjectMarginTest : public ListingsTest {
 protected:
  // Bills are told apart here by `status` alone: ?4 is bound once and fills both the total and the
  // balance due, whatever the status. The running serial gives each bill in a test its own number.
  std::int64_t bill(std::int64_t vendor_id, std::string_view status, double total,
                    std::optional<std::int64_t> project) {
    return insert(
        "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, total, "
        "balance_due, project_id) VALUES (?1, ?2, '2024-03-01', '2024-03-31', ?3, ?4, ?4, ?5)",
        fmt::format("B-{}", ++serial), vendor_id, status, total, project);
  }
  // A `rate` of nullopt is stored as NULL, which is how a test makes time without an hourly rate.
  // `billable` and `billed` are 0 or 1.
  void time_entry(std::optional<std::int64_t> project, std::int64_t minutes,
                  std::optional<double> rate, int billable, int billed) {
    insert(
        "INSERT INTO time_entries (entry_date, duration_minutes, project_id, hourly_rate, "
        "is_billable, is_billed) VALUES ('2024-03-01', ?1, ?2, ?3, ?4, ?5)",
        minutes, project, rate, billable, billed);
  }
  // `line_total` is stored as given, not worked out from the quantity, so units and revenue can be
  // set independently. The invoice's own total is not touched. An absent product or service is
  // stored as NULL.
  void line(std::int64_t invoice_id, std::optional<std::int64_t> product,
            std::optional<std::int64_t> service, double quantity, double line_total) {
    insert(
        "INSERT INTO invoice_line_items (invoice_id, product_id, service_id, description, "
        "quantity, line_total) VALUES (?1, ?2, ?3, 'line', ?4, ?5)",
        invoice_id, product, service, quantity, line_total);
  }
};

// Each document that must be left out has an amount of its own, so counting it by mistake changes
// a figure: the void invoice would add 5000 to the income, the void bill 999 to the costs.
TEST_F(ProjectMarginTest, ProjectProfitCountsDraftsNotVoidsAndKeepsUnbilledTimeApart) {
  const auto c = customer("Home Owner");
  const auto v = vendor("Lumber Yard");
  const auto kitchen = insert("INSERT INTO projects (name) VALUES ('Kitchen remodel')");
  const auto other = insert("INSERT INTO projects (name) VALUES ('Garage')");

  invoice({.customer = c, .date = "2024-03-01", .subtotal = 1000, .discount = 100, .total = 972,
           .project = kitchen});  // 900 before tax
  // Dated two months after the other invoices and still counted: the report is asked for a project
  // and takes no period.
  invoice({.customer = c, .date = "2024-05-01", .status = "draft", .subtotal = 200, .total = 200,
           .project = kitchen});
  invoice({.customer = c, .date = "2024-03-02", .status = "void", .subtotal = 5000,
           .total = 5000, .project = kitchen});
  invoice({.customer = c, .date = "2024-03-02", .subtotal = 777, .total = 777, .project = other});
  bill(v, "unpaid", 300, kitchen);
  bill(v, "paid", 150, kitchen);
  bill(v, "void", 999, kitchen);
  bill(v, "unpaid", 55, other);
  // 90 minutes at 40 an hour is 1.5 * 40 = 60.
  time_entry(kitchen, 90, 40, 1, 0);    // 60
  time_entry(kitchen, 30, std::nullopt, 1, 0);  // no rate: 0
  time_entry(kitchen, 60, 100, 1, 1);   // billed already
  time_entry(kitchen, 60, 100, 0, 0);   // not billable
  time_entry(other, 60, 100, 1, 0);

  const json r = ok("get_project_profitability", {{"projectId", kitchen}});
  // Income is 900 + 200 = 1100 and costs are 300 + 150 = 450, which leaves 650; the 60 of unbilled
  // time is shown but not added to the profit. Comparing the whole object also fails on a missing
  // or extra key.
  EXPECT_EQ(r, json({{"project_id", kitchen},
                     {"project_name", "Kitchen remodel"},
                     {"income", 1100.0},
                     {"costs", 450.0},
                     {"profit", 650.0},
                     {"invoice_count", 2},
                     {"bill_count", 2},
                     {"unbilled_time", 60.0}}));
}

TEST_F(ProjectMarginTest, AProjectWithoutDocumentsOrThatDoesNotExistReportsZeros) {
  const auto empty = insert("INSERT INTO projects (name) VALUES ('Idle')");
  const json idle = ok("get_project_profitability", {{"projectId", empty}});
  EXPECT_EQ(idle["project_name"], "Idle");
  // An id with no project row is answered, not refused: the figures are zero and the name falls
  // back to "Project".
  const json missing = ok("get_project_profitability", {{"projectId", 424242}});
  EXPECT_EQ(missing["project_name"], "Project");
  for (const json& r : {idle, missing}) {
    for (const char* key : {"income", "costs", "profit", "unbilled_time"}) {
      EXPECT_EQ(r[key], 0.0) << key;
    }
    EXPECT_EQ(r["invoice_count"], 0);
    EXPECT_EQ(r["bill_count"], 0);
  }
}

class ProfitMarginTest : public ProjectMarginTest {
 protected:
  void SetUp() override {
    ProjectMarginTest::SetUp();
    const auto c = customer("Buyer");
    widget = insert("INSERT INTO products (name, sku, cost_price) VALUES ('Widget', 'W-1', 4)");
    gadget = insert("INSERT INTO products (name, cost_price) VALUES ('Gadget', 10)");
    // Sold below at a line total of 0, so its margin has no revenue to divide by.
    const auto zero = insert("INSERT INTO products (name, cost_price) VALUES ('Sample', 3)");
    consult = insert("INSERT INTO services (name, code) VALUES ('Consulting', 'CONS')");
    const auto courtesy = insert("INSERT INTO services (name) VALUES ('Courtesy call')");

    // The two invoices that count stand on the first and last day of the default period, so both
    // ends must be inclusive.
    const auto sent = invoice({.customer = c, .date = "2024-03-01", .total = 450});
    line(sent, widget, std::nullopt, 10, 100);
    line(sent, gadget, std::nullopt, 2, 30);
    line(sent, std::nullopt, consult, 3, 300);
    line(sent, zero, std::nullopt, 1, 0);
    const auto paid = invoice({.customer = c, .date = "2024-03-31", .status = "paid", .total = 65});
    line(paid, widget, std::nullopt, 5, 45);
    line(paid, std::nullopt, courtesy, 1, 0);
    line(paid, gadget, consult, 1, 20);           // names both: counts in both lists
    line(paid, std::nullopt, std::nullopt, 1, 999);  // names neither: counts nowhere
    // Not sold in the period: a draft, a void and a February invoice.
    for (const auto& [date, status] : std::vector<std::pair<std::string, std::string>>{
             {"2024-03-10", "draft"}, {"2024-03-10", "void"}, {"2024-02-29", "sent"}}) {
      // Each of these would add 100 units and 1000 of revenue to both lists if it slipped in. 29
      // February is the day just before the period starts.
      const auto other = invoice({.customer = c, .date = date, .status = status, .total = 1000});
      line(other, widget, std::nullopt, 100, 1000);
      line(other, std::nullopt, consult, 100, 1000);
    }
  }

  json run(std::string start = "2024-03-01", std::string end = "2024-03-31") {
    return ok("get_profit_margin_report", {{"startDate", start}, {"endDate", end}});
  }

  // Flattens each item to one string so that a whole list, its order included, is compared at
  // once. The margin is cut to four decimals because it is a quotient; a null code shows as "-".
  static std::vector<std::string> lines_of(const json& list) {
    std::vector<std::string> out;
    for (const auto& l : list) {
      out.push_back(fmt::format(
          "{}|{}|{}|{}|{}|{}|{}|{:.4f}|{}", l["name"].get<std::string>(),
          l["sku_or_code"].is_null() ? "-" : l["sku_or_code"].get<std::string>(),
          l["unit_cost"].get<double>(), l["units_sold"].get<double>(),
          l["total_revenue"].get<double>(), l["total_cost"].get<double>(),
          l["gross_profit"].get<double>(), l["profit_margin_pct"].get<double>(),
          l["item_type"].get<std::string>()));
    }
    return out;
  }

  std::int64_t widget = 0, gadget = 0, consult = 0;
};

TEST_F(ProfitMarginTest, ProductsAndServicesOfThePeriodsStandingInvoices) {
  const json r = run();
  // Widget: 15 sold for 145 at 4 each = 60, margin 85/145. Gadget: 3 for 50 at 10 = 30.
  // Sample: sold for nothing, margin 0. Services cost nothing and show 100 even without revenue.
  EXPECT_EQ(lines_of(r["products"]), (std::vector<std::string>{
                                         "Widget|W-1|4|15|145|60|85|58.6207|product",
                                         "Gadget|-|10|3|50|30|20|40.0000|product",
                                         "Sample|-|3|1|0|3|-3|0.0000|product",
                                     }));
  // Consulting is 3 + 1 = 4 units for 300 + 20 = 320, the 20 coming from the line that also names
  // the gadget.
  EXPECT_EQ(lines_of(r["services"]), (std::vector<std::string>{
                                         "Consulting|CONS|0|4|320|0|320|100.0000|service",
                                         "Courtesy call|-|0|1|0|0|0|100.0000|service",
                                     }));
  // Products bring 145 + 50 + 0 and services 320 + 0. The line naming both a product and a service
  // is therefore in this total twice, 20 each time.
  EXPECT_EQ(r["total_revenue"], 515.0);
  EXPECT_EQ(r["total_cost"], 93.0);
  EXPECT_EQ(r["total_profit"], 422.0);
  // The overall margin is taken from the totals, about 81.94, and is not an average of the items'
  // margins.
  EXPECT_NEAR(r["overall_margin_pct"].get<double>(), 422.0 / 515.0 * 100, 1e-9);
}

// The price changes after the invoices were made and the cost still moves: 15 widgets at 5 are 75,
// and with 30 for gadgets and 3 for the sample the total is 108.
TEST_F(ProfitMarginTest, CostsFollowTodaysCostPrice) {
  exec(fmt::format("UPDATE products SET cost_price = 5 WHERE id = {}", widget));
  const json r = run();
  EXPECT_EQ(r["products"][0]["total_cost"], 75.0);
  EXPECT_EQ(r["products"][0]["unit_cost"], 5.0);
  EXPECT_EQ(r["total_cost"], 108.0);
}

// The second period runs backwards. Both of its dates carry a counted invoice, yet it must match
// nothing. With no revenue the overall margin is 0, not a failed division.
TEST_F(ProfitMarginTest, NoQualifyingLinesGiveEmptyListsAndZeroMargin) {
  for (const auto& [start, end] : std::vector<std::pair<std::string, std::string>>{
           {"2025-01-01", "2025-12-31"}, {"2024-03-31", "2024-03-01"}}) {
    const json r = run(start, end);
    EXPECT_TRUE(r["products"].empty());
    EXPECT_TRUE(r["services"].empty());
    for (const char* key : {"total_revenue", "total_cost", "total_profit", "overall_margin_pct"}) {
      EXPECT_EQ(r[key], 0.0) << key;
    }
  }
}

// The gadget is sold in the period, so its NULL cost reaches the report, which fails as a whole
// and does not count the cost as 0.
TEST_F(ProfitMarginTest, AProductWithoutACostPriceFailsTheReport) {
  // Read before it is overwritten, so the same price can be put back at the end.
  const double cost = real(fmt::format("SELECT cost_price FROM products WHERE id = {}", gadget));
  exec(fmt::format("UPDATE products SET cost_price = NULL WHERE id = {}", gadget));
  const std::string why =
      refused("get_profit_margin_report", {{"startDate", "2024-03-01"}, {"endDate", "2024-03-31"}});
  // A non-fatal check, so the price below is restored even when the message is not the expected
  // one.
  EXPECT_TRUE(why.starts_with("Database error: ")) << why;
  // The damage is the books' too (a figure that is NULL); undone for the rules after the test.
  exec(fmt::format("UPDATE products SET cost_price = {} WHERE id = {}", cost, gadget));
}

}  // namespace
}  // namespace velquorn::test
