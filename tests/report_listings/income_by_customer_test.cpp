// Income by customer on both bases, over one small month of sales whose every figure is worked
// out by hand below: invoices with tax, freight, a discount and a late fee, payments inside and
// outside the month, an invoice paid and voided (its refund), sales receipts (one voided),
// drafts and voids, and a customer without any name.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "report_listings/listings_fixture.h"
#include "services/sales/reminder_service.h"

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

    // Acme: 100 of goods taxed 8%, 10 freight; half paid in the month.
    a1 = sale({.customer = acme, .date = "2024-03-05", .amount = 100, .tax_rate = tax_rate(8),
               .tax = 8, .freight = 10});
    receive(a1, "2024-03-10", 59);
    // Acme: February invoice, 150 paid in February and the last 50 in March.
    const auto a2 = sale({.customer = acme, .date = "2024-02-20", .amount = 200});
    receive(a2, "2024-02-25", 150);
    receive(a2, "2024-03-02", 50);
    sale({.customer = acme, .date = "2024-03-06", .amount = 500, .status = "draft"});
    void_invoice(sale({.customer = acme, .date = "2024-03-07", .amount = 300}), "2024-03-07");

    // Bea: 100 less a 20% discount, then a late fee of 5, paid in full; and a sales receipt of 30.
    exec("UPDATE company_settings SET late_fee_enabled = 1, late_fee_type = 'flat', late_fee_value = 5");
    const auto b1 = sale({.customer = bea, .date = "2024-03-15", .amount = 100, .discount_percent = 20});
    ASSERT_TRUE(reminder_service::apply_late_fee(*db, b1, "2024-03-15"));
    receive(b1, "2024-03-16", 85);
    receipt(bea, "2024-03-25", 30);

    // No name at all: listed under the one fallback name, never a failure.
    sale({.customer = nameless, .date = "2024-03-12", .amount = 50});

    // Dora only buys over the counter; one receipt voided, one outside the month.
    receipt(dora, "2024-03-08", 70);
    const auto voided = receipt(dora, "2024-03-09", 1000);
    exec(fmt::format("UPDATE sales_receipts SET voided_at = '2024-03-09' WHERE id = {}", voided));
    receipt(dora, "2024-04-01", 5);

    // Eli pays a February invoice in March and gets it all back in March, when it is voided:
    // nets to nothing.
    const auto e1 = sale({.customer = eli, .date = "2024-02-01", .amount = 40});
    receive(e1, "2024-03-03", 40);
    void_invoice(e1, "2024-03-04");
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
  // Drafts, voids and February invoices are not listed, nor is Fay, who bought nothing in March.
  EXPECT_EQ(lines_of(r), (std::vector<std::string>{
                             "Acme Co|1|118.0000|59.0000|59.0000",
                             "Bea Lo|2|115.0000|115.0000|0.0000",
                             "Dora|1|70.0000|70.0000|0.0000",
                             "Unknown|1|50.0000|0.0000|50.0000",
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
  // Bea: 85 paid on a base of 85/85 (the late fee is income), plus the receipt of 30.
  // Eli's payment and its refund net to 0 and are dropped; nothing was received from the
  // nameless customer.
  EXPECT_EQ(lines_of(r), (std::vector<std::string>{
                             "Bea Lo|2|115.0000|115.0000|0.0000",
                             "Acme Co|2|105.0000|109.0000|0.0000",
                             "Dora|1|70.0000|70.0000|0.0000",
                         }));
  EXPECT_NEAR(r["total_income"].get<double>(), 290, 1e-9);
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
    EXPECT_EQ(r["customers"].size(), used == "cash" ? 3u : 4u) << basis.value_or("(absent)");
  }
}

TEST_F(IncomeByCustomerTest, EmptyAndBackwardPeriodsGiveAnEmptyReportWithTheDatesEchoed) {
  for (const auto& [start, end] : std::vector<std::pair<std::string, std::string>>{
           {"2030-01-01", "2030-12-31"}, {"2024-03-31", "2024-03-01"}}) {
    for (const char* basis : {"accrual", "cash"}) {
      const json r = report(basis, start, end);
      EXPECT_TRUE(r["customers"].empty()) << start << ".." << end << " " << basis;
      EXPECT_EQ(r["total_income"], 0.0);
      EXPECT_EQ(r["start_date"], start);
      EXPECT_EQ(r["end_date"], end);
    }
  }
  // A period that is no date is no empty report: it is refused.
  EXPECT_EQ(refused("get_income_by_customer", {{"startDate", "not a date"}, {"endDate", ""}}),
            "invalid args `startDate` for command `get_income_by_customer`: Start date must be a date "
            "written YYYY-MM-DD, not \"not a date\".");
}

TEST_F(IncomeByCustomerTest, EqualTotalsKeepTheirOrderBeforeTheSort) {
  // In April: Acme (lower id) only has a receipt of 60, Fay (higher id) an invoice of 60. The
  // invoice rows come first and a stable sort keeps them there.
  receipt(acme, "2024-04-10", 60);
  sale({.customer = fay, .date = "2024-04-11", .amount = 60});
  const json r = report("accrual", "2024-04-02", "2024-04-30");
  ASSERT_EQ(r["customers"].size(), 2u);
  EXPECT_EQ(r["customers"][0]["customer_id"], fay);
  EXPECT_EQ(r["customers"][1]["customer_id"], acme);
  EXPECT_EQ(r["customers"][1]["outstanding"], 0.0);
}

TEST_F(IncomeByCustomerTest, ABillRefundSharingAnInvoicesIdGivesNoIncomeBack) {
  // A paid bill voided in March: its refund credits payables, and its source id is the bill's,
  // the same number as Acme's March invoice.
  const auto bill = enter_bill(vendor("Supplier"), "2024-03-01", "2024-03-31", 25);
  ASSERT_EQ(bill, a1);
  pay_bills(bill, "2024-03-02", 25, bank_account("1010"));
  void_bill(bill, "2024-03-21");
  ASSERT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'refund' "
                 "AND source_id = ?1 AND entry_date = '2024-03-21'",
                 a1),
            1);
  EXPECT_EQ(lines_of(report("cash"))[1], "Acme Co|2|105.0000|109.0000|0.0000");
}

TEST_F(IncomeByCustomerTest, AMissingInvoiceAmountFailsTheReportInsteadOfReadingZero) {
  const double subtotal = real("SELECT subtotal FROM invoices WHERE invoice_date = '2024-03-05'");
  exec("UPDATE invoices SET subtotal = NULL WHERE invoice_date = '2024-03-05'");
  EXPECT_EQ(report("accrual")["customers"].size(), 4u);  // accrual reads totals only
  const std::string why = refused("get_income_by_customer",
                                  {{"startDate", "2024-03-01"}, {"endDate", "2024-03-31"},
                                   {"basis", "cash"}});
  EXPECT_TRUE(why.starts_with("Database error: ")) << why;
  // The damage is the books' too (a figure that is NULL); undone for the rules after the test.
  exec(fmt::format("UPDATE invoices SET subtotal = {} WHERE invoice_date = '2024-03-05'", subtotal));
}

}  // namespace
}  // namespace velquorn::test
