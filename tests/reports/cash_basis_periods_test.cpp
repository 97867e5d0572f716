// The cash-basis statement of a period is the same to the cent however the periods before it were
// asked for: worked out for that period alone on books just written, or added up from what an
// earlier, wider or neighbouring request gathered while the books stood still.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "common/json_writer.h"
#include "services/reports/report_service.h"
#include "support/company_fixture.h"
#include "support/report_fixture.h"

namespace velquorn::test {
namespace {

namespace rs = report_service;

struct Period {
  const char* start;
  const char* end;
};

// Around the fixture's documents: the months before, within and after its busy quarter, the
// quarter and the fiscal year, a single day with a payment, a year before any entry, the whole
// books, and a period that ends before it starts.
const Period kPeriods[] = {
    {"2023-12-01", "2023-12-31"}, {"2024-01-01", "2024-01-31"}, {"2024-02-01", "2024-02-29"},
    {"2024-03-01", "2024-03-31"}, {"2024-04-01", "2024-04-30"}, {"2024-05-01", "2024-05-31"},
    {"2024-01-01", "2024-03-31"}, {"2023-07-01", "2024-06-30"}, {"2024-02-10", "2024-02-10"},
    {"2021-01-01", "2021-12-31"}, {"2000-01-01", "2099-12-31"}, {"2024-03-31", "2024-01-01"},
};

class CashBasisPeriods : public CompanyDbTest {
 protected:
  void SetUp() override {
    start_from = report_company_file();
    CompanyDbTest::SetUp();
    co = report_company(*db);
    add_imported_history();
  }

  void exec(const std::string& sql) {
    auto c = db->lock();
    ASSERT_TRUE(c.exec(sql)) << sql;
  }

  // Rows as an import leaves them, beside the fixture's documents: a paid invoice with a
  // discount and no payment rows (settled on its own date), an invoice with a discount paid
  // partly before its own date and partly in a later month, and a bill paid without payment
  // rows.
  void add_imported_history() {
    exec(fmt::format(
        "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, subtotal, "
        "tax_amount, discount_amount, freight_amount, total, amount_paid, balance_due) VALUES "
        "('IMP-1', {0}, '2024-01-15', '2024-02-14', 'paid', 200, 0, 20, 0, 180, 180, 0), "
        "('IMP-2', {0}, '2024-02-03', '2024-03-04', 'paid', 500, 0, 50, 0, 450, 450, 0)",
        co.alder));
    exec(fmt::format(
        "INSERT INTO invoice_line_items (invoice_id, description, quantity, unit_price, line_total, location_id) "
        "SELECT id, 'Imported', 1, subtotal, subtotal, {} FROM invoices WHERE invoice_number IN ('IMP-1', 'IMP-2')",
        co.harbor));
    exec("INSERT INTO payments (invoice_id, payment_date, amount) SELECT id, '2023-12-20', 200 FROM invoices "
         "WHERE invoice_number = 'IMP-2'");
    exec("INSERT INTO payments (invoice_id, payment_date, amount) SELECT id, '2024-03-02', 250 FROM invoices "
         "WHERE invoice_number = 'IMP-2'");
    exec(fmt::format(
        "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, subtotal, total, amount_paid, "
        "balance_due) VALUES ('IMP-B', {}, '2024-02-20', '2024-03-20', 'paid', 120, 120, 120, 0)",
        co.cedar));
    exec(fmt::format(
        "INSERT INTO bill_line_items (bill_id, account_id, description, line_total, location_id) "
        "SELECT b.id, a.id, 'Imported', 120, {} FROM bills b, accounts a "
        "WHERE b.bill_number = 'IMP-B' AND a.account_number = '6400'",
        co.downtown));
  }

  // Nothing gathered before counts for the next statement (a write no longer drops what is kept:
  // it is brought up to date).
  void move_the_books_state() { rs::forget_kept_cash_basis(); }

  rs::ProfitLossReport statement(const Period& p) {
    auto pl = rs::load_cash_basis_pl(*db, p.start, p.end);
    EXPECT_TRUE(pl) << pl.error().to_string();
    return pl ? *pl : rs::ProfitLossReport{};
  }

  static void expect_same(const rs::ProfitLossReport& got, const rs::ProfitLossReport& want) {
    auto same_lines = [](const std::vector<rs::ReportLine>& a, const std::vector<rs::ReportLine>& b, const char* what) {
      ASSERT_EQ(a.size(), b.size()) << what << ": " << json(a).dump() << " against " << json(b).dump();
      for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].account_number, b[i].account_number) << what;
        EXPECT_EQ(a[i].account_name, b[i].account_name) << what;
        EXPECT_NEAR(a[i].balance, b[i].balance, 0.004) << what << " " << a[i].account_number;
      }
    };
    same_lines(got.revenue, want.revenue, "revenue");
    same_lines(got.expenses, want.expenses, "expenses");
    EXPECT_NEAR(got.total_revenue, want.total_revenue, 0.004);
    EXPECT_NEAR(got.total_expenses, want.total_expenses, 0.004);
    EXPECT_NEAR(got.net_income, want.net_income, 0.004);
    EXPECT_EQ(got.undated_settlement_count, want.undated_settlement_count);
  }

  ReportCompany co;
};

TEST_F(CashBasisPeriods, EveryPeriodIsTheSameWhateverWasAskedBefore) {
  // Each period worked out alone on a fresh state of the books.
  std::vector<rs::ProfitLossReport> alone;
  for (const auto& p : kPeriods) {
    move_the_books_state();
    alone.push_back(statement(p));
  }
  // The scenarios show in them: both imported settlements counted, in their own months.
  EXPECT_EQ(alone[1].undated_settlement_count, 1u);  // January: the imported invoice
  EXPECT_EQ(alone[2].undated_settlement_count, 1u);  // February: the imported bill
  EXPECT_EQ(alone[10].undated_settlement_count, 2u);
  EXPECT_TRUE(alone[9].revenue.empty() && alone[9].expenses.empty());
  EXPECT_TRUE(alone[11].revenue.empty() && alone[11].expenses.empty());
  EXPECT_NE(alone[0].total_revenue, 0.0);  // the payment made before its invoice's date

  struct Order {
    const char* name;
    std::vector<Period> first;  // asked before the periods, on the same state of the books
    bool backwards;             // the periods asked last first
  };
  const std::vector<Order> orders = {
      {"the whole books first", {{"2000-01-01", "2099-12-31"}}, false},
      {"month by month first", {{"2023-12-01", "2023-12-31"}, {"2024-01-01", "2024-01-31"},
                                {"2024-02-01", "2024-02-29"}, {"2024-03-01", "2024-03-31"}}, false},
      {"overlapping stretches first", {{"2024-02-15", "2024-03-10"}, {"2024-01-10", "2024-02-20"},
                                       {"2024-03-05", "2024-05-31"}}, false},
      {"nothing first, last period first", {}, true},
      {"a single day first, last period first", {{"2024-02-10", "2024-02-10"}}, true},
  };
  for (const auto& o : orders) {
    SCOPED_TRACE(o.name);
    move_the_books_state();
    for (const auto& p : o.first) statement(p);
    const std::size_t n = std::size(kPeriods);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = o.backwards ? n - 1 - k : k;
      SCOPED_TRACE(fmt::format("{} to {}", kPeriods[i].start, kPeriods[i].end));
      expect_same(statement(kPeriods[i]), alone[i]);
    }
  }
}

TEST_F(CashBasisPeriods, AWriteIsSeenByTheNextStatement) {
  const Period march{"2024-03-01", "2024-03-31"};
  const auto before = statement({"2000-01-01", "2099-12-31"});
  const double march_revenue = statement(march).total_revenue;
  // A payment of 90 on the imported invoice with a discount, in March: 90 / 450 of its 450 of
  // merchandise after the discount.
  exec("INSERT INTO payments (invoice_id, payment_date, amount) SELECT id, '2024-03-15', 90 FROM invoices "
       "WHERE invoice_number = 'IMP-2'");
  EXPECT_NEAR(statement(march).total_revenue, march_revenue + 90, 0.004);
  EXPECT_NEAR(statement({"2000-01-01", "2099-12-31"}).total_revenue, before.total_revenue + 90, 0.004);
}

}  // namespace
}  // namespace velquorn::test
