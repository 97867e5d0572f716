// Gross sales by home jurisdiction, the sales tax report and the figures of a new return, over
// hand-made documents whose figures are known to the cent.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "common/clock.h"
#include "db/database.h"
#include "sales_tax/sales_tax_fixture.h"
#include "services/sales_tax/sales_tax_report_service.h"

namespace velquorn::test {
namespace {

constexpr std::string_view kStart = "2024-05-01";
constexpr std::string_view kEnd = "2024-05-31";

class SalesTaxReport : public SalesTaxTest {
 protected:
  models::GrossSalesByJurisdiction gross() {
    auto g = sales_tax_report_service::gross_sales_by_jurisdiction(*db, kStart, kEnd);
    EXPECT_TRUE(g.has_value()) << (g ? "" : g.error().message);
    return g ? *g : models::GrossSalesByJurisdiction{};
  }
  double gross_of(std::int64_t j) {
    auto g = gross();
    auto it = g.by_jurisdiction.find(j);
    return it == g.by_jurisdiction.end() ? -1 : it->second;  // -1: no group at all
  }
  json report() { return ok("get_sales_tax_report", {{"periodStart", kStart}, {"periodEnd", kEnd}}); }
  json line(const json& rep, std::int64_t j) {
    for (const auto& l : rep["jurisdictions"])
      if (l["jurisdiction_id"] == j) return l;
    return nullptr;
  }
};

// An invoice homed in A (its own rate) whose tax rows give A 100 and B 40 of a net of 150: A's
// gross is the net less what went to B, and B's is what its row says.
TEST_F(SalesTaxReport, ADocumentsSalesGoHomeExceptWhatItsRowsGiveOtherJurisdictions) {
  const auto a = jurisdiction("A");
  const auto b = jurisdiction("B");
  const auto ra = rate("A rate", 5, a);
  rate("B rate", 5, b);
  const auto cust = customer();
  const auto inv = invoice(cust, "2024-05-10", 157, 7, ra);
  invoice_tax(inv, a, 100, 5, "2024-05-10");
  invoice_tax(inv, b, 40, 2, "2024-05-10");
  EXPECT_DOUBLE_EQ(gross_of(a), 110);
  EXPECT_DOUBLE_EQ(gross_of(b), 40);
  EXPECT_DOUBLE_EQ(gross().total, 150);
}

TEST_F(SalesTaxReport, TheHomeIsTheDocumentsRateElseTheCustomersElseTheDefault) {
  const auto a = jurisdiction("A");
  const auto b = jurisdiction("B");
  const auto d = jurisdiction("Default");
  const auto ra = rate("A rate", 5, a);
  const auto rb = rate("B rate", 5, b);
  const auto cust_b = customer(rb);
  const auto plain = customer();
  invoice(cust_b, "2024-05-02", 100, 0, ra);  // its own rate wins
  invoice(cust_b, "2024-05-03", 30, 0);       // the customer's
  invoice(plain, "2024-05-04", 12.5, 0);      // nothing: no home, counted in the total only
  cash_sale(cust_b, "2024-05-05", 21, 1);     // cash sales and credits take the customer's
  credit(cust_b, "2024-05-06", 5.5, 0.5);
  // Left out: drafts, voids, unposted, outside the period, voided cash sales, write-offs.
  invoice(cust_b, "2024-05-07", 1000, 0, std::nullopt, "draft");
  invoice(cust_b, "2024-05-07", 1000, 0, std::nullopt, "void");
  invoice(cust_b, "2024-05-07", 1000, 0, std::nullopt, "sent", false);
  invoice(cust_b, "2024-06-01", 1000, 0);
  cash_sale(cust_b, "2024-05-08", 1000, 0, true);
  credit(cust_b, "2024-05-08", 1000, 0, true);
  EXPECT_DOUBLE_EQ(gross_of(a), 100);
  EXPECT_DOUBLE_EQ(gross_of(b), 30 + 20 - 5);
  EXPECT_DOUBLE_EQ(gross().total, 100 + 30 + 12.5 + 20 - 5);
  // A default rate gives the homeless invoice a home.
  rate("Default rate", 5, d, true);
  EXPECT_DOUBLE_EQ(gross_of(d), 12.5);
}

TEST_F(SalesTaxReport, FiguresPerJurisdictionAndTheirTotals) {
  const auto a = jurisdiction("A", {{"state_code", "CA"}, {"tax_rate", 7.25}});
  const auto z = jurisdiction("Zero");
  const auto none = jurisdiction("No rates");
  const auto off = jurisdiction("Inactive");
  exec(fmt::format("UPDATE tax_jurisdictions SET is_active = 0 WHERE id = {}", off));
  const auto ra = rate("A rate", 7.25, a);
  const auto rz = rate("Zero rate", 0, z);
  const auto cust = customer(ra);
  const auto inv1 = invoice(cust, "2024-05-10", 107.25, 7.25);
  invoice_tax(inv1, a, 100, 7.25, "2024-05-10");
  invoice_tax(inv1, a, 0, 0, "2024-05-10");  // a second row of one invoice counts it once
  const auto sale = cash_sale(cust, "2024-05-11", 53.63, 3.63);
  cash_sale_tax(sale, a, 50, 3.63, "2024-05-11");
  const auto cr = credit(cust, "2024-05-12", 21.45, 1.45);
  credit_tax(cr, a, 20, 1.45, "2024-05-12");
  const auto zero_cust = customer(rz);
  const auto inv2 = invoice(zero_cust, "2024-05-13", 80, 0);
  invoice_tax(inv2, z, 80, 0, "2024-05-13");
  // The inactive jurisdiction has no line; its taxable sales raise the exempt total.
  const auto inv3 = invoice(cust, "2024-05-14", 10, 0);
  invoice_tax(inv3, off, 10, 0, "2024-05-14");
  // A draft's rows still count in the taxable and tax sums, which the view does not filter.
  const auto draft = invoice(cust, "2024-05-15", 999, 0, std::nullopt, "draft");
  invoice_tax(draft, a, 1, 0.07, "2024-05-15");

  const auto rep = report();
  EXPECT_EQ(rep["period_start"], kStart);
  ASSERT_EQ(rep["jurisdictions"].size(), 3u);
  EXPECT_EQ(rep["jurisdictions"][0]["jurisdiction_name"], "A");
  EXPECT_EQ(rep["jurisdictions"][1]["jurisdiction_name"], "No rates");

  const auto la = line(rep, a);
  EXPECT_EQ(keys_of(la), (std::vector<std::string>{
                             "jurisdiction_id", "jurisdiction_name", "jurisdiction_type",
                             "state_code", "tax_rate", "total_taxable_sales",
                             "total_tax_collected", "invoice_count", "zero_rate",
                             "total_untaxed_sales", "gross_sales", "exempt_sales"}));
  EXPECT_NEAR(la["total_taxable_sales"].get<double>(), 100 + 50 - 20 + 1, 1e-9);
  EXPECT_NEAR(la["total_tax_collected"].get<double>(), 7.25 + 3.63 - 1.45 + 0.07, 1e-9);
  EXPECT_EQ(la["invoice_count"], 3);  // two invoices and the cash sale; the credit is not counted
  EXPECT_EQ(la["zero_rate"], false);
  // Gross: the invoices (100 + 10 homed in A, inv3's 10 given to the inactive jurisdiction),
  // the cash sale 50, the credit -20.
  EXPECT_DOUBLE_EQ(la["gross_sales"].get<double>(), 100 + 50 - 20);
  EXPECT_DOUBLE_EQ(la["exempt_sales"].get<double>(), 0);  // 131 taxable over 130 gross: never below 0

  const auto lz = line(rep, z);
  EXPECT_EQ(lz["zero_rate"], true);
  EXPECT_DOUBLE_EQ(lz["total_taxable_sales"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(lz["total_untaxed_sales"].get<double>(), 80);
  EXPECT_DOUBLE_EQ(lz["exempt_sales"].get<double>(), 80);

  const auto ln = line(rep, none);
  EXPECT_EQ(ln["zero_rate"], false);
  EXPECT_EQ(ln["invoice_count"], 0);
  EXPECT_DOUBLE_EQ(ln["gross_sales"].get<double>(), 0);

  EXPECT_DOUBLE_EQ(rep["total_gross_sales"].get<double>(), 100 + 50 - 20 + 80 + 10);
  EXPECT_NEAR(rep["total_taxable_sales"].get<double>(), 131, 1e-9);
  EXPECT_NEAR(rep["total_tax_collected"].get<double>(), 9.5, 1e-9);
  EXPECT_DOUBLE_EQ(rep["total_zero_rate_sales"].get<double>(), 80);
  EXPECT_DOUBLE_EQ(rep["total_exempt_sales"].get<double>(), 220 - 131);

  // The figures of a return agree with the report's line.
  const auto fig = ok("generate_sales_tax_filing_report",
                      {{"jurisdictionId", a}, {"periodStart", kStart}, {"periodEnd", kEnd}});
  EXPECT_EQ(fig["id"], nullptr);
  EXPECT_EQ(fig["status"], "draft");
  EXPECT_EQ(fig["jurisdiction_name"], "A");
  EXPECT_DOUBLE_EQ(fig["gross_sales"].get<double>(), la["gross_sales"].get<double>());
  EXPECT_DOUBLE_EQ(fig["taxable_sales"].get<double>(), la["total_taxable_sales"].get<double>());
  EXPECT_DOUBLE_EQ(fig["tax_collected"].get<double>(), la["total_tax_collected"].get<double>());
  EXPECT_DOUBLE_EQ(fig["tax_due"].get<double>(), la["total_tax_collected"].get<double>());
  EXPECT_DOUBLE_EQ(fig["exempt_sales"].get<double>(), 0);
  const auto zfig = ok("generate_sales_tax_filing_report",
                       {{"jurisdictionId", z}, {"periodStart", kStart}, {"periodEnd", kEnd}});
  EXPECT_DOUBLE_EQ(zfig["taxable_sales"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(zfig["exempt_sales"].get<double>(), zfig["gross_sales"].get<double>());
  // An inactive jurisdiction still has figures; an unknown one is not found.
  EXPECT_TRUE(call("generate_sales_tax_filing_report",
                   {{"jurisdictionId", off}, {"periodStart", kStart}, {"periodEnd", kEnd}}).ok);
  EXPECT_EQ(refused("generate_sales_tax_filing_report",
                    {{"jurisdictionId", 999}, {"periodStart", kStart}, {"periodEnd", kEnd}}),
            "Not found: Tax jurisdiction 999 not found");
}

TEST_F(SalesTaxReport, APeriodWithoutSalesOrWithoutActiveJurisdictions) {
  const auto a = jurisdiction("A");
  auto rep = report();
  ASSERT_EQ(rep["jurisdictions"].size(), 1u);
  EXPECT_EQ(rep["jurisdictions"][0]["invoice_count"], 0);
  for (const char* total : {"total_gross_sales", "total_taxable_sales", "total_exempt_sales",
                            "total_tax_collected", "total_zero_rate_sales"})
    EXPECT_EQ(rep[total], 0.0) << total;

  exec(fmt::format("UPDATE tax_jurisdictions SET is_active = 0 WHERE id = {}", a));
  invoice(customer(), "2024-05-02", 40, 0);
  credit(customer(), "2024-05-03", 100, 0);
  rep = report();
  EXPECT_TRUE(rep["jurisdictions"].empty());
  EXPECT_DOUBLE_EQ(rep["total_gross_sales"].get<double>(), -60);
  EXPECT_DOUBLE_EQ(rep["total_exempt_sales"].get<double>(), 0);  // a negative gross exempts nothing
}

TEST_F(SalesTaxReport, CollectedRowsAreTheInvoicesLatestFirst) {
  const auto a = jurisdiction("A");
  const auto b = jurisdiction("B");
  const auto cust = customer();
  const auto i1 = invoice(cust, "2024-05-02", 10, 0);
  const auto i2 = invoice(cust, "2024-05-20", 10, 0);
  invoice_tax(i1, a, 10, 1, "2024-05-02");
  invoice_tax(i2, b, 10, 1, "2024-05-20");
  cash_sale_tax(cash_sale(cust, "2024-05-03", 10, 1), a, 10, 1, "2024-05-03");
  const auto all = ok("get_sales_tax_collected_by_period",
                      {{"periodStart", kStart}, {"periodEnd", kEnd}, {"jurisdictionId", nullptr}});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["invoice_id"], i2);
  EXPECT_EQ(all[0]["jurisdiction_name"], "B");
  EXPECT_TRUE(all[0]["invoice_number"].is_string());
  const auto only_a = ok("get_sales_tax_collected_by_period",
                         {{"periodStart", kStart}, {"periodEnd", kEnd}, {"jurisdictionId", a}});
  ASSERT_EQ(only_a.size(), 1u);
  EXPECT_EQ(only_a[0]["invoice_id"], i1);

  const auto id = ok("record_sales_tax_collected",
                     {{"collected", {{"id", 77}, {"invoice_id", i1}, {"jurisdiction_id", b},
                                     {"taxable_amount", 5}, {"tax_amount", 0.5},
                                     {"invoice_date", "2024-05-02"}}}});
  EXPECT_NE(id, 77);
  EXPECT_EQ(refused("record_sales_tax_collected",
                    {{"collected", {{"invoice_id", 999}, {"jurisdiction_id", b},
                                    {"taxable_amount", 5}, {"tax_amount", 0.5},
                                    {"invoice_date", "2024-05-02"}}}})
                .rfind("Validation error", 0),
            0u);
}

}  // namespace
}  // namespace velquorn::test
