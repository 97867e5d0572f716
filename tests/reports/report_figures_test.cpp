// Every report on the fixture company (tests/support/report_fixture.h), against figures worked
// out by hand on both bases.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "common/clock.h"
#include "common/dates.h"
#include "common/json_writer.h"
#include "services/security/session_secrets.h"
#include "support/command_call.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_service.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"
#include "support/report_fixture.h"

namespace velquorn::test {
namespace {

namespace rs = report_service;

using Lines = std::vector<std::pair<std::string, double>>;  // number (or name of a computed line), amount

Lines lines_of(const std::vector<rs::ReportLine>& lines) {
  Lines out;
  for (const auto& l : lines) out.emplace_back(l.account_number.empty() ? l.account_name : l.account_number, l.balance);
  return out;
}

void expect_lines(const std::vector<rs::ReportLine>& got, const Lines& want, const char* what) {
  const auto have = lines_of(got);
  ASSERT_EQ(have.size(), want.size()) << what << ": " << json(got).dump();
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(have[i].first, want[i].first) << what << " line " << i;
    EXPECT_NEAR(have[i].second, want[i].second, 1e-6) << what << " " << want[i].first;
  }
}

class ReportFigures : public CompanyDbTest {
 protected:
  void SetUp() override {
    start_from = report_company_file();
    CompanyDbTest::SetUp();
    co = report_company(*db);
  }
  // The fixture's documents are written by their services, so every rule of the books holds.
  void TearDown() override { EXPECT_TRUE(books_invariants(*db)); }
  ReportCompany co;
};

TEST_F(ReportFigures, ProfitAndLossOnBothBases) {
  auto accrual = rs::build_profit_loss(*db, "2024-01-01", "2024-03-31", false);
  ASSERT_TRUE(accrual) << accrual.error().to_string();
  // Revenue: invoices 1,000 + 400 + 700 less the 50 credit on 4100; the widget 500; the fee; the
  // freight; the gain on the sale of equipment. The 2023-12-31 depreciation lies before the period.
  expect_lines(accrual->revenue, {{"4000", 500}, {"4100", 2050}, {"4200", 30}, {"4300", 20}, {"4950", 100}},
               "accrual revenue");
  // Wages: 3,000 + 1,000 voided; rent 1,200 less the 200 vendor credit.
  expect_lines(accrual->expenses,
               {{"6000", 3000}, {"6100", 230}, {"6200", 1000}, {"6300", 250}, {"6400", 300}, {"6600", 500}, {"6800", 350}},
               "accrual expenses");
  EXPECT_NEAR(accrual->total_revenue, 2700, 1e-6);
  EXPECT_NEAR(accrual->total_expenses, 5630, 1e-6);
  EXPECT_NEAR(accrual->net_income, -2930, 1e-6);
  EXPECT_EQ(accrual->basis, "accrual");
  EXPECT_EQ(accrual->undated_settlement_count, 0u);

  auto cash = rs::build_profit_loss(*db, "2024-01-01", "2024-03-31", true);
  ASSERT_TRUE(cash) << cash.error().to_string();
  // Half of invoice 1 paid: half its merchandise (500 service, 250 widget), half the freight and
  // half the fee; invoice 2's 400, less the 50 refunded on its credit (the credit itself moved
  // no money).
  expect_lines(cash->revenue, {{"4000", 250}, {"4100", 850}, {"4200", 15}, {"4300", 10}}, "cash revenue");
  // Bill 1's supplies share of the check (180) and of the prepayment (120), its stock none; the
  // voided pay run taken back; the card expense and the register check.
  expect_lines(cash->expenses, {{"6000", 3000}, {"6100", 230}, {"6300", 250}, {"6400", 300}, {"6800", 350}},
               "cash expenses");
  EXPECT_NEAR(cash->total_revenue, 1125, 1e-6);
  EXPECT_NEAR(cash->total_expenses, 4130, 1e-6);
  EXPECT_NEAR(cash->net_income, -3005, 1e-6);
  EXPECT_EQ(cash->basis, "cash");
  EXPECT_EQ(cash->undated_settlement_count, 0u);
}

TEST_F(ReportFigures, VoidedPayRunLeavesTheCashStatementOnItsVoidDate) {
  struct Case {
    const char* start;
    const char* end;
    double wages, taxes;
  } cases[] = {
      {"2024-02-01", "2024-02-29", 1000, 76.5},   // paid: on the statement
      {"2024-03-01", "2024-03-31", -1000, -76.5},  // voided: taken back
      {"2024-01-01", "2024-12-31", 3000, 230},     // both: only the processed run stays
  };
  for (const auto& c : cases) {
    auto pl = rs::load_cash_basis_pl(*db, c.start, c.end);
    ASSERT_TRUE(pl) << pl.error().to_string();
    double wages = 0, taxes = 0;
    for (const auto& l : pl->expenses) {
      if (l.account_number == "6000") wages = l.balance;
      if (l.account_number == "6100") taxes = l.balance;
    }
    EXPECT_NEAR(wages, c.wages, 1e-6) << c.start;
    EXPECT_NEAR(taxes, c.taxes, 1e-6) << c.start;
  }
}

TEST_F(ReportFigures, BalanceSheetOnBothBases) {
  auto sheet = rs::load_balance_sheet_accounts(*db, "2024-03-31");
  ASSERT_TRUE(sheet) << sheet.error().to_string();
  expect_lines(sheet->assets,
               {{"1010", 13715}, {"1020", 2000}, {"1100", 1515}, {"1200", 700}, {"1500", 5000}, {"1510", -500}},
               "assets");
  expect_lines(sheet->liabilities, {{"2000", 1000}, {"2100", 350}, {"2200", 80}, {"2300", 830}}, "liabilities");
  // The year before the July fiscal year earned 3,500; this fiscal year so far lost 3,330 (the
  // December depreciation included).
  expect_lines(sheet->equity, {{"3000", 20000}, {"3200", 3500}, {"Current Year Earnings", -3330}}, "equity");
  EXPECT_NEAR(sheet->total_assets, 22430, 1e-6);
  EXPECT_NEAR(sheet->total_liabilities, 2260, 1e-6);
  EXPECT_NEAR(sheet->total_equity, 20170, 1e-6);
  EXPECT_EQ(sheet->basis, "accrual");

  auto cash = rs::apply_cash_basis_adjustment(*db, "2024-03-31");
  ASSERT_TRUE(cash) << cash.error().to_string();
  expect_lines(cash->assets, {{"1010", 13715}, {"1020", 2000}, {"1200", 700}, {"1500", 5000}, {"1510", -500}},
               "cash assets");
  expect_lines(cash->liabilities, {{"2100", 350}, {"2200", 80}, {"2300", 830}}, "cash liabilities");
  expect_lines(cash->equity,
               {{"3000", 20000}, {"3200", 3500}, {"Current Year Earnings", -3330}, {"Cash Basis Adjustment", -515}},
               "cash equity");
  EXPECT_NEAR(cash->total_assets, cash->total_liabilities + cash->total_equity, 1e-6);
  EXPECT_EQ(cash->basis, "cash");
}

TEST_F(ReportFigures, TrialBalanceAndAdjustedTrialBalance) {
  auto tb = rs::build_trial_balance(*db, "2024-03-31");
  ASSERT_TRUE(tb) << tb.error().to_string();
  const std::vector<std::tuple<std::string, double, double>> want{
      {"1010", 13715, 0}, {"1020", 2000, 0}, {"1100", 1515, 0}, {"1200", 700, 0}, {"1500", 5000, 0},
      {"1510", 0, 500},   {"2000", 0, 1000}, {"2100", 0, 350},  {"2200", 0, 80},   {"2300", 0, 830},
      {"3000", 0, 20000}, {"3200", 0, 3500}, {"4000", 0, 500},  {"4100", 0, 2050}, {"4200", 0, 30},
      {"4300", 0, 20},    {"4950", 0, 100},  {"6000", 3000, 0}, {"6100", 230, 0},  {"6200", 1000, 0},
      {"6300", 250, 0},   {"6400", 300, 0},  {"6600", 900, 0},  {"6800", 350, 0}};
  ASSERT_EQ(tb->accounts.size(), want.size()) << json(*tb).dump();
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(tb->accounts[i].account_number, std::get<0>(want[i]));
    EXPECT_NEAR(tb->accounts[i].debit_balance, std::get<1>(want[i]), 1e-6) << std::get<0>(want[i]);
    EXPECT_NEAR(tb->accounts[i].credit_balance, std::get<2>(want[i]), 1e-6) << std::get<0>(want[i]);
  }
  EXPECT_EQ(tb->accounts[11].account_type, "Retained Earnings");
  EXPECT_NEAR(tb->total_debits, 28960, 1e-6);
  EXPECT_NEAR(tb->total_credits, 28960, 1e-6);

  auto atb = rs::build_adjusted_trial_balance(*db, "2024-03-31");
  ASSERT_TRUE(atb) << atb.error().to_string();
  EXPECT_EQ(atb->fiscal_year_start, "2023-07-01");
  EXPECT_EQ(atb->adjusting_entry_count, 1);
  ASSERT_EQ(atb->accounts.size(), want.size());
  for (const auto& l : atb->accounts) {
    if (l.account_number == "6600") {
      EXPECT_NEAR(l.unadjusted_debit, 400, 1e-6);
      EXPECT_NEAR(l.adjustment_debit, 500, 1e-6);
      EXPECT_NEAR(l.adjusted_debit, 900, 1e-6);
    } else if (l.account_number == "1510") {
      // The whole balance came from the adjustment.
      EXPECT_NEAR(l.unadjusted_credit + l.unadjusted_debit, 0, 1e-6);
      EXPECT_NEAR(l.adjustment_credit, 500, 1e-6);
      EXPECT_NEAR(l.adjusted_credit, 500, 1e-6);
    } else {
      EXPECT_EQ(l.adjustment_debit + l.adjustment_credit, 0) << l.account_number;
      EXPECT_EQ(l.unadjusted_debit, l.adjusted_debit) << l.account_number;
      EXPECT_EQ(l.unadjusted_credit, l.adjusted_credit) << l.account_number;
    }
  }
  EXPECT_NEAR(atb->total_unadjusted_debit, 28460, 1e-6);
  EXPECT_NEAR(atb->total_unadjusted_credit, 28460, 1e-6);
  EXPECT_NEAR(atb->total_adjustment_debit, 500, 1e-6);
  EXPECT_NEAR(atb->total_adjustment_credit, 500, 1e-6);
  EXPECT_NEAR(atb->total_adjusted_debit, 28960, 1e-6);
}

TEST_F(ReportFigures, GeneralLedgerOfTwoAccounts) {
  auto gl = rs::build_general_ledger(*db, "2024-01-01", "2024-03-31", co.checking, false);
  ASSERT_TRUE(gl) << gl.error().to_string();
  ASSERT_EQ(gl->accounts.size(), 1u);
  const auto& checking = gl->accounts[0];
  EXPECT_EQ(checking.account_number, "1010");
  EXPECT_NEAR(checking.opening_balance, 17500, 1e-6);
  const std::vector<std::pair<std::string, double>> running{
      {"2024-01-02", 17100}, {"2024-01-31", 14700}, {"2024-02-01", 15100}, {"2024-02-01", 14500},
      {"2024-02-10", 15315}, {"2024-02-15", 15065}, {"2024-02-29", 14265}, {"2024-03-05", 15065},
      {"2024-03-12", 13065}, {"2024-03-20", 13015}, {"2024-03-25", 13715}};
  ASSERT_EQ(checking.entries.size(), running.size());
  for (std::size_t i = 0; i < running.size(); ++i) {
    EXPECT_EQ(checking.entries[i].entry_date, running[i].first);
    EXPECT_NEAR(checking.entries[i].running_balance, running[i].second, 1e-6) << i;
  }
  EXPECT_NEAR(checking.closing_balance, 13715, 1e-6);

  // Hiding reversed entries hides reversals only: the pay run's void is an entry of its own, so
  // the list stays whole, with every balance as it was.
  auto collapsed = rs::build_general_ledger(*db, "2024-01-01", "2024-03-31", co.checking, true);
  ASSERT_TRUE(collapsed);
  const auto& c = collapsed->accounts.at(0);
  ASSERT_EQ(c.entries.size(), running.size());
  EXPECT_EQ(c.entries[7].entry_date, "2024-03-05");
  EXPECT_NEAR(c.entries[7].running_balance, 15065, 1e-6);
  EXPECT_NEAR(c.closing_balance, 13715, 1e-6);

  // An expense account opens at its fiscal year's activity (the December depreciation).
  auto dep = rs::build_general_ledger(*db, "2024-01-01", "2024-03-31", co.depreciation_expense, false);
  ASSERT_TRUE(dep);
  ASSERT_EQ(dep->accounts.size(), 1u);
  EXPECT_NEAR(dep->accounts[0].opening_balance, 400, 1e-6);
  ASSERT_EQ(dep->accounts[0].entries.size(), 1u);
  EXPECT_NEAR(dep->accounts[0].closing_balance, 900, 1e-6);

  // A class shows by name; the register check carries it.
  auto all = rs::build_general_ledger(*db, "2024-02-15", "2024-02-15", std::nullopt, false);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->accounts.size(), 2u);
  EXPECT_EQ(all->accounts[1].account_number, "6300");
  EXPECT_EQ(all->accounts[1].entries.at(0).class_name, std::optional<std::string>("Retail"));
  EXPECT_EQ(all->accounts[0].entries.at(0).class_name, std::nullopt);
}

// One account's ledger is that account's part of every account's ledger: its opening balance
// read for it alone, over a period that starts mid-month, at a month's start and before the
// fiscal year's start; and the replies written line by line (this and the transaction listing)
// are the trees' text.
TEST_F(ReportFigures, OneAccountLedgerIsItsPartOfTheWholeLedger) {
  const std::pair<const char*, const char*> periods[] = {
      {"2024-01-01", "2024-03-31"}, {"2024-02-16", "2024-03-20"}, {"2024-02-10", "2024-02-12"},
      {"2023-06-20", "2024-03-31"}, {"2030-01-01", "2030-01-31"}};
  for (const auto& [from, to] : periods) {
    auto all = rs::build_general_ledger(*db, from, to, std::nullopt, false);
    ASSERT_TRUE(all) << all.error().to_string();
    EXPECT_EQ(json_text_of(*all).text, json(*all).dump(-1, ' ', false, json::error_handler_t::replace)) << from;
    auto rows = rs::build_custom_transaction_report(*db, from, to, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(rows) << rows.error().to_string();
    EXPECT_EQ(json_text_of(*rows).text, json(*rows).dump(-1, ' ', false, json::error_handler_t::replace)) << from;
    for (const auto& account : all->accounts) {
      auto one = rs::build_general_ledger(*db, from, to, account_id(*db, account.account_number), false);
      ASSERT_TRUE(one) << one.error().to_string();
      ASSERT_EQ(one->accounts.size(), 1u) << from << " " << account.account_number;
      EXPECT_EQ(json(one->accounts[0]), json(account)) << from << " " << account.account_number;
    }
  }
}

// Both trial balances refuse a date that is not one, with the same words, before reading it.
TEST_F(ReportFigures, TrialBalancesRefuseTheSameDates) {
  for (const char* bad : {"", "2024-13-01", "2024-02-30", "31/03/2024", "2024-3-31", "garbage"}) {
    auto report = rs::build_trial_balance(*db, bad);
    auto ledger = ledger_service::trial_balance(*db, bad);
    ASSERT_FALSE(report) << bad;
    ASSERT_FALSE(ledger) << bad;
    EXPECT_EQ(report.error().to_string(), ledger.error().to_string()) << bad;
    EXPECT_FALSE(rs::build_adjusted_trial_balance(*db, bad)) << bad;
  }
  // On a date both answer, every balance-sheet account has the same balance in each.
  auto report = rs::build_trial_balance(*db, "2024-03-31");
  auto ledger = ledger_service::trial_balance(*db, "2024-03-31");
  ASSERT_TRUE(report && ledger);
  for (const auto& l : report->accounts) {
    if (l.account_number >= "3000") continue;
    const auto it = std::find_if(ledger->entries.begin(), ledger->entries.end(),
                                 [&](const auto& e) { return e.account_number == l.account_number; });
    ASSERT_NE(it, ledger->entries.end()) << l.account_number;
    EXPECT_NEAR(it->debit_balance - it->credit_balance, l.debit_balance - l.credit_balance, 1e-9) << l.account_number;
  }
}

TEST_F(ReportFigures, CashFlow) {
  auto cf = rs::build_cash_flow_statement(*db, "2024-01-01", "2024-03-31");
  ASSERT_TRUE(cf) << cf.error().to_string();
  const std::vector<std::pair<std::string, double>> operating{
      {"Net Income", -2930},
      {"Depreciation", 500},
      {"Gain/Loss on Disposal of Fixed Assets", -100},
      {"Change in Accounts Receivable", -1515},
      {"Change in Inventory", -700},
      {"Change in Accounts Payable", 1000},
      {"Change in Credit Card Payable", 350},
      {"Change in Other Current Liabilities", 910}};
  ASSERT_EQ(cf->operating_activities.size(), operating.size()) << json(*cf).dump();
  for (std::size_t i = 0; i < operating.size(); ++i) {
    EXPECT_EQ(cf->operating_activities[i].description, operating[i].first);
    EXPECT_NEAR(cf->operating_activities[i].amount, operating[i].second, 1e-6) << operating[i].first;
  }
  EXPECT_NEAR(cf->total_operating, -2485, 1e-6);
  ASSERT_EQ(cf->investing_activities.size(), 1u);
  EXPECT_NEAR(cf->total_investing, 700, 1e-6);  // the equipment sold for 700
  EXPECT_TRUE(cf->financing_activities.empty());
  EXPECT_NEAR(cf->net_cash_change, -1785, 1e-6);
  EXPECT_NEAR(cf->beginning_cash, 17500, 1e-6);
  EXPECT_NEAR(cf->ending_cash, 15715, 1e-6);

  // The year before: the owner's money is financing, the equipment investing.
  auto prior = rs::build_cash_flow_statement(*db, "2022-07-01", "2023-06-30");
  ASSERT_TRUE(prior);
  ASSERT_EQ(prior->financing_activities.size(), 1u);
  EXPECT_EQ(prior->financing_activities[0].description, "Owner Contributions / Draws");
  EXPECT_NEAR(prior->financing_activities[0].amount, 20000, 1e-6);
  EXPECT_NEAR(prior->total_investing, -6000, 1e-6);
  EXPECT_NEAR(prior->ending_cash, 17500, 1e-6);
}

struct AgingWant {
  std::string name;
  double current, d1_30, d31_60, d61_90, over_90, total;
};

void expect_aging(const rs::AgingReport& r, const std::vector<AgingWant>& want, const char* what) {
  ASSERT_EQ(r.items.size(), want.size()) << what << ": " << json(r).dump();
  AgingWant sum{"", 0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& g = r.items[i];
    const auto& w = want[i];
    EXPECT_EQ(g.name, w.name) << what;
    EXPECT_EQ(g.current, w.current) << what << " " << w.name;
    EXPECT_EQ(g.days_1_30, w.d1_30) << what << " " << w.name;
    EXPECT_EQ(g.days_31_60, w.d31_60) << what << " " << w.name;
    EXPECT_EQ(g.days_61_90, w.d61_90) << what << " " << w.name;
    EXPECT_EQ(g.over_90, w.over_90) << what << " " << w.name;
    EXPECT_EQ(g.total, w.total) << what << " " << w.name;
    sum.current += w.current;
    sum.d1_30 += w.d1_30;
    sum.d31_60 += w.d31_60;
    sum.d61_90 += w.d61_90;
    sum.over_90 += w.over_90;
    sum.total += w.total;
  }
  EXPECT_EQ(r.totals.current, sum.current) << what;
  EXPECT_EQ(r.totals.days_1_30, sum.d1_30) << what;
  EXPECT_EQ(r.totals.days_31_60, sum.d31_60) << what;
  EXPECT_EQ(r.totals.days_61_90, sum.d61_90) << what;
  EXPECT_EQ(r.totals.over_90, sum.over_90) << what;
  EXPECT_EQ(r.totals.total, sum.total) << what;
}

// Invoices paid in part and credited age by what is left on each date; one kept as history,
// brought in paid with no entry, is not owed.
TEST_F(ReportFigures, ReceivableAgingOfInvoicesPaidInPartCreditedOrKeptAsHistory) {
  app::CommandTable table = app::build_command_table();
  app::StateRegistry states;
  states.manage(std::shared_ptr<db::Database>(db.get(), [](db::Database*) {}));
  states.manage(std::make_shared<security::SessionKey>());
  const auto ok = [&](std::string_view name, json args) { return call_ok(table, states, name, std::move(args)); };
  const auto on = [](const char* day) {
    clock::set_fixed(std::chrono::sys_days{*dates::parse(day)} + std::chrono::hours{12});
  };
  const std::int64_t erin = query_int(*db, "SELECT id FROM customers ORDER BY id DESC LIMIT 1") + 1;
  test::exec_sql(*db, fmt::format("INSERT INTO customers (id, company_name) VALUES ({}, 'Erin Books')", erin));
  const std::int64_t fern = erin + 1;
  test::exec_sql(*db, fmt::format("INSERT INTO customers (id, company_name) VALUES ({}, 'Fern Cafe')", fern));
  on("2024-04-01");
  const json made = ok("create_invoice",
                       {{"invoice", {{"invoice_number", "AG-1"}, {"customer_id", erin}, {"invoice_date", "2024-04-01"},
                                     {"due_date", "2024-04-30"}, {"status", "sent"},
                                     {"line_items", {{{"description", "Consulting"}, {"quantity", 1}, {"unit_price", 900},
                                                      {"service_id", query_int(*db, "SELECT id FROM services WHERE code = 'CONS'")}}}}}}});
  const std::int64_t invoice = made.is_object() ? made["id"].get<std::int64_t>() : made.get<std::int64_t>();
  on("2024-05-10");
  ok("record_payment", {{"payment", {{"invoice_id", invoice}, {"payment_date", "2024-05-10"}, {"amount", 300},
                                     {"payment_method", "check"},
                                     {"bank_account_id", query_int(*db, "SELECT id FROM bank_accounts ORDER BY id LIMIT 1")}}}});
  on("2024-05-20");
  const json credit = ok("issue_customer_credit", {{"credit", {{"customer_id", erin}, {"credit_date", "2024-05-20"},
                                                               {"amount", 200},
                                                               {"income_account_id", account_id(*db, "4100")}}}});
  ok("apply_customer_credit", {{"creditId", credit.is_object() ? credit["id"].get<std::int64_t>() : credit.get<std::int64_t>()},
                               {"invoiceId", invoice}, {"amount", 200}});
  clock::set_fixed(std::nullopt);
  // Brought in from elsewhere, already paid: no entry, and what it was paid on the invoice alone.
  test::exec_sql(*db, fmt::format("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
                                  "subtotal, total, amount_paid, balance_due) VALUES ('HIST-1', {}, '2024-04-02', "
                                  "'2024-05-02', 'paid', 500, 500, 500, 0)",
                                  fern));
  struct Want {
    const char* as_of;
    double current, d1_30, d31_60, total;
  };
  for (const auto& w : {Want{"2024-04-15", 900, 0, 0, 900}, Want{"2024-05-15", 0, 600, 0, 600},
                        Want{"2024-05-31", 0, 0, 400, 400}}) {
    auto r = rs::build_ar_aging(*db, w.as_of);
    ASSERT_TRUE(r) << r.error().to_string();
    const auto row = std::ranges::find(r->items, std::string("Erin Books"), &rs::AgingRow::name);
    ASSERT_NE(row, r->items.end()) << w.as_of << ": " << json(*r).dump();
    EXPECT_EQ(row->current, w.current) << w.as_of;
    EXPECT_EQ(row->days_1_30, w.d1_30) << w.as_of;
    EXPECT_EQ(row->days_31_60, w.d31_60) << w.as_of;
    EXPECT_EQ(row->total, w.total) << w.as_of;
    EXPECT_EQ(std::ranges::count(r->items, std::string("Fern Cafe"), &rs::AgingRow::name), 0) << w.as_of;
  }
}

TEST_F(ReportFigures, ReceivableAgingOnTwoDates) {
  auto early = rs::build_ar_aging(*db, "2024-02-20");
  ASSERT_TRUE(early) << early.error().to_string();
  // Invoice 1 less its payment, 16 days late; the fee is not posted yet. Invoice 2 is paid.
  expect_aging(*early, {{"Alder Supply", 0, 785, 0, 0, 0, 785}}, "02-20");

  auto late = rs::build_ar_aging(*db, "2024-03-31");
  ASSERT_TRUE(late) << late.error().to_string();
  // Dana's refunded credit nets to 0, so she owes nothing.
  expect_aging(*late, {{"Alder Supply", 0, 0, 815, 0, 0, 815}, {"Unknown", 700, 0, 0, 0, 0, 700}}, "03-31");
}

TEST_F(ReportFigures, PayableAgingOnTwoDates) {
  auto early = rs::build_ap_aging(*db, "2024-01-31");
  ASSERT_TRUE(early) << early.error().to_string();
  // Bill 1 not yet paid, less the unapplied prepayment.
  expect_aging(*early, {{"Birch Wholesale", 600, 0, 0, 0, 0, 600}}, "01-31");

  auto later = rs::build_ap_aging(*db, "2024-06-30");
  ASSERT_TRUE(later) << later.error().to_string();
  // Bill 2 is 91 days past due; the unapplied credit stays current.
  expect_aging(*later, {{"Cedar Rentals", -200, 0, 0, 0, 1200, 1000}}, "06-30");
}

}  // namespace
}  // namespace velquorn::test
