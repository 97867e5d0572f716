// Sales tax collected by invoices written through the invoice core: a rate given its jurisdiction
// after the invoices were sent, tax charged under a rate with no jurisdiction, an invoice-level
// discount and a foreign currency, each against what sales tax payable (2200) holds.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "models/sales/customer_credit.h"
#include "models/sales/invoice.h"
#include "models/sales/payments.h"
#include "sales_tax/sales_tax_fixture.h"
#include "services/sales_tax/tax_rate_service.h"
#include "services/sales/credit_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/sales_receipt_service.h"

namespace velquorn::test {
namespace {

class CollectedTax : public SalesTaxTest {
 protected:
  void SetUp() override {
    SalesTaxTest::SetUp();
    check_books = true;
    cust = customer();
  }

  struct Line {
    double amount = 0;
    std::optional<std::int64_t> rate;
  };
  // A sent invoice through the invoice core, its lines taxed by the core's rule.
  std::int64_t sent(std::string_view date, std::vector<Line> lines, double discount_percent = 0,
                    std::string_view currency = "") {
    models::Invoice inv;
    inv.customer_id = cust;
    inv.invoice_date = std::string(date);
    inv.due_date = std::string(date);
    inv.status = models::InvoiceStatus::Sent;
    inv.discount_percent = discount_percent;
    inv.currency_code = std::string(currency);
    for (const auto& l : lines) {
      models::InvoiceLineItem item;
      item.description = fmt::format("Line {}", inv.line_items.size() + 1);
      item.quantity = 1;
      item.unit_price = l.amount;
      item.tax_rate_id = l.rate;
      inv.line_items.push_back(item);
    }
    EXPECT_TRUE(invoice_service::tax_lines_at_active_rates(*db, inv));
    auto made = invoice_service::create_invoice(*db, inv);
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
    return made && made->id ? *made->id : 0;
  }

  void attach(std::int64_t rate_id, std::optional<std::int64_t> jurisdiction_id) {
    auto rates = tax_rate_service::query_active_tax_rates(*db);
    ASSERT_TRUE(rates.has_value());
    for (auto r : *rates)
      if (r.id == rate_id) {
        r.jurisdiction_id = jurisdiction_id;
        ASSERT_TRUE(tax_rate_service::update_tax_rate_row(*db, r));
      }
  }

  json report(std::string_view start, std::string_view end) {
    return ok("get_sales_tax_report", {{"periodStart", start}, {"periodEnd", end}});
  }
  static json line_of(const json& rep, std::int64_t j) {
    for (const auto& l : rep["jurisdictions"])
      if (l["jurisdiction_id"] == j) return l;
    return nullptr;
  }
  double collected(std::int64_t invoice_id) {
    return real("SELECT COALESCE(SUM(tax_amount), 0) FROM sales_tax_collected WHERE invoice_id = ?1",
                invoice_id);
  }
  // What sales tax payable holds, as a credit balance.
  double payable() { return -posted("2200"); }

  std::int64_t cust = 0;
};

TEST_F(CollectedTax, ARateGivenItsJurisdictionLateBringsItsInvoicesOntoTheReturn) {
  const auto state = jurisdiction("State");
  const auto taxed = rate("State rate", 8.25, state);
  const auto loose = rate("Loose rate", 8.25, std::nullopt);
  sent("2024-04-10", {{121.21, taxed}});  // 10.00
  const auto late = sent("2024-05-10", {{100, loose}});  // 8.25, under no jurisdiction yet

  // Before: the return holds the jurisdiction's 10.00 and says where the other 8.25 went.
  auto before = report("2024-04-01", "2024-06-30");
  EXPECT_DOUBLE_EQ(line_of(before, state)["total_tax_collected"].get<double>(), 10.00);
  EXPECT_DOUBLE_EQ(before["tax_without_jurisdiction"].get<double>(), 8.25);
  EXPECT_NEAR(payable(), 18.25, 0.005);

  attach(loose, state);
  auto after = report("2024-04-01", "2024-06-30");
  EXPECT_DOUBLE_EQ(line_of(after, state)["total_tax_collected"].get<double>(), 18.25);
  EXPECT_DOUBLE_EQ(line_of(after, state)["total_taxable_sales"].get<double>(), 221.21);
  EXPECT_DOUBLE_EQ(after["tax_without_jurisdiction"].get<double>(), 0);
  EXPECT_NEAR(after["total_tax_collected"].get<double>(), payable(), 0.005);
  EXPECT_NEAR(collected(late), 8.25, 0.005);

  // Moved on to another jurisdiction, the invoice's tax follows it there.
  const auto county = jurisdiction("County");
  attach(loose, county);
  auto moved = report("2024-04-01", "2024-06-30");
  EXPECT_DOUBLE_EQ(line_of(moved, state)["total_tax_collected"].get<double>(), 10.00);
  EXPECT_DOUBLE_EQ(line_of(moved, county)["total_tax_collected"].get<double>(), 8.25);
}

// A first install's rate has no jurisdiction: the report says which rates charged tax without
// one, and what each charged, so the bookkeeper can attach them; a rate attached leaves the list.
TEST_F(CollectedTax, TheReportNamesTheRatesThatChargedTaxWithoutAJurisdiction) {
  const auto state = jurisdiction("State");
  const auto taxed = rate("State rate", 8.25, state);
  const auto sales = rate("Sales Tax", 6.5, std::nullopt);
  const auto city = rate("city levy", 2, std::nullopt);
  rate("Unused loose rate", 5, std::nullopt);
  sent("2024-04-10", {{100, taxed}, {200, sales}});  // 8.25 reported, 13.00 not
  sent("2024-05-10", {{50, city}, {10, sales}});     // 1.00 and 0.65, neither reported
  sent("2024-07-10", {{100, sales}});                // another quarter

  const auto listed = [&] {
    std::vector<std::string> out;
    const json quarter = report("2024-04-01", "2024-06-30");
    for (const auto& r : quarter["rates_without_jurisdiction"])
      out.push_back(fmt::format("{} {} {:.2f} {:.2f}", r["rate_id"].get<std::int64_t>(), r["name"].get<std::string>(),
                                r["rate"].get<double>(), r["tax_charged"].get<double>()));
    return out;
  };
  // By name, letter case aside; the rate that charged nothing is not named.
  EXPECT_EQ(listed(), (std::vector<std::string>{fmt::format("{} city levy 2.00 1.00", city),
                                                fmt::format("{} Sales Tax 6.50 13.65", sales)}));
  EXPECT_DOUBLE_EQ(report("2024-04-01", "2024-06-30")["tax_without_jurisdiction"].get<double>(), 14.65);
  attach(sales, state);
  EXPECT_EQ(listed(), (std::vector<std::string>{fmt::format("{} city levy 2.00 1.00", city)}));
}

TEST_F(CollectedTax, AnInvoiceOfAFiledPeriodKeepsTheRowsItWasFiledWith) {
  const auto state = jurisdiction("State");
  const auto loose = rate("Loose rate", 8.25, std::nullopt);
  const auto filed = sent("2024-02-10", {{100, loose}});
  const auto open = sent("2024-05-10", {{100, loose}});
  insert("INSERT INTO sales_tax_filings (jurisdiction_id, period_start, period_end, status) "
         "VALUES (?1, '2024-01-01', '2024-03-31', 'filed')",
         state);

  attach(loose, state);
  EXPECT_DOUBLE_EQ(collected(filed), 0);
  EXPECT_NEAR(collected(open), 8.25, 0.005);
  // The filed quarter still reconciles: what its return lacks shows under no jurisdiction.
  EXPECT_DOUBLE_EQ(report("2024-01-01", "2024-03-31")["tax_without_jurisdiction"].get<double>(), 8.25);
}

// $100 of taxed sales under a 10% invoice discount are $90 of taxable sales, taxed on the $90:
// the discount is spread over the lines by their amounts, the untaxed line taking its share too.
TEST_F(CollectedTax, TheTaxableAmountIsWhatIsLeftAfterTheInvoiceDiscount) {
  const auto state = jurisdiction("State");
  const auto taxed = rate("State rate", 8.25, state);
  const auto id = sent("2024-05-10", {{60, taxed}, {40, taxed}, {50, std::nullopt}}, 10);
  EXPECT_DOUBLE_EQ(real("SELECT tax_amount FROM invoices WHERE id = ?1", id), 4.46 + 2.97);
  EXPECT_DOUBLE_EQ(real("SELECT total FROM invoices WHERE id = ?1", id), 135 + 7.43);
  auto rep = report("2024-05-01", "2024-05-31");
  EXPECT_DOUBLE_EQ(line_of(rep, state)["total_taxable_sales"].get<double>(), 90);
  EXPECT_DOUBLE_EQ(line_of(rep, state)["total_tax_collected"].get<double>(), 7.43);
  EXPECT_NEAR(payable(), 7.43, 0.005);
}

// A cash sale and a credit memo under a rate with no jurisdiction write no collected-tax rows;
// attaching the jurisdiction brings them onto the return as it does invoices, and a cash sale of
// a filed quarter keeps what that quarter was filed with.
TEST_F(CollectedTax, CashSalesAndCreditMemosFollowTheRatesLateJurisdiction) {
  const auto state = jurisdiction("State");
  const auto loose = rate("Loose rate", 8.25, std::nullopt);
  auto cash_sale = [&](std::string_view date, double price) {
    models::SalesReceipt r;
    r.customer_id = cust;
    r.receipt_date = std::string(date);
    models::SalesReceiptLine l;
    l.description = "Counter sale";
    l.quantity = 1;
    l.unit_price = price;
    l.tax_rate_id = loose;
    r.lines.push_back(l);
    auto made = sales_receipt_service::record_sales_receipt(*db, r);
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
    return made && made->id ? *made->id : 0;
  };
  const auto filed = cash_sale("2024-02-10", 100);  // 8.25
  const auto sale = cash_sale("2024-05-12", 200);   // 16.50
  models::CustomerCredit memo;
  memo.customer_id = cust;
  memo.credit_date = "2024-05-20";
  models::CustomerCreditLine returned;
  returned.description = "Returned goods";
  returned.quantity = 1;
  returned.unit_price = 40;
  returned.tax_rate_id = loose;
  memo.lines.push_back(returned);
  auto credit = credit_service::create_customer_credit(*db, memo);  // 3.30 back
  ASSERT_TRUE(credit.has_value()) << credit.error().message;
  insert("INSERT INTO sales_tax_filings (jurisdiction_id, period_start, period_end, status) "
         "VALUES (?1, '2024-01-01', '2024-03-31', 'filed')",
         state);
  EXPECT_DOUBLE_EQ(report("2024-04-01", "2024-06-30")["tax_without_jurisdiction"].get<double>(), 13.20);

  attach(loose, state);
  auto rows = [&](std::string_view table, std::string_view key, std::int64_t id) {
    return std::pair{
        real(fmt::format("SELECT COALESCE(SUM(taxable_amount), 0) FROM {} WHERE {} = ?1", table, key), id),
        real(fmt::format("SELECT COALESCE(SUM(tax_amount), 0) FROM {} WHERE {} = ?1", table, key), id)};
  };
  EXPECT_EQ(rows("sales_receipt_tax", "receipt_id", sale), (std::pair{200.0, 16.5}));
  EXPECT_EQ(rows("customer_credit_tax", "credit_id", *credit), (std::pair{40.0, 3.3}));
  EXPECT_EQ(rows("sales_receipt_tax", "receipt_id", filed), (std::pair{0.0, 0.0}));
  auto quarter = report("2024-04-01", "2024-06-30");
  EXPECT_NEAR(line_of(quarter, state)["total_tax_collected"].get<double>(), 13.20, 0.005);
  EXPECT_DOUBLE_EQ(quarter["tax_without_jurisdiction"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(report("2024-01-01", "2024-03-31")["tax_without_jurisdiction"].get<double>(), 8.25);
  EXPECT_NEAR(payable(), 13.20 + 8.25, 0.005);
}

// An invoice in euros files its taxable sales and tax in dollars, at its exchange rate, to the
// cent of what its entry credited to 2200.
TEST_F(CollectedTax, AForeignCurrencyInvoiceCountsAtItsExchangeRate) {
  exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) "
       "VALUES ('EUR', 'USD', 1.0825, '2024-05-01')");
  const auto state = jurisdiction("State");
  const auto taxed = rate("State rate", 7, state);
  const auto loose = rate("Loose rate", 5, std::nullopt);
  sent("2024-05-10", {{100, taxed}, {33.33, loose}}, 0, "EUR");  // EUR 7.00 + 1.67
  auto rep = report("2024-05-01", "2024-05-31");
  EXPECT_DOUBLE_EQ(line_of(rep, state)["total_taxable_sales"].get<double>(), 108.25);
  EXPECT_DOUBLE_EQ(line_of(rep, state)["total_tax_collected"].get<double>(), 7.58);
  EXPECT_DOUBLE_EQ(rep["total_gross_sales"].get<double>(), 144.33);
  EXPECT_NEAR(line_of(rep, state)["total_tax_collected"].get<double>() +
                  rep["tax_without_jurisdiction"].get<double>(),
              payable(), 0.005);
}

}  // namespace
}  // namespace velquorn::test
