// The reports' rules on small books: the basis word, the 0.005 and 0.01 thresholds, the
// fiscal-year start, date parsing, aging buckets, collapsed reversals and the commands.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "app/command_table.h"
#include "commands/reports/report_commands.h"
#include "common/dates.h"
#include "common/json_writer.h"
#include "common/reply_outlet.h"
#include "db/execute.h"
#include "models/ledger/journal_entry.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_service.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

namespace rs = report_service;

struct L {
  const char* account;
  double debit = 0;
  double credit = 0;
};

class ReportRules : public CompanyDbTest {
 protected:
  void TearDown() override { EXPECT_TRUE(books_invariants(*db)); }

  std::int64_t post(const char* date, std::initializer_list<L> lines, std::optional<std::string> source = std::nullopt) {
    models::JournalEntry e;
    e.entry_number = "T-" + std::to_string(++n_);
    e.entry_date = date;
    e.source_type = std::move(source);
    e.is_posted = true;
    std::int32_t order = 0;
    for (const auto& l : lines) {
      models::JournalEntryLine line;
      line.account_id = account_id(*db, l.account);
      line.debit_amount = l.debit;
      line.credit_amount = l.credit;
      line.line_order = ++order;
      e.lines.push_back(line);
    }
    auto id = ledger_service::post(*db, e);
    EXPECT_TRUE(id) << (id ? "" : id.error().to_string());
    return id.value_or(0);
  }
  void fiscal_month(const char* month) {
    exec_sql(*db, std::string("UPDATE company_settings SET fiscal_year_start_month = ") + month + " WHERE id = 1");
  }
  int n_ = 0;
};

TEST(ReportBasis, OnlyTheExactWordCashSelectsCash) {
  struct Case {
    std::optional<std::string> basis;
    bool cash;
  } cases[] = {{"cash", true}, {std::nullopt, false}, {"accrual", false}, {"", false},
               {"Cash", false}, {"CASH", false}, {" cash", false}, {"cash ", false}};
  for (const auto& c : cases) EXPECT_EQ(rs::is_cash_basis(c.basis), c.cash) << c.basis.value_or("<none>");
}

TEST(ParseIsoDate, ReadsOnlyRealDaysInTheStrictForm) {
  for (const char* ok : {"2024-02-29", "2023-12-31", "2000-02-29"}) EXPECT_TRUE(dates::parse_iso_date(ok)) << ok;
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-02-30", "2024/02/01", "2024-02-01T00:00", "", "24-2-1"}) {
    auto r = dates::parse_iso_date(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().to_string(), std::string("Validation error: ") + bad + " is not a date");
  }
  auto huge = dates::parse_iso_date(std::string(100'000, 'A'));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message, std::string(40, 'A') + "\u2026 is not a date");
}

TEST_F(ReportRules, FiscalYearStartOfADate) {
  struct Case {
    const char* month;  // stored start month, as SQL
    const char* as_of;
    const char* start;
  } cases[] = {
      {"7", "2024-03-31", "2023-07-01"}, {"7", "2024-07-01", "2024-07-01"}, {"7", "2024-06-30", "2023-07-01"},
      {"1", "2024-12-31", "2024-01-01"}, {"NULL", "2024-05-05", "2024-01-01"}, {"0", "2024-05-05", "2024-01-01"},
      {"-3", "2024-05-05", "2024-01-01"}, {"13", "2024-05-05", "2023-12-01"}, {"4", "2024", "2023-04-01"},
      {"1", "abc", "1970-01-01"}, {"3", "2024-02-29", "2023-03-01"},
  };
  for (const auto& c : cases) {
    fiscal_month(c.month);
    EXPECT_EQ(rs::fiscal_year_start_date(*db, c.as_of), c.start) << c.month << " " << c.as_of;
  }
  exec_sql(*db, "DELETE FROM company_settings");
  EXPECT_EQ(rs::fiscal_year_start_date(*db, "2024-05-05"), "2024-01-01");
}

TEST_F(ReportRules, ThresholdsOfLinesAndComputedLines) {
  // Revenue nets: exactly one cent is dropped, just above it stays, on both bases.
  post("2024-02-01", {{"1010", 0.01, 0}, {"4100", 0, 0.01}}, "sales_receipt");
  post("2024-02-01", {{"1010", 0.02, 0}, {"4000", 0, 0.02}}, "sales_receipt");
  for (bool cash : {false, true}) {
    auto pl = rs::build_profit_loss(*db, "2024-01-01", "2024-12-31", cash);
    ASSERT_TRUE(pl);
    ASSERT_EQ(pl->revenue.size(), 1u) << cash;
    EXPECT_EQ(pl->revenue[0].account_number, "4000");
  }
  // Each line counts as its whole cents, as the ledger balances it: earlier years' income of
  // 0.004 does not reach retained earnings, a line of 0.006 (one cent) does.
  // (By a document: an entry typed by hand of nothing but fractions of a cent is refused.)
  post("2023-06-01", {{"1010", 0.004, 0}, {"4200", 0, 0.004}}, "sales_receipt");
  auto sheet = rs::load_balance_sheet_accounts(*db, "2024-03-31");
  ASSERT_TRUE(sheet);
  for (const auto& l : sheet->equity) EXPECT_NE(l.account_number, "3200");
  post("2023-06-02", {{"1010", 0.006, 0}, {"4200", 0, 0.006}});
  sheet = rs::load_balance_sheet_accounts(*db, "2024-03-31");
  ASSERT_TRUE(sheet);
  ASSERT_FALSE(sheet->equity.empty());
  EXPECT_EQ(sheet->equity[0].account_number, "3200");
  EXPECT_NEAR(sheet->equity[0].balance, 0.01, 1e-9);
}

TEST_F(ReportRules, RetainedEarningsLineWithoutTheBuiltInAccount) {
  exec_sql(*db, "UPDATE accounts SET system_role = NULL, account_number = '3999' WHERE account_number = '3200'");
  post("2022-05-01", {{"1010", 100, 0}, {"4100", 0, 100}});
  auto tb = rs::build_trial_balance(*db, "2024-01-31");
  ASSERT_TRUE(tb);
  auto it = std::find_if(tb->accounts.begin(), tb->accounts.end(), [](auto& l) { return l.account_number == "3200"; });
  ASSERT_NE(it, tb->accounts.end());
  EXPECT_EQ(it->account_name, "Retained Earnings");
  EXPECT_EQ(it->account_type, "Retained Earnings");
  EXPECT_NEAR(it->credit_balance, 100, 1e-9);
  // Sorted into place among the others.
  EXPECT_EQ((it - 1)->account_number, "1010");
  EXPECT_NEAR(tb->total_debits, tb->total_credits, 1e-9);
}

TEST_F(ReportRules, GeneralLedgerCollapsesOnlyMatchedReversalPairs) {
  // Two identical lines then one reversal of that amount: the nearer one goes with it.
  const auto first = post("2024-01-05", {{"6400", 50, 0}, {"1010", 0, 50}});
  const auto second = post("2024-01-06", {{"6400", 50, 0}, {"1010", 0, 50}});
  post("2024-01-07", {{"6400", 20, 0}, {"1010", 0, 20}});
  ASSERT_TRUE(ledger_service::reverse(*db, second, "2024-01-08", "undo"));
  // A reversal whose amount matches nothing earlier stays.
  auto odd = post("2024-01-09", {{"1010", 7, 0}, {"6400", 0, 7}}, "reversal");
  (void)first;
  (void)odd;
  const auto supplies = account_id(*db, "6400");
  auto gl = rs::build_general_ledger(*db, "2024-01-01", "2024-01-31", supplies, true);
  ASSERT_TRUE(gl) << gl.error().to_string();
  ASSERT_EQ(gl->accounts.size(), 1u);
  const auto& e = gl->accounts[0].entries;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].entry_date, "2024-01-05");
  EXPECT_EQ(e[1].entry_date, "2024-01-07");
  EXPECT_NEAR(e[1].running_balance, 120, 1e-9);  // still counts the hidden line
  EXPECT_EQ(e[2].entry_date, "2024-01-09");
  EXPECT_NEAR(gl->accounts[0].closing_balance, 63, 1e-9);

  // A start after the end lists nothing; an account without lines in the period is absent.
  auto empty = rs::build_general_ledger(*db, "2024-02-01", "2024-01-01", std::nullopt, false);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->accounts.empty());
  auto quiet = rs::build_general_ledger(*db, "2024-02-01", "2024-02-28", supplies, false);
  ASSERT_TRUE(quiet);
  EXPECT_TRUE(quiet->accounts.empty());
}

// Rows that no service of this program writes: bills without an entry or with a missing status,
// a payment row alone, an invoice brought in as paid without its payments. The reports must read
// what other programs left behind; such rows are not books this program keeps, so the books'
// rules are not asked of them.
using ReportReading = CompanyDbTest;

TEST_F(ReportReading, AgingBucketBounds) {
  const auto customer = query_int(*db, "SELECT 0");
  (void)customer;
  exec_sql(*db, "INSERT INTO vendors (id, company_name) VALUES (1, 'V')");
  struct Case {
    const char* due;
    int bucket;  // 0 current .. 4 over 90
  } cases[] = {{"2024-06-30", 0}, {"2024-07-15", 0}, {"2024-06-29", 1}, {"2024-05-31", 1},
               {"2024-05-30", 2}, {"2024-05-01", 2}, {"2024-04-30", 3}, {"2024-04-01", 3},
               {"2024-03-31", 4}};
  int n = 0;
  for (const auto& c : cases) {
    exec_sql(*db, "DELETE FROM bills");
    exec_sql(*db, "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, total) VALUES ('B" +
                      std::to_string(++n) + "', 1, '2024-01-01', '" + c.due + "', 'unpaid', 100)");
    auto r = rs::build_ap_aging(*db, "2024-06-30");
    ASSERT_TRUE(r) << r.error().to_string();
    ASSERT_EQ(r->items.size(), 1u);
    const double got[] = {r->items[0].current, r->items[0].days_1_30, r->items[0].days_31_60, r->items[0].days_61_90,
                          r->items[0].over_90};
    for (int b = 0; b < 5; ++b) EXPECT_EQ(got[b], b == c.bucket ? 100 : 0) << c.due << " bucket " << b;
  }
  // A payment with its discount settles the bill; a draft never ages; a malformed date still totals.
  exec_sql(*db, "DELETE FROM bills");
  exec_sql(*db, "INSERT INTO bills (id, bill_number, vendor_id, bill_date, due_date, status, total) VALUES "
                "(1, 'S', 1, '2024-01-01', '2024-01-31', 'partial', 100), "
                "(2, 'D', 1, '2024-01-01', '2024-01-31', 'draft', 100), "
                "(3, 'N', 1, '2024-01-01', '2024-01-31', NULL, 40)");
  exec_sql(*db, "INSERT INTO bill_payments (bill_id, payment_date, amount, discount_amount) VALUES (1, '2024-02-01', 90, 10)");
  auto r = rs::build_ap_aging(*db, "2024-06-30");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->items.size(), 1u);
  EXPECT_EQ(r->items[0].total, 40);
  auto odd = rs::build_ap_aging(*db, "2024-99-99");
  ASSERT_TRUE(odd);
  ASSERT_EQ(odd->items.size(), 1u);
  EXPECT_EQ(odd->items[0].total, 40);
  EXPECT_EQ(odd->items[0].over_90 + odd->items[0].current, 0);
}

// Ids far apart (rows brought in with their own numbers) and a settlement whose document is not
// aged (a draft): each payment still meets its own bill, and the others change nothing.
TEST_F(ReportReading, AgingMatchesSettlementsToDocumentsWhateverTheirIds) {
  exec_sql(*db, "INSERT INTO vendors (id, company_name) VALUES (1, 'V'), (2, 'W')");
  for (const char* far : {"2", "1099511627776"}) {  // near the first id, then 2^40 away
    exec_sql(*db, "DELETE FROM bill_payments");
    exec_sql(*db, "DELETE FROM bills");
    exec_sql(*db, std::string("INSERT INTO bills (id, bill_number, vendor_id, bill_date, due_date, status, total) "
                              "VALUES (1, 'A', 1, '2024-01-01', '2024-06-30', 'partial', 100), (") +
                      far + ", 'B', 2, '2024-01-01', '2024-06-30', 'partial', 300), "
                      "(7, 'D', 2, '2024-01-01', '2024-06-30', 'draft', 50)");
    exec_sql(*db, std::string("INSERT INTO bill_payments (bill_id, payment_date, amount, discount_amount) VALUES "
                              "(1, '2024-02-01', 30, 0), (1, '2024-07-01', 70, 0), (") +
                      far + ", '2024-03-01', 100, 0.5), (" + far +
                      ", '2024-03-02', 99.5, 0), (7, '2024-02-01', 50, 0)");
    auto r = rs::build_ap_aging(*db, "2024-06-30");
    ASSERT_TRUE(r) << r.error().to_string();
    ASSERT_EQ(r->items.size(), 2u) << far;
    // W owes 300 - 100.5 - 99.5 = 100, V 100 - 30 (the July payment is after the date).
    EXPECT_EQ(r->items[0].name, "W") << far;
    EXPECT_EQ(r->items[0].total, 100) << far;
    EXPECT_EQ(r->items[1].name, "V") << far;
    EXPECT_EQ(r->items[1].total, 70) << far;
    EXPECT_EQ(r->totals.current, 170) << far;
  }
}

TEST_F(ReportReading, AmountsPaidWithoutPaymentRowsCountOnTheInvoiceDate) {
  // History brought in from elsewhere: an invoice stored as paid, with its entry but no payment.
  exec_sql(*db, "INSERT INTO customers (id, first_name, last_name) VALUES (1, 'Dana', 'Reyes')");
  exec_sql(*db, fmt::format(
                    "INSERT INTO services (id, code, name, income_account_id) VALUES (1, 'CONS', 'Consulting', {})",
                    account_id(*db, "4100")));
  exec_sql(*db, "INSERT INTO invoices (id, invoice_number, customer_id, invoice_date, due_date, status, subtotal, "
                "total, amount_paid, balance_due) VALUES (1, 'H-1', 1, '2024-02-01', '2024-03-02', 'paid', 400, "
                "400, 400, 0)");
  exec_sql(*db, "INSERT INTO invoice_line_items (invoice_id, service_id, description, quantity, unit_price, "
                "line_total) VALUES (1, 1, 'Consulting', 1, 400, 400)");
  models::JournalEntry e;
  e.entry_number = "H-1";
  e.entry_date = "2024-02-01";
  e.source_type = "invoice";
  e.source_id = 1;
  e.is_posted = true;
  for (auto [number, debit, credit] : {std::tuple{"1100", 400.0, 0.0}, std::tuple{"4100", 0.0, 400.0}}) {
    models::JournalEntryLine l;
    l.account_id = account_id(*db, number);
    l.debit_amount = debit;
    l.credit_amount = credit;
    e.lines.push_back(l);
  }
  ASSERT_TRUE(ledger_service::post(*db, e));
  auto cash = rs::build_profit_loss(*db, "2024-02-01", "2024-02-29", true);
  ASSERT_TRUE(cash) << cash.error().to_string();
  ASSERT_EQ(cash->revenue.size(), 1u);
  EXPECT_EQ(cash->revenue[0].account_number, "4100");
  EXPECT_NEAR(cash->revenue[0].balance, 400, 1e-9);
  EXPECT_EQ(cash->undated_settlement_count, 1u);
  // Outside the invoice's period nothing of it counts.
  auto march = rs::build_profit_loss(*db, "2024-03-01", "2024-03-31", true);
  ASSERT_TRUE(march);
  EXPECT_EQ(march->undated_settlement_count, 0u);
}

TEST_F(ReportReading, CashIncomeByCustomerCountsAPaidAmountBeyondThePaymentRows) {
  // Dana's March invoice (100 and 8 of tax) is stored paid in full with one payment row of 60
  // dated in April: the other 48 is received on the invoice's date, 100/108 of it income, and is
  // no payment of the month to count. Eve's March invoice of 50 is paid by rows of February and
  // March, which explain all of it: only the March row counts. A void invoice stored as paid
  // counts for nothing.
  exec_sql(*db, "INSERT INTO customers (id, first_name, last_name) VALUES (1, 'Dana', 'Reyes'), (2, 'Eve', NULL)");
  exec_sql(*db, "INSERT INTO invoices (id, invoice_number, customer_id, invoice_date, due_date, status, subtotal, "
                "tax_amount, total, amount_paid, balance_due) VALUES "
                "(1, 'H-1', 1, '2024-03-20', '2024-04-19', 'paid', 100, 8, 108, 108, 0), "
                "(2, 'H-2', 2, '2024-03-10', '2024-04-09', 'paid', 50, 0, 50, 50, 0), "
                "(3, 'H-3', 1, '2024-03-05', '2024-04-04', 'void', 70, 0, 70, 70, 0), "
                "(4, 'H-4', 2, '2023-01-10', '2023-02-09', 'paid', 5000, 0, 5000, 5000, 0)");
  exec_sql(*db, "INSERT INTO payments (invoice_id, payment_date, amount) VALUES (1, '2024-04-05', 60), "
                "(2, '2024-02-01', 20), (2, '2024-03-12', 30)");
  const auto check = [&](const char* books) {
    auto r = rs::build_income_by_customer_cash(*db, "2024-03-01", "2024-03-31");
    ASSERT_TRUE(r) << r.error().to_string();
    ASSERT_EQ(r->customers.size(), 2u) << books;
    const auto& dana = r->customers[0];
    EXPECT_EQ(dana.customer_name, "Dana Reyes") << books;
    EXPECT_EQ(dana.invoice_count, 0) << books;
    EXPECT_NEAR(dana.total_invoiced, 48.0 * 100 / 108, 1e-9) << books;
    EXPECT_NEAR(dana.total_paid, 48, 1e-9) << books;
    const auto& eve = r->customers[1];
    EXPECT_EQ(eve.customer_name, "Eve") << books;
    EXPECT_EQ(eve.invoice_count, 1) << books;
    EXPECT_NEAR(eve.total_invoiced, 30, 1e-9) << books;
    EXPECT_NEAR(eve.total_paid, 30, 1e-9) << books;
    EXPECT_NEAR(r->total_income, 48.0 * 100 / 108 + 30, 1e-9) << books;
  };
  check("few payment rows");
  // Thousands of payment rows on file besides, all of a year before on an invoice of its own: a
  // short period's invoices then look their rows up one by one instead of passing over them all.
  exec_sql(*db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                "INSERT INTO payments (invoice_id, payment_date, amount) SELECT 4, '2023-02-01', 2.5 FROM n");
  check("thousands of payment rows");
}

TEST_F(ReportRules, CashFlowOfSmallBooks) {
  // Buying equipment and borrowing are investing and financing; a transfer between cash
  // accounts changes nothing.
  post("2024-01-02", {{"1010", 1000, 0}, {"2500", 0, 1000}});
  post("2024-01-03", {{"1500", 500, 0}, {"1010", 0, 500}});
  post("2024-01-04", {{"1020", 100, 0}, {"1010", 0, 100}});
  post("2024-01-05", {{"3100", 200, 0}, {"1010", 0, 200}});
  auto cf = rs::build_cash_flow_statement(*db, "2024-01-01", "2024-01-31");
  ASSERT_TRUE(cf) << cf.error().to_string();
  ASSERT_EQ(cf->operating_activities.size(), 1u);
  EXPECT_EQ(cf->operating_activities[0].description, "Net Income");
  EXPECT_NEAR(cf->total_investing, -500, 1e-9);
  ASSERT_EQ(cf->financing_activities.size(), 2u);
  EXPECT_NEAR(cf->financing_activities[0].amount, 1000, 1e-9);
  EXPECT_NEAR(cf->financing_activities[1].amount, -200, 1e-9);
  EXPECT_NEAR(cf->net_cash_change, 300, 1e-9);
  // An empty period: the cash before it on both ends.
  auto empty = rs::build_cash_flow_statement(*db, "2024-03-01", "2024-02-01");
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->operating_activities.size(), 1u);
  EXPECT_NEAR(empty->beginning_cash, 300, 1e-9);
  EXPECT_NEAR(empty->ending_cash, 300, 1e-9);
}

// Depreciation is added back from the accumulated depreciation account however it is numbered
// and named: by its role, by the default number, by its name, or as a fixed asset's.
TEST_F(ReportRules, CashFlowFindsAccumulatedDepreciationByRoleNumberOrName) {
  struct Case {
    const char* name;
    const char* change;  // run before the depreciation is posted
    double depreciation;
  };
  const Case cases[] = {
      {"as seeded", "", 40},
      {"renumbered and renamed", "UPDATE accounts SET account_number = '1590', name = 'Wear' WHERE account_number = '1510'", 40},
      {"its role gone, its number kept", "UPDATE accounts SET system_role = NULL, name = 'Wear' WHERE account_number = '1510'", 40},
      {"its role and number gone, its name kept",
       "UPDATE accounts SET system_role = NULL, account_number = '1590' WHERE account_number = '1510'", 40},
      {"none of them", "UPDATE accounts SET system_role = NULL, account_number = '1590', name = 'Wear' WHERE account_number = '1510'", 0},
  };
  int month = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case in a month of its own.
    const std::string start = fmt::format("2024-{:02}-01", ++month);
    const std::string end = fmt::format("2024-{:02}-28", month);
    exec_sql(*db, "UPDATE accounts SET account_number = '1510', name = 'Accumulated Depreciation', "
                  "system_role = 'accumulated_depreciation' WHERE id = (SELECT id FROM accounts WHERE "
                  "account_number IN ('1510', '1590'))");
    if (*c.change) exec_sql(*db, c.change);
    const std::string number = *c.change && std::string_view(c.change).find("'1590'") != std::string_view::npos ? "1590" : "1510";
    post(end.c_str(), {{"6600", 40, 0}, {number.c_str(), 0, 40}});
    auto cf = rs::build_cash_flow_statement(*db, start, end);
    ASSERT_TRUE(cf) << cf.error().to_string();
    double depreciation = 0;
    for (const auto& a : cf->operating_activities)
      if (a.description == "Depreciation") depreciation = a.amount;
    EXPECT_NEAR(depreciation, c.depreciation, 1e-9);
  }
}

TEST_F(ReportRules, AFailingStatementFailsTheReport) {
  post("2024-01-02", {{"1010", 100, 0}, {"4100", 0, 100}});
  // A broken schema makes every report refuse instead of showing figures as 0: the lines, and the
  // totals by day that the balances at a date read instead of them.
  exec_sql(*db, "ALTER TABLE journal_entry_lines RENAME TO jel_gone");
  exec_sql(*db, "ALTER TABLE perf_account_day_lines RENAME TO days_gone");
  EXPECT_FALSE(rs::build_cash_flow_statement(*db, "2024-01-01", "2024-01-31"));
  EXPECT_FALSE(rs::build_general_ledger(*db, "2024-01-01", "2024-01-31", std::nullopt, false));
  EXPECT_FALSE(rs::build_trial_balance(*db, "2024-01-31"));
  EXPECT_FALSE(rs::load_cash_basis_pl(*db, "2024-01-01", "2024-01-31"));
  EXPECT_FALSE(rs::build_ar_aging(*db, "2024-01-31"));
  exec_sql(*db, "ALTER TABLE days_gone RENAME TO perf_account_day_lines");
  exec_sql(*db, "ALTER TABLE jel_gone RENAME TO journal_entry_lines");
}

TEST_F(ReportRules, CommandsDecodeTheirArgumentsAndAnswerInOrder) {
  post("2024-01-02", {{"1010", 100, 0}, {"4100", 0, 100}}, "sales_receipt");
  app::CommandTable table;
  register_report_commands(table);
  table.freeze();
  app::StateRegistry states;
  states.manage(shared_db_view());

  auto pl = call_ok(table, states, "get_profit_loss", {{"startDate", "2024-01-01"}, {"endDate", "2024-01-31"}, {"basis", "Cash"}});
  EXPECT_EQ(pl["basis"], "accrual");
  std::vector<std::string> keys;
  for (auto it = pl.begin(); it != pl.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"start_date", "end_date", "revenue", "total_revenue", "expenses",
                                            "total_expenses", "net_income", "basis", "undated_settlement_count"}));
  auto cash = call_ok(table, states, "get_profit_loss", {{"startDate", "2024-01-01"}, {"endDate", "2024-01-31"}, {"basis", "cash"}});
  EXPECT_EQ(cash["basis"], "cash");
  EXPECT_EQ(cash["net_income"], 100);
  auto bs = call_ok(table, states, "get_balance_sheet", {{"asOfDate", "2024-01-31"}, {"basis", "cash"}});
  EXPECT_EQ(bs["basis"], "cash");
  auto gl = call_ok(table, states, "get_general_ledger",
                    {{"startDate", "2024-01-01"}, {"endDate", "2024-01-31"}, {"collapseReversals", nullptr}});
  EXPECT_EQ(gl["accounts"].size(), 2u);
  EXPECT_FALSE(call_refused(table, states, "get_general_ledger", {{"startDate", "2024-01-01"}}).empty());
  EXPECT_FALSE(call_refused(table, states, "get_cash_flow", {{"startDate", 5}, {"endDate", "x"}}).empty());
  auto aging = call_ok(table, states, "get_accounts_receivable_aging", {{"asOfDate", "2024-01-31"}});
  EXPECT_TRUE(aging["items"].empty());
  EXPECT_EQ(aging["totals"]["total"], 0);
}

// A general ledger asked: its period, its account (every one when none), whether reversals are
// collapsed.
struct LedgerAsked {
  const char* start;
  const char* end;
  std::optional<std::int64_t> account;
  bool collapse;
  std::string said() const {
    return fmt::format("{} to {}, account {}, collapse {}", start, end, account.value_or(0), collapse);
  }
};

// The whole report laid out as the screen's rows: heading, opening, lines, closing per account.
json screen_rows(const json& whole) {
  json expected = json::array();
  for (const auto& a : whole["accounts"]) {
    const json named = {{"account_number", a["account_number"]}, {"account_name", a["account_name"]}};
    expected.push_back({{"kind", "account"}, {"entry", nullptr}, {"balance", nullptr}});
    expected.push_back({{"kind", "opening"}, {"entry", nullptr}, {"balance", a["opening_balance"]}});
    for (const auto& e : a["entries"]) expected.push_back({{"kind", "entry"}, {"entry", e}, {"balance", nullptr}});
    expected.push_back({{"kind", "closing"}, {"entry", nullptr}, {"balance", a["closing_balance"]}});
    for (std::size_t k = expected.size() - a["entries"].size() - 3; k < expected.size(); ++k)
      expected[k].update(named);
  }
  return expected;
}

TEST_F(ReportRules, TheGeneralLedgersWindowsHoldTheWholeReportRowByRow) {
  for (int day = 1; day <= 20; ++day) {
    const std::string date = fmt::format("2024-01-{:02}", day);
    post(date.c_str(), {{"1010", 10.0 + day, 0}, {"4100", 0, 10.0 + day}});
    if (day % 3 == 0) post(date.c_str(), {{"6000", 4.25, 0}, {"1010", 0, 4.25}});
  }
  post("2024-02-03", {{"6000", 30, 0}, {"1010", 0, 30}});
  post("2024-02-04", {{"1010", 0, 30}, {"6000", 30, 0}}, "reversal");
  post("2023-12-30", {{"1010", 500, 0}, {"3000", 0, 500}});
  // Entered last, dated early: its id lies past the ids of every other entry of its period.
  post("2024-01-07", {{"6000", 9.99, 0}, {"1010", 0, 9.99}});
  app::CommandTable table;
  register_report_commands(table);
  table.freeze();
  app::StateRegistry states;
  states.manage(shared_db_view());
  const std::int64_t cash = account_id(*db, "1010");
  const std::int64_t expenses = account_id(*db, "6000");

  const LedgerAsked cases[] = {
      {"2024-01-05", "2024-01-31", std::nullopt, false},
      {"2024-01-05", "2024-01-31", cash, false},
      {"2024-01-05", "2024-01-31", expenses, false},
      {"2023-12-01", "2024-02-29", std::nullopt, true},
      {"2024-02-01", "2024-02-29", expenses, true},
      {"2024-01-07", "2024-01-07", expenses, false},
      {"2023-12-20", "2024-02-03", std::nullopt, false},
      {"2025-01-01", "2025-01-31", std::nullopt, false},
      {"2025-01-01", "2025-01-31", cash, false},
  };
  // The outline counted from the kept totals, and from the lines while the totals are being built.
  for (const bool building : {false, true}) {
    if (building) exec_sql(*db, "INSERT INTO perf_totals_build (id, token) VALUES (1, 42)");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.said() + (building ? ", totals being built" : ""));
      json args = {{"startDate", c.start}, {"endDate", c.end}, {"collapseReversals", c.collapse}};
      if (c.account) args["accountId"] = *c.account;
      const json whole = call_ok(table, states, "get_general_ledger", args);
      const json expected = screen_rows(whole);

      // One account's ledger, read through its own lines, is that account's part of everyone's.
      if (c.account) {
        json all = args;
        all.erase("accountId");
        const json everyone = call_ok(table, states, "get_general_ledger", all);
        const std::string number = query_text(*db, "SELECT account_number FROM accounts WHERE id = ?", *c.account).value_or("");
        json mine = json::array();
        for (const auto& a : everyone["accounts"])
          if (a["account_number"] == number) mine.push_back(a);
        EXPECT_EQ(whole["accounts"], mine);
      }

      for (int limit : {1, 7, 1000}) {
        SCOPED_TRACE(limit);
        json rows = json::array();
        for (std::int64_t offset = 0;; offset += limit) {
          json windowed = args;
          windowed["window"] = {{"offset", offset}, {"limit", limit}};
          const json w = call_ok(table, states, "get_general_ledger", windowed);
          ASSERT_EQ(w["total_rows"], expected.size());
          EXPECT_EQ(w["start_date"], c.start);
          EXPECT_EQ(w["offset"], offset);
          if (w["rows"].empty()) break;
          for (const auto& r : w["rows"]) rows.push_back(r);
        }
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t k = 0; k < rows.size(); ++k)
          for (const char* key : {"kind", "account_number", "account_name", "entry", "balance"})
            EXPECT_EQ(rows[k][key], expected[k][key]) << "row " << k << " " << key;
      }
    }
    if (building) exec_sql(*db, "DELETE FROM perf_totals_build");
  }

  // A line posted after the report was kept shows in the next window.
  const json args = {{"startDate", "2024-01-05"}, {"endDate", "2024-01-31"}};
  const auto before = screen_rows(call_ok(table, states, "get_general_ledger", args)).size();
  json windowed = args;
  windowed["window"] = json::object();
  EXPECT_EQ(call_ok(table, states, "get_general_ledger", windowed)["total_rows"], before);
  post("2024-01-21", {{"1010", 1, 0}, {"4100", 0, 1}});
  EXPECT_EQ(call_ok(table, states, "get_general_ledger", windowed)["total_rows"], before + 2);
  // No window holds every row.
  for (int limit : {-1, 0, 1001}) {
    windowed["window"] = {{"limit", limit}};
    EXPECT_EQ(call_refused(table, states, "get_general_ledger", windowed),
              "Validation error: A window holds 1 to 1000 rows");
  }
  windowed["window"] = {{"offset", -1}};
  EXPECT_EQ(call_refused(table, states, "get_general_ledger", windowed),
            "Validation error: The window's offset can't be negative");
}

// A window read afresh, starting and ending anywhere in or between accounts, holds exactly the
// whole report's rows there: the lines of an account cut in the middle keep the running balances
// that its lines before the window give them, and a hidden reversal moves the rows after it.
TEST_F(ReportRules, AGeneralLedgerWindowReadAfreshHoldsTheWholeReportsRowsWhereverItIsCut) {
  post("2024-02-10", {{"1010", 100, 0}, {"3000", 0, 100}});
  for (int day = 1; day <= 9; ++day) {
    const std::string date = fmt::format("2024-03-{:02}", day);
    post(date.c_str(), {{"1010", 1.0 * day, 0}, {"4100", 0, 1.0 * day}});
    post(date.c_str(), {{"6000", 0.5 * day, 0}, {"1010", 0, 0.5 * day}});
  }
  post("2024-03-04", {{"6000", 12, 0}, {"1010", 0, 12}});
  post("2024-03-05", {{"1010", 12, 0}, {"6000", 0, 12}}, "reversal");
  post("2024-03-06", {{"1010", 40, 0}, {"3000", 0, 40}});
  app::CommandTable table;
  register_report_commands(table);
  table.freeze();
  app::StateRegistry states;
  states.manage(shared_db_view());

  for (bool collapse : {false, true}) {
    SCOPED_TRACE(collapse);
    const json args = {{"startDate", "2024-03-01"}, {"endDate", "2024-03-31"}, {"collapseReversals", collapse}};
    const json expected = screen_rows(call_ok(table, states, "get_general_ledger", args));
    std::vector<std::int64_t> heads;
    for (std::size_t k = 0; k < expected.size(); ++k)
      if (expected[k]["kind"] == "account") heads.push_back(static_cast<std::int64_t>(k));
    ASSERT_EQ(heads.size(), 4u);
    const auto rows = static_cast<std::int64_t>(expected.size());
    struct Window {
      const char* what;
      std::int64_t offset;
      std::int64_t limit;
    } windows[] = {
        {"from the middle of the first account's lines into the middle of the third's", heads[0] + 5, heads[2] - heads[0]},
        {"from an opening row to the closing row before the next heading", heads[1] + 1, heads[2] - heads[1] - 1},
        {"a closing row and the next heading", heads[2] - 1, 2},
        {"one line in the middle of an account", heads[1] + 6, 1},
        {"the last account's heading and opening only", heads[3], 2},
        {"from the middle of an account to the end", heads[1] + 4, rows - heads[1] - 4},
        {"over the end", rows - 2, 10},
        {"past the end", rows + 3, 10},
    };
    // Forward and then backward, another request read between windows so that none is cut from
    // what the one before it read.
    const json other = {{"startDate", "2024-02-01"}, {"endDate", "2024-02-29"}, {"window", json::object()}};
    for (bool backward : {false, true})
      for (std::size_t i = 0; i < std::size(windows); ++i) {
        const Window& w = windows[backward ? std::size(windows) - 1 - i : i];
        SCOPED_TRACE(w.what);
        call_ok(table, states, "get_general_ledger", other);
        json windowed = args;
        windowed["window"] = {{"offset", w.offset}, {"limit", w.limit}};
        const json got = call_ok(table, states, "get_general_ledger", windowed);
        EXPECT_EQ(got["total_rows"], rows);
        const std::int64_t from = std::min(w.offset, rows);
        const std::int64_t to = std::min(w.offset + w.limit, rows);
        ASSERT_EQ(got["rows"].size(), static_cast<std::size_t>(to - from));
        for (std::int64_t k = from; k < to; ++k)
          for (const char* key : {"kind", "account_number", "account_name", "entry", "balance"})
            EXPECT_EQ(got["rows"][static_cast<std::size_t>(k - from)][key], expected[static_cast<std::size_t>(k)][key])
                << "row " << k << " " << key;
      }
  }
}


// Where two long texts first differ, for a failure that does not print both whole.
std::string first_difference(const std::string& got, const std::string& expected) {
  if (got == expected) return {};
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return fmt::format("differ at byte {} of {} / {}: got ...{}... expected ...{}...", at, got.size(), expected.size(),
                     got.substr(from, 120), expected.substr(from, 120));
}

// The period's lines are read within the runs its entries' ids make: a month whose entries were
// posted among those of other months, in more runs than are read apart (the closest joined, their
// gaps dropped by date), and with entries dated back after many others, gives every account the
// lines the date order gives them, whole, by account, in windows and with reversals hidden.
TEST_F(ReportRules, TheGeneralLedgerFindsThePeriodsEntriesWhereverTheirIdsLie) {
  const std::int64_t accounts[] = {account_id(*db, "1010"), account_id(*db, "4100"), account_id(*db, "6000"),
                                   account_id(*db, "6400")};
  int n = 0;
  {
    auto c = db->lock();  // one transaction, held until it commits
    const auto exec = [&](const std::string& sql) { ASSERT_TRUE(c.exec(sql).has_value()) << sql; };
    exec("BEGIN");
    // The values bound rather than written into the text: each text was prepared afresh, with the
    // triggers of every write coded again for it, and that was most of this test's time.
    const auto put = [&](std::string_view sql, const auto&... values) {
      const auto done = db::execute(c, sql, values...);
      ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().message;
    };
    const auto entry = [&](const std::string& date, int debit_to, int credit_to, double amount, bool reversal = false) {
      ++n;
      put("INSERT INTO journal_entries (entry_number, entry_date, description, source_type, is_posted) "
          "VALUES (?1, ?2, ?3, ?4, 1)",
          fmt::format("H-{}", n), date, fmt::format("Hand {}", n),
          reversal ? std::optional<std::string_view>("reversal") : std::nullopt);
      for (int side = 0; side < 2; ++side)
        put("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
            "VALUES ((SELECT MAX(id) FROM journal_entries), ?1, ?2, ?3, ?4)",
            accounts[side ? credit_to : debit_to], side ? 0.0 : amount, side ? amount : 0.0, side + 1);
    };
    const auto march = [](int k) { return fmt::format("2024-03-{:02}", 1 + (k * 11) % 31); };
    const auto other = [](int k) { return fmt::format("2024-{:02}-{:02}", k % 2 ? 2 : 4, 1 + k % 28); };
    for (int k = 0; k < 40; ++k) entry(march(k), k % 4, (k + 1) % 4, 5 + k);
    // One March entry, then 1 to 20 of other months: gaps narrow enough to read through and wide
    // ones, about a hundred runs; every seventh mirrored by a reversal right after it.
    int others = 0;
    for (int k = 0; k < 150; ++k) {
      entry(march(k), 2 + k % 2, 0, 1.25 * k + 1);
      if (k % 7 == 0) entry(march(k + 1), 0, 2 + k % 2, 1.25 * k + 1, true);
      for (int g = 0; g <= (k * 7) % 20; ++g) entry(other(others++), 0, 1, 3);
    }
    for (int k = 0; k < 3; ++k) entry("2024-03-31", 2, 0, 70 + k);  // dated back, posted last
    exec("COMMIT");
  }
  rebalance_after_hand_edits(*db);

  app::CommandTable table;
  register_report_commands(table);
  table.freeze();
  app::StateRegistry states;
  states.manage(shared_db_view());
  const LedgerAsked cases[] = {
      {"2024-03-01", "2024-03-31", std::nullopt, false},
      {"2024-03-01", "2024-03-31", std::nullopt, true},
      {"2024-03-12", "2024-03-12", std::nullopt, false},
      {"2024-02-15", "2024-03-31", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said());
    // Built whole, every account's lines come from the date index, whatever their ids.
    auto built = rs::build_general_ledger(*db, c.start, c.end, std::nullopt, c.collapse);
    ASSERT_TRUE(built) << built.error().to_string();
    const std::string expected = json_text_of(*built).text;
    auto written = rs::general_ledger_text(*db, c.start, c.end, std::nullopt, c.collapse);
    ASSERT_TRUE(written) << written.error().to_string();
    EXPECT_EQ(first_difference(written->text, expected), "");

    const json whole = json::parse(expected);
    ASSERT_FALSE(whole["accounts"].empty());
    for (const auto& a : whole["accounts"]) {
      const std::int64_t id = account_id(*db, a["account_number"].get<std::string>().c_str());
      auto one = rs::general_ledger_text(*db, c.start, c.end, id, c.collapse);
      ASSERT_TRUE(one) << one.error().to_string();
      EXPECT_EQ(json::parse(one->text)["accounts"], json::array({a})) << a["account_number"];
    }
    const json expected_rows = screen_rows(whole);
    for (int limit : {7, 1000}) {
      SCOPED_TRACE(limit);
      json rows = json::array();
      for (std::int64_t offset = 0;; offset += limit) {
        const json w = call_ok(table, states, "get_general_ledger",
                               {{"startDate", c.start}, {"endDate", c.end}, {"collapseReversals", c.collapse},
                                {"window", {{"offset", offset}, {"limit", limit}}}});
        if (w["rows"].empty()) break;
        for (const auto& r : w["rows"]) rows.push_back(r);
      }
      ASSERT_EQ(rows.size(), expected_rows.size());
      for (std::size_t k = 0; k < rows.size(); ++k)
        for (const char* key : {"kind", "account_number", "entry", "balance"})
          EXPECT_EQ(rows[k][key], expected_rows[k][key]) << "row " << k << " " << key;
    }
  }
}

// The general ledger asked whole is written while it is read, one account at a time; its text is
// exactly that of the report built whole, whether it leaves in pieces or at the end.
TEST_F(ReportRules, TheGeneralLedgerWrittenAsItIsReadIsTheWholeReportByteForByte) {
  fiscal_month("4");  // revenue and expense accounts open at April 1st, the others over their history
  post("2023-02-10", {{"1010", 900, 0}, {"3000", 0, 900}});
  post("2023-05-03", {{"1010", 120.5, 0}, {"4100", 0, 120.5}});
  for (int day = 1; day <= 28; ++day) {
    const std::string date = fmt::format("2024-02-{:02}", day);
    post(date.c_str(), {{"1010", 10.01 * day, 0}, {"4100", 0, 10.01 * day}});
    if (day % 4 == 0) post(date.c_str(), {{"6000", 3.33, 0}, {"6400", 1.5, 0}, {"1010", 0, 4.83}});
  }
  // A reversal pair, a reversal matching nothing, and two equal lines before one reversal.
  post("2024-02-11", {{"6400", 50, 0}, {"1010", 0, 50}});
  post("2024-02-12", {{"6400", 50, 0}, {"1010", 0, 50}});
  post("2024-02-13", {{"1010", 50, 0}, {"6400", 0, 50}}, "reversal");
  post("2024-02-14", {{"1010", 7, 0}, {"6400", 0, 7}}, "reversal");
  // Entered last, dated early: its id lies past the ids of every other entry of its period.
  post("2024-02-02", {{"6000", 9.99, 0}, {"1010", 0, 9.99}});
  post("2024-03-15", {{"1010", 0, 30}, {"6000", 30, 0}});
  // Long descriptions, so that a month's reply is larger than a piece of the outlet.
  exec_sql(*db, "UPDATE journal_entries SET description = 'Entry ' || id || ' ' || replace(hex(zeroblob(4000)), '0', 'm')");
  // Texts the writer must escape, or replace where they are not UTF-8, among the plain ones.
  exec_sql(*db, "UPDATE journal_entries SET description = description || ' «naïve» \"quoted\" back\\slash' || "
                "char(9) || '/' || char(127) WHERE id % 3 = 0");
  exec_sql(*db, "UPDATE journal_entries SET entry_number = entry_number || CAST(x'ff' AS TEXT) WHERE id % 5 = 0");
  exec_sql(*db, "INSERT INTO classes (name) VALUES ('Class \"A\" ✓')");
  exec_sql(*db, "UPDATE journal_entry_lines SET class_id = (SELECT MAX(id) FROM classes) WHERE id % 4 = 0");
  rebalance_after_hand_edits(*db);
  const std::int64_t cash = account_id(*db, "1010");
  const std::int64_t supplies = account_id(*db, "6400");

  const LedgerAsked cases[] = {
      {"2024-02-01", "2024-02-29", std::nullopt, false},  // every account of a month
      {"2024-02-01", "2024-02-29", std::nullopt, true},
      {"2024-02-01", "2024-02-29", cash, false},
      {"2024-02-01", "2024-02-29", supplies, true},
      {"2023-01-01", "2024-12-31", std::nullopt, true},   // across the fiscal year's start
      {"2024-02-02", "2024-02-02", std::nullopt, false},  // one day, the late entry among it
      {"2024-03-01", "2024-03-31", supplies, false},      // an account with no line in the period
      {"2025-01-01", "2025-12-31", std::nullopt, false},  // no line at all
      {"2024-02-29", "2024-02-01", std::nullopt, true},   // backward
      {"2024-02-01", "2024-02-29", std::int64_t{999999}, false},  // no such account
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said());
    auto built = rs::build_general_ledger(*db, c.start, c.end, c.account, c.collapse);
    ASSERT_TRUE(built) << built.error().to_string();
    // The report built as one tree and dumped, as the command table dumps a reply.
    const std::string expected = json(*built).dump(-1, ' ', false, json::error_handler_t::replace);

    auto whole = rs::general_ledger_text(*db, c.start, c.end, c.account, c.collapse);
    ASSERT_TRUE(whole) << whole.error().to_string();
    EXPECT_EQ(first_difference(whole->text, expected), "");

    std::vector<std::string> pieces;
    std::string joined;
    {
      ReplyOutlet outlet([&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
      });
      auto sent = rs::general_ledger_text(*db, c.start, c.end, c.account, c.collapse);
      ASSERT_TRUE(sent) << sent.error().to_string();
      for (const auto& p : pieces) joined += p;
      joined += sent->text;
    }
    EXPECT_EQ(first_difference(joined, expected), "");
    // Beyond one piece, some of it left before the report was done.
    if (expected.size() > 2 * ReplyOutlet::kPiece) { EXPECT_FALSE(pieces.empty()); }
  }
  // The month of every account is long enough for the pieces to be tried above.
  auto month = rs::general_ledger_text(*db, "2024-02-01", "2024-02-29", std::nullopt, false);
  ASSERT_TRUE(month);
  EXPECT_GT(month->text.size(), 2 * ReplyOutlet::kPiece);

  // A reader that goes away stops the report with an error instead of a cut-off reply.
  ReplyOutlet gone([](std::string_view) { return false; });
  auto stopped = rs::general_ledger_text(*db, "2024-02-01", "2024-02-29", std::nullopt, false);
  ASSERT_FALSE(stopped);
  EXPECT_NE(stopped.error().to_string().find("reader went away"), std::string::npos);
}

}  // namespace
}  // namespace velquorn::test
