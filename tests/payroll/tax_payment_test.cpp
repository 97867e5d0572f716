// Payroll tax payments (their checks, row and posting), the list, the liability summary by
// quarter and the voided-paycheck list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "models/payroll/employee_records.h"
#include "payroll/payroll_fixture.h"
#include "services/payroll/tax_payment_service.h"

namespace velquorn::test {
namespace {

// Records tax payments through the service directly, then reads the stored rows and journal
// entries back with SQL to check what was written. The list, the liability summary and the voided
// paychecks are asked for through commands instead, as a client would ask. All tests work on the
// fixture's database `db`: helpers that insert rows or process runs set the scene, and the
// assertions compare replies with figures taken from the same tables. A payment that names a bank
// account is also posted to the ledger, so most posting tests call bank_account() before they
// build their payment.
class TaxPayments : public PayrollTest {
 protected:
  // Creates ledger account 1015 with the account type of 1010, then a bank account linked to it.
  // Account 1010 must already exist, because INSERT ... SELECT adds nothing when its SELECT finds
  // no row. The highest id belongs to the row just inserted.
  std::int64_t bank_account() {
    exec("INSERT INTO accounts (account_number, name, account_type_id) SELECT '1015', 'Bank "
         "1015', account_type_id FROM accounts WHERE account_number = '1010'");
    exec("INSERT INTO bank_accounts (name, ledger_account_id) SELECT 'Bank 1015', id FROM "
         "accounts WHERE account_number = '1015'");
    return integer("SELECT MAX(id) FROM bank_accounts");
  }
  // Defaults to the second quarter of 2026 paid on 10 July, and tests overwrite the fields they
  // care about. Leaving out the bank gives a payment that is stored but not posted.
  static models::TaxPayment payment(std::string type, double amount,
                                    std::optional<std::int64_t> bank = std::nullopt) {
    models::TaxPayment p;
    p.tax_type = std::move(type);
    p.payment_date = "2026-07-10";
    p.amount = amount;
    p.period_start = "2026-04-01";
    p.period_end = "2026-06-30";
    p.bank_account_id = bank;
    return p;
  }
  Result<std::int64_t> record(const models::TaxPayment& p) {
    return tax_payment_service::record_tax_payment(*db, p);
  }
  // Debits less credits posted to an account by the entry of a payment.
  double posted(std::int64_t entry_id, const char* account_number) {
    // A credit comes out negative, and COALESCE turns the NULL sum of an entry without a line on
    // the account into 0.
    return real(fmt::format("SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) FROM "
                            "journal_entry_lines l JOIN accounts a ON a.id = l.account_id WHERE "
                            "l.journal_entry_id = ?1 AND a.account_number = '{}'",
                            account_number),
                entry_id);
  }
  std::int64_t process_run(const std::string& pay_date, json ids) {
    // The period starts on the first of the pay month: "2026-02-13" keeps its first eight
    // characters, "2026-02-", and gains "01". The date must therefore be written YYYY-MM-DD.
    auto run = ok("create_pay_run", {{"payPeriodStart", pay_date.substr(0, 8) + "01"},
                                     {"payPeriodEnd", pay_date},
                                     {"payDate", pay_date},
                                     {"employeeIds", ids}});
    const auto id = run["id"].get<std::int64_t>();
    // The run is approved before it is processed, and the liability summary counts it just when it
    // has reached the processed state.
    ok("approve_pay_run", {{"id", id}});
    ok("process_pay_run", {{"id", id}});
    return id;
  }
};

TEST_F(TaxPayments, ChecksBeforeAnythingIsWritten) {
  struct Case {
    std::string date;
    double amount;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"2026-1-5", 10, "Enter the date the payment was made."},
      {"2026-07-10", 0, "The amount paid must be more than zero."},
      {"2026-07-10", -5, "The amount paid must be more than zero."},
  };
  for (const auto& c : cases) {
    auto p = payment("federal_941", c.amount);
    p.payment_date = c.date;
    auto r = record(p);
    // ASSERT stops the test here if the payment was accepted, since the next line reads an error
    // that would not exist.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "Validation error: " + c.text);
  }
  // 10.125 is exact in binary, so this is a true tie: rounding half to even would give 10.12. The
  // date shows that this check looks at the form and not the calendar, as month 13 passes.
  EXPECT_EQ(tax_payment_service::validate_tax_payment("2026-13-45", 10.125).value(), 10.13)
      << "ten bytes pass; half a cent rounds away from zero";
  EXPECT_EQ(count("tax_payments"), 0);
}

TEST_F(TaxPayments, PostedFromABankAccount) {
  const auto bank = bank_account();
  auto p = payment("federal_941", 1000, bank);
  // The blanks around the reference must be gone in the memo, which ends in "(#12345)".
  p.reference_number = " 12345 ";
  const auto id = record(p).value();
  const auto entry = integer("SELECT journal_entry_id FROM tax_payments WHERE id = ?1", id);
  EXPECT_EQ(integer("SELECT bank_account_id FROM tax_payments WHERE id = ?1", id), bank);
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", entry),
            "Federal 941 deposit \u2014 2026-04-01 to 2026-06-30 (#12345)");
  EXPECT_EQ(text("SELECT source_type || ' ' || source_id FROM journal_entries WHERE id = ?1", entry),
            "tax_payment " + std::to_string(id));
  // The payment lowers the liability on 2300 and the money in the bank account by the same amount,
  // so the two figures cancel out.
  EXPECT_DOUBLE_EQ(posted(entry, "2300"), 1000);
  EXPECT_DOUBLE_EQ(posted(entry, "1015"), -1000);
  // The memo's label is repeated on both the debit and the credit line, not just on the entry's
  // header.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1 AND "
                    "description LIKE 'Federal 941 deposit%'",
                    entry),
            2);

  // Memo forms: blanks only add no reference; an unknown type is its own label.
  auto blank_ref = payment("futa_940", 10, bank);
  blank_ref.reference_number = "   ";
  auto local = payment("local_tax", 10, bank);
  local.period_start = "2026-01-01";
  local.period_end = "2026-03-31";
  // The memo is built from the payment alone, so neither of these two has to be recorded first.
  EXPECT_EQ(tax_payment_service::tax_payment_memo(blank_ref),
            "FUTA 940 deposit \u2014 2026-04-01 to 2026-06-30");
  EXPECT_EQ(tax_payment_service::tax_payment_memo(local), "local_tax \u2014 2026-01-01 to 2026-03-31");
}

TEST_F(TaxPayments, WithoutPayrollLiabilitiesDebitsAccountsPayable) {
  const auto bank = bank_account();
  // Takes away both the system role and the number of account 2300, so that neither can lead the
  // posting to it. The debit then falls back to account 2000.
  exec("UPDATE accounts SET system_role = NULL, account_number = '2399' WHERE account_number = "
       "'2300'");
  const auto id = record(payment("suta", 25.5, bank)).value();
  EXPECT_DOUBLE_EQ(
      posted(integer("SELECT journal_entry_id FROM tax_payments WHERE id = ?1", id), "2000"), 25.5);
}

TEST_F(TaxPayments, UnpostedAndRefusedPostings) {
  const auto id = record(payment("hsa", 40)).value();
  // One query checks both columns: each NULL becomes 'none', and the two are joined into
  // "nonenone".
  EXPECT_EQ(text("SELECT COALESCE(bank_account_id, 'none') || COALESCE(journal_entry_id, 'none') "
                 "FROM tax_payments WHERE id = ?1",
                 id),
            "nonenone");
  EXPECT_EQ(count("journal_entries"), 0);

  // The payment names a bank account that does not exist, so it is refused and, as the count
  // further down shows, leaves no row.
  auto r = record(payment("federal_941", 10, 999));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "Not found: bank account 999 not found");
  const auto bank = bank_account();
  // The books are closed through 31 July, which covers the payment date of 10 July, so the ledger
  // refuses the entry.
  exec("UPDATE company_settings SET period_closed_through = '2026-07-31'");
  r = record(payment("federal_941", 10, bank));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("a payroll tax payment"), std::string::npos);
  // The one row is the hsa payment recorded at the start.
  EXPECT_EQ(count("tax_payments"), 1) << "a refused posting takes its row back";
  EXPECT_EQ(count("journal_entries"), 0);
}

TEST_F(TaxPayments, ListFiltersByTypeAndPeriodYear) {
  auto late = payment("federal_941", 100);
  late.period_start = "2025-10-01";
  late.period_end = "2025-12-31";
  late.payment_date = "2026-01-15";
  record(late).value();
  // Adds suta on 10 July and federal_941 on 11 and 12 July. With the late payment there are four
  // rows, three of them for 2026 periods and two of those federal_941.
  for (int i = 0; i < 3; ++i) {
    auto p = payment(i == 0 ? "suta" : "federal_941", 10 + i);
    p.payment_date = fmt::format("2026-07-1{}", i);
    record(p).value();
  }
  EXPECT_EQ(ok("get_tax_payments", {{"filter", {{"year", 2025}}}}).size(), 1u)
      << "paid in 2026 for a 2025 period lists under 2025";
  auto y2026 = ok("get_tax_payments", {{"filter", {{"year", 2026}}}});
  ASSERT_EQ(y2026.size(), 3u);
  EXPECT_EQ(y2026[0]["payment_date"], "2026-07-12") << "newest payment first";
  EXPECT_EQ(ok("get_tax_payments", {{"filter", {{"tax_type", "federal_941"}, {"year", 2026}}}}).size(),
            2u);
  // A page size of 0 is raised to 1 and does not mean "no limit": one of the four rows comes back.
  EXPECT_EQ(ok("get_tax_payments", {{"filter", {{"per_page", 0}}}}).size(), 1u);
  // Four rows at three a page leave one for the second page.
  EXPECT_EQ(ok("get_tax_payments", {{"filter", {{"page", 2}, {"per_page", 3}}}}).size(), 1u);
  EXPECT_EQ(ok("get_tax_payments", {{"filter", {{"page", 2}}}}).size(), 0u)
      << "page 2 of 50 rows each";
  const auto first = ok("get_tax_payments", {{"filter", json::object()}})[0];
  std::vector<std::string> keys;
  for (auto& [k, v] : first.items()) keys.push_back(k);
  // The names are compared in sequence, and that sequence is not alphabetical, so the reply has to
  // keep its keys in the order they were added.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "tax_type", "payment_date", "amount",
                                            "period_start", "period_end", "reference_number",
                                            "notes", "bank_account_id", "journal_entry_id",
                                            "created_at"}));
}

TEST_F(TaxPayments, LiabilitySummaryCountsProcessedRunsOnly) {
  // A year without runs still yields all four quarters, filled with zeros.
  auto empty = ok("get_tax_liability_summary", {{"year", 2026}});
  ASSERT_EQ(empty["quarters"].size(), 4u);
  EXPECT_EQ(empty["quarters"][1]["period"], "2026-Q2");
  EXPECT_EQ(empty["quarters"][3]["period_end"], "2026-12-31");
  EXPECT_EQ(empty["ytd_totals"]["period"], "2026 YTD");
  EXPECT_EQ(empty["ytd_totals"]["pay_run_count"], 0);
  EXPECT_EQ(empty["ytd_totals"]["total_liability"], 0.0);

  // This employee has health, HSA and retirement deductions so that the pre-tax figures of the
  // summary are not zero.
  const auto a = employee({{"health_insurance_premium", 50}, {"hsa_contribution", 10},
                           {"retirement_plan_type", "401k"},
                           {"retirement_contribution_value", 5}});
  const auto b = employee({{"first_name", "Bea"}, {"pay_type", "hourly"}, {"pay_rate", 30}});
  process_run("2026-02-13", json::array({a, b}));
  process_run("2026-05-15", json::array({a}));
  // This run is neither approved nor processed. Its pay date lies in the second quarter, where it
  // would raise the run count to 2 if drafts were counted.
  ok("create_pay_run", {{"payPeriodStart", "2026-05-16"}, {"payPeriodEnd", "2026-05-29"},
                        {"payDate", "2026-05-29"}, {"employeeIds", json::array({b})}});

  auto s = ok("get_tax_liability_summary", {{"year", 2026}});
  const auto& q1 = s["quarters"][0];
  const auto& ytd = s["ytd_totals"];
  EXPECT_EQ(q1["pay_run_count"], 1);
  EXPECT_EQ(s["quarters"][1]["pay_run_count"], 1) << "the draft run does not count";
  EXPECT_EQ(ytd["pay_run_count"], 2);
  // Adds up a column straight from the paychecks. It has no year condition, which works because
  // every processed run here is paid in 2026.
  const auto sum = [&](const char* column) {
    return real(std::string("SELECT SUM(pi.") + column +
                ") FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id WHERE "
                "pr.status = 'processed'");
  };
  // The tolerance allows for the last bits of a double, which depend on the order in which amounts
  // are added.
  EXPECT_NEAR(ytd["total_gross_wages"].get<double>(), sum("gross_pay"), 1e-9);
  EXPECT_NEAR(ytd["employee_federal_tax"].get<double>(), sum("federal_tax"), 1e-9);
  EXPECT_NEAR(ytd["pretax_retirement"].get<double>(), sum("retirement_employee"), 1e-9);
  EXPECT_NEAR(ytd["sec125"].get<double>(),
              sum("health_insurance") + sum("dental_insurance") + sum("vision_insurance") +
                  sum("hsa_contribution"),
              1e-9);
  // Without this, a summary that reported 0 could agree with paychecks that held no deductions at
  // all.
  EXPECT_GT(ytd["sec125"].get<double>(), 0);
  for (const auto* p : {&q1, &ytd}) {
    const auto& v = *p;
    // Both social security amounts, both medicare amounts, the federal tax withheld and futa make
    // up the federal figure. State tax joins in the grand total alone.
    const double fed = v["employee_social_security"].get<double>() + v["medicare"].get<double>() +
                       v["social_security"].get<double>() + v["employee_medicare"].get<double>() +
                       v["employee_federal_tax"].get<double>() + v["futa"].get<double>();
    EXPECT_NEAR(v["total_federal_liability"].get<double>(), fed, 1e-9);
    EXPECT_NEAR(v["total_liability"].get<double>(),
                fed + v["employee_state_tax"].get<double>(), 1e-9)
        << "SUTA stays out of the total";
  }
  // The first two quarters hold all the processed runs, so together they must equal the year.
  EXPECT_NEAR(q1["total_gross_wages"].get<double>() +
                  s["quarters"][1]["total_gross_wages"].get<double>(),
              ytd["total_gross_wages"].get<double>(), 1e-9);
}

TEST_F(TaxPayments, VoidedPaychecksOfARun) {
  const auto a = employee();
  const auto b = employee({{"first_name", "Bea"}});
  const auto run = process_run("2026-02-13", json::array({a, b}));
  // A processed run with nothing voided gives an empty array, not null or an error.
  EXPECT_EQ(ok("get_voided_paychecks", {{"payRunId", run}}), json::array());
  // Voiding rows as the void writes them: a void run naming the run, holding the paycheck.
  exec(fmt::format("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, "
                   "pay_date, status, voids_run_id, voided_at, void_reason) VALUES ('X-V1', "
                   "'2026-02-01', '2026-02-13', '2026-02-13', 'void', {}, '2026-02-20 10:00:00', "
                   "'Wrong hours')",
                   run));
  const auto voiding = integer("SELECT MAX(id) FROM pay_runs");
  // The voiding run holds Bea's paycheck alone, so one row is expected although the original run
  // paid two employees.
  exec(fmt::format("INSERT INTO payroll_items (pay_run_id, employee_id, gross_pay, net_pay, "
                   "check_number) VALUES ({}, {}, 100, 80, '1001')",
                   voiding, b));
  // The question is asked with the id of the original run; the voiding run is found through its
  // voids_run_id.
  auto rows = ok("get_voided_paychecks", {{"payRunId", run}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["employee_name"], "Bea Stone");
  EXPECT_EQ(rows[0]["check_number"], "1001");
  EXPECT_EQ(rows[0]["void_reason"], "Wrong hours");
  EXPECT_EQ(rows[0]["voided_at"], "2026-02-20 10:00:00");
  EXPECT_EQ(ok("get_voided_paychecks", {{"payRunId", 999}}), json::array());
  // The paychecks go first because they refer to the run by its id; {0} puts that id into both
  // statements.
  exec(fmt::format("DELETE FROM payroll_items WHERE pay_run_id = {0}; DELETE FROM pay_runs WHERE "
                   "id = {0}",
                   voiding));
}

}  // namespace
}  // namespace velquorn::test
