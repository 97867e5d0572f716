// Income by customer on both bases, over one small month of sales whose every figure is worked
// out by hand below: invoices with tax, freight, a discount and a late fee, payments inside and
// outside the month, a paid amount without payment rows, a refund, sales receipts (one voided),
// drafts and voids, an invoice of total 0 and a customer without any name.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "report_listings/listings_fixture.h"

namespace velquorn::test {
namespace {

// One customer line as "name|count|invoiced|paid|outstanding", amounts to 4 places, so a
// failure shows the whole list at once.
std::vector<std::string> lines_of(const json& report) {
  std::vector<std::string> out;
  for (const auto& c : report["customers"]) {
    out.push_back(fmt::format("{}|{}|{:.4f}|{:.4f}|{:.4f}", c["customer_name"].get<std::string>(),
                              c["invoice_count"].get<std::int64_t>(),
                              c["total_invoiced"].get<double>(), c["total_paid"].get<double>(),
                              c["outstanding"].get<double>()));
  }
  return out;
}

double total_of(const json& report) {
  double sum = 0;
  for (const auto& c : report["customers"]) sum += c["total_invoiced"].get<double>();
  return sum;
}

class IncomeByCustomerTest : public ListingsTest {
 protected:
  void SetUp() override {
    ListingsTest::SetUp();
    acme = customer("  Acme Co ");
    bea = customer(std::nullopt, "Bea", "Lo");
    nameless = customer("", std::nullopt, "  ");
    dora = customer(std::nullopt, "Dora", std::nullopt);
    eli = customer("Eli Ltd");
    fay = customer("Fay Inc");

    // Acme: 100 of goods, 10 freight, 8 tax; half paid in the month.
    a1 = invoice({.customer = acme, .date = "2024-03-05", .status = "partial",
                             .subtotal = 100, .freight = 10, .total = 118, .amount_paid = 59});
    payment(a1, "2024-03-10", 59);
    // Acme: February invoice, 150 paid in February and the last 50 in March.
    const auto a2 = invoice({.customer = acme, .date = "2024-02-20", .status = "paid",
                             .subtotal = 200, .total = 200, .amount_paid = 200});
    payment(a2, "2024-02-25", 150);
    payment(a2, "2024-03-02", 50);
    invoice({.customer = acme, .date = "2024-03-06", .status = "draft", .subtotal = 500,
             .total = 500});
    invoice({.customer = acme, .date = "2024-03-07", .status = "void", .subtotal = 300,
             .total = 300});

    // Bea: 100 less a 20 discount plus a 5 late fee; paid in full, only 40 of it with a payment
    // row; 17 refunded; and a sales receipt of 30.
    const auto b1 = invoice({.customer = bea, .date = "2024-03-15", .status = "paid",
                             .subtotal = 100, .discount = 20, .late_fee = 5, .total = 85,
                             .amount_paid = 85});
    payment(b1, "2024-03-16", 40);
    post({.date = "2024-03-20",
          .lines = {{"1100", 17, 0}, {"1000", 0, 17}},
          .source_type = "refund",
          .source_id = b1});
    receipt(bea, "2024-03-25", 30);

    // No name at all: listed under the one fallback name, never a failure.
    invoice({.customer = nameless, .date = "2024-03-12", .subtotal = 50, .total = 50});

    // Dora only buys over the counter; one receipt voided, one outside the month.
    receipt(dora, "2024-03-08", 70);
    const auto voided = receipt(dora, "2024-03-09", 1000);
    exec(fmt::format("UPDATE sales_receipts SET voided_at = '2024-03-09' WHERE id = {}", voided));
    receipt(dora, "2024-04-01", 5);

    // Eli pays a February invoice in March and gets it all back in March: nets to nothing.
    const auto e1 = invoice({.customer = eli, .date = "2024-02-01", .status = "paid",
                             .subtotal = 40, .total = 40, .amount_paid = 40});
    payment(e1, "2024-03-03", 40);
    post({.date = "2024-03-04",
          .lines = {{"1100", 40, 0}, {"1000", 0, 40}},
          .source_type = "refund",
          .source_id = e1});

    // Fay: an invoice of total 0 that still got a payment row.
    const auto f1 = invoice({.customer = fay, .date = "2024-03-18", .status = "paid"});
    payment(f1, "2024-03-19", 10);
  }

  std::int64_t receipt(std::int64_t customer_id, std::string_view date, double amount) {
    return insert(
        "INSERT INTO sales_receipts (receipt_number, customer_id, receipt_date, amount, "
        "income_account_id) VALUES (?1, ?2, ?3, ?4, ?5)",
        fmt::format("SR-{}", ++serial), customer_id, date, amount, account("4000"));
  }

  json report(std::optional<std::string> basis, std::string start = "2024-03-01",
              std::string end = "2024-03-31") {
    json args = {{"startDate", start}, {"endDate", end}};
    if (basis) args["basis"] = *basis;
    return ok("get_income_by_customer", args);
  }

  std::int64_t a1 = 0;  // Acme's March invoice
  std::int64_t acme = 0, bea = 0, nameless = 0, dora = 0, eli = 0, fay = 0;
};

TEST_F(IncomeByCustomerTest, AccrualCountsTheMonthsInvoicesAndReceipts) {
  const json r = report("accrual");
  // Acme: 118 invoiced, 59 paid. Bea: 85 + receipt 30. Unknown: 50 open. Dora: receipt 70.
  // Fay: an invoice of 0 is still listed. Drafts, voids and February invoices are not.
  EXPECT_EQ(lines_of(r), (std::vector<std::string>{
                             "Acme Co|1|118.0000|59.0000|59.0000",
                             "Bea Lo|2|115.0000|115.0000|0.0000",
                             "Dora|1|70.0000|70.0000|0.0000",
                             "Unknown|1|50.0000|0.0000|50.0000",
                             "Fay Inc|1|0.0000|0.0000|0.0000",
                         }));
  EXPECT_NEAR(r["total_income"].get<double>(), 353, 1e-9);
  EXPECT_NEAR(r["total_income"].get<double>(), total_of(r), 1e-9);
  EXPECT_EQ(r["basis"], "accrual");
  EXPECT_EQ(r["customers"][0]["customer_id"], acme);
  EXPECT_EQ(r["customers"][3]["customer_id"], nameless);
}

TEST_F(IncomeByCustomerTest, CashCountsMoneyReceivedSplitByTheRevenueBase) {
  const json r = report("cash");
  // Acme: 59 on a base of 110/118 gives 55, plus 50 of the February invoice: 105 of 109 received.
  // Bea: 40 paid + 45 paid without a row - 17 refunded, base 85/85, plus the receipt of 30.
  // Eli nets to 0 and is dropped; Fay's invoice of 0 brings nothing; nothing was received from
  // the nameless customer.
  EXPECT_EQ(lines_of(r), (std::vector<std::string>{
                             "Acme Co|2|105.0000|109.0000|0.0000",
                             "Bea Lo|2|98.0000|98.0000|0.0000",
                             "Dora|1|70.0000|70.0000|0.0000",
                         }));
  EXPECT_NEAR(r["total_income"].get<double>(), 273, 1e-9);
  EXPECT_NEAR(r["total_income"].get<double>(), total_of(r), 1e-9);
  EXPECT_EQ(r["basis"], "cash");
}

TEST_F(IncomeByCustomerTest, OnlyTheExactWordCashSelectsTheCashBasis) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "accrual"}, {"accrual", "accrual"}, {"Cash", "accrual"},
      {"", "accrual"},           {"CASH", "accrual"},    {"cash", "cash"},
  };
  for (const auto& [basis, used] : cases) {
    const json r = report(basis);
    EXPECT_EQ(r["basis"], used) << basis.value_or("(absent)");
    EXPECT_EQ(r["customers"].size(), used == "cash" ? 3u : 5u) << basis.value_or("(absent)");
  }
}

TEST_F(IncomeByCustomerTest, EmptyAndBackwardPeriodsGiveAnEmptyReportWithTheDatesEchoed) {
  for (const auto& [start, end] : std::vector<std::pair<std::string, std::string>>{
           {"2030-01-01", "2030-12-31"}, {"2024-03-31", "2024-03-01"}, {"not a date", ""}}) {
    for (const char* basis : {"accrual", "cash"}) {
      const json r = report(basis, start, end);
      EXPECT_TRUE(r["customers"].empty()) << start << ".." << end << " " << basis;
      EXPECT_EQ(r["total_income"], 0.0);
      EXPECT_EQ(r["start_date"], start);
      EXPECT_EQ(r["end_date"], end);
    }
  }
}

TEST_F(IncomeByCustomerTest, EqualTotalsKeepTheirOrderBeforeTheSort) {
  // In April: Acme (lower id) only has a receipt of 60, Fay (higher id) an invoice of 60. The
  // invoice rows come first and a stable sort keeps them there.
  receipt(acme, "2024-04-10", 60);
  invoice({.customer = fay, .date = "2024-04-11", .subtotal = 60, .total = 60});
  const json r = report("accrual", "2024-04-02", "2024-04-30");
  ASSERT_EQ(r["customers"].size(), 2u);
  EXPECT_EQ(r["customers"][0]["customer_id"], fay);
  EXPECT_EQ(r["customers"][1]["customer_id"], acme);
  EXPECT_EQ(r["customers"][1]["outstanding"], 0.0);
}

TEST_F(IncomeByCustomerTest, ABillRefundSharingAnInvoicesIdGivesNoIncomeBack) {
  // A vendor's refund credits payables; its source id happens to be an invoice's id.
  post({.date = "2024-03-21",
        .lines = {{"1000", 25, 0}, {"2000", 0, 25}},
        .source_type = "refund",
        .source_id = a1});
  EXPECT_EQ(lines_of(report("cash"))[0], "Acme Co|2|105.0000|109.0000|0.0000");
}

TEST_F(IncomeByCustomerTest, AMissingInvoiceAmountFailsTheReportInsteadOfReadingZero) {
  const double subtotal = real("SELECT subtotal FROM invoices WHERE invoice_date = '2024-03-05'");
  exec("UPDATE invoices SET subtotal = NULL WHERE invoice_date = '2024-03-05'");
  EXPECT_EQ(report("accrual")["customers"].size(), 5u);  // accrual reads totals only
  const std::string why = refused("get_income_by_customer",
                                  {{"startDate", "2024-03-01"}, {"endDate", "2024-03-31"},
                                   {"basis", "cash"}});
  EXPECT_TRUE(why.starts_with("Database error: ")) << why;
  // The damage is the books' too (a figure that is NULL); undone for the rules after the test.
  exec(fmt::format("UPDATE invoices SET subtotal = {} WHERE invoice_date = '2024-03-05'", subtotal));
}

}  // namespace
}  // namespace velquorn::test
