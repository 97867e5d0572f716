// The payroll summary: only processed runs paid inside the period count; per employee the sums
// of every column (the employer-tax and benefit sums over four columns each), the totals over
// the lines, and each paycheck with how it was paid.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "report_listings/listings_fixture.h"

namespace velquorn::test {
namespace {

class PayrollSummaryTest : public ListingsTest {
 protected:
  void SetUp() override {
    ListingsTest::SetUp();
    // Pay runs and paychecks are stored as rows here.
    invariant_scope.pay_run_documents = false;
    ann = employee("Ann", "Zed");
    bob = employee("Bob", "Young");
    bob_too = employee("Bob", "Young");
    cy = employee("Cy", "Able");
    operating = insert(
        "INSERT INTO bank_accounts (name, ledger_account_id) VALUES ('Operating', ?1)",
        account("1010"));
    const auto dd_file = insert(
        "INSERT INTO direct_deposit_files (kind, effective_date, entry_count, total_amount) "
        "VALUES ('nacha', '2024-03-01', 1, 900)");

    r1 = run_of("2024-03-01", "processed");  // on the first day
    r2 = run_of("2024-03-31", "processed");  // on the last day
    // Ann's first paycheck carries a figure in every column.
    insert(
        "INSERT INTO payroll_items (pay_run_id, employee_id, regular_hours, overtime_hours, "
        "gross_pay, federal_tax, state_tax, social_security, medicare, other_deductions, "
        "total_deductions, net_pay, employer_social_security, employer_medicare, employer_futa, "
        "employer_suta, retirement_employee, retirement_employer, health_insurance, "
        "dental_insurance, vision_insurance, hsa_contribution, garnishment_amount, "
        "check_number, check_bank_account_id) VALUES (?1, ?2, 80, 2, 2000, 200, 50, 124, 29, "
        "10, 413, 1587, 124, 29, 12, 20, 100, 50, 30, 5, 2, 10, 25, '1001', ?3)",
        r1, ann, operating);
    paycheck(r1, bob, 1000, 100, std::nullopt, dd_file);
    paycheck(r2, ann, 1500, 300, std::nullopt, std::nullopt);
    paycheck(r2, bob_too, 500, 50, "", std::nullopt);
    // Cy is only on runs that do not count.
    paycheck(run_of("2024-03-15", "approved"), cy, 9999, 0, std::nullopt, std::nullopt);
    paycheck(run_of("2024-03-15", "void"), cy, 9999, 0, std::nullopt, std::nullopt);
    paycheck(run_of("2024-03-15", "draft"), cy, 9999, 0, std::nullopt, std::nullopt);
    paycheck(run_of("2024-04-01", "processed"), cy, 9999, 0, std::nullopt, std::nullopt);
  }

  std::int64_t employee(std::string_view first, std::string_view last) {
    return insert("INSERT INTO employees (first_name, last_name, pay_rate) VALUES (?1, ?2, 20)",
                  first, last);
  }
  std::int64_t run_of(std::string_view pay_date, std::string_view status) {
    return insert(
        "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, "
        "status) VALUES (?1, ?2, ?2, ?2, ?3)",
        fmt::format("PR-{}", ++serial), pay_date, status);
  }
  void paycheck(std::int64_t run, std::int64_t employee_id, double gross, double deductions,
                std::optional<std::string> check, std::optional<std::int64_t> dd_file) {
    insert(
        "INSERT INTO payroll_items (pay_run_id, employee_id, gross_pay, total_deductions, "
        "net_pay, check_number, direct_deposit_file_id) VALUES (?1, ?2, ?3, ?4, ?3 - ?4, ?5, ?6)",
        run, employee_id, gross, deductions, check, dd_file);
  }
  json summary(std::string start = "2024-03-01", std::string end = "2024-03-31") {
    return ok("get_payroll_summary", {{"startDate", start}, {"endDate", end}});
  }

  std::int64_t ann = 0, bob = 0, bob_too = 0, cy = 0, operating = 0, r1 = 0, r2 = 0;
};

TEST_F(PayrollSummaryTest, EmployeeLinesSumTheirProcessedPaychecks) {
  const json r = summary();
  ASSERT_EQ(r["employees"].size(), 3u);
  // Ann: both runs. Employer taxes 124 + 29 + 12 + 20; benefits 30 + 5 + 2 + 10.
  EXPECT_EQ(r["employees"][0],
            json({{"employee_id", ann},         {"employee_name", "Ann Zed"},
                  {"regular_hours", 80.0},      {"overtime_hours", 2.0},
                  {"gross_pay", 3500.0},        {"federal_tax", 200.0},
                  {"state_tax", 50.0},          {"social_security", 124.0},
                  {"medicare", 29.0},           {"other_deductions", 10.0},
                  {"total_deductions", 713.0},  {"net_pay", 2787.0},
                  {"employer_taxes", 185.0},    {"retirement", 100.0},
                  {"employer_retirement", 50.0}, {"benefits", 47.0},
                  {"garnishments", 25.0}}));
  // Two employees of one name stay two lines.
  EXPECT_EQ(r["employees"][1]["employee_id"], bob);
  EXPECT_EQ(r["employees"][2]["employee_id"], bob_too);
  EXPECT_EQ(r["employees"][1]["employee_name"], "Bob Young");
  EXPECT_EQ(r["employees"][2]["gross_pay"], 500.0);

  const json& t = r["totals"];
  EXPECT_EQ(t.size(), 15u);
  EXPECT_EQ(t.begin().key(), "regular_hours");
  EXPECT_EQ(t["gross_pay"], 5000.0);
  EXPECT_EQ(t["total_deductions"], 863.0);
  EXPECT_EQ(t["net_pay"], 4137.0);
  EXPECT_EQ(t["employer_taxes"], 185.0);
}

TEST_F(PayrollSummaryTest, PaychecksSayHowEachWasPaid) {
  const json r = summary();
  std::vector<std::string> got;
  for (const auto& p : r["paychecks"]) {
    got.push_back(fmt::format(
        "{}|{}|{}|{}|{}|{}|{}", p["pay_date"].get<std::string>(),
        p["employee_name"].get<std::string>(), p["paid_by"].get<std::string>(),
        p["check_number"].is_null() ? "-" : "'" + p["check_number"].get<std::string>() + "'",
        p["bank_account"].is_null() ? "-" : p["bank_account"].get<std::string>(),
        p["gross_pay"].get<double>(), p["net_pay"].get<double>()));
  }
  // Within a run: by last name, then first name.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "2024-03-01|Bob Young|direct_deposit|-|-|1000|900",
                     "2024-03-01|Ann Zed|check|'1001'|Operating|2000|1587",
                     "2024-03-31|Bob Young|check|''|-|500|450",
                     "2024-03-31|Ann Zed|not_printed|-|-|1500|1200",
                 }));
  EXPECT_EQ(r["paychecks"][0]["pay_run_id"], r1);
  EXPECT_EQ(r["paychecks"][0]["pay_run_number"], r["paychecks"][1]["pay_run_number"]);
}

TEST_F(PayrollSummaryTest, ACheckNumberWinsOverADirectDepositFile) {
  exec("UPDATE payroll_items SET check_number = '77' WHERE direct_deposit_file_id IS NOT NULL");
  EXPECT_EQ(summary()["paychecks"][0]["paid_by"], "check");
}

TEST_F(PayrollSummaryTest, APeriodWithoutProcessedRunsHasNoLinesAndZeroTotals) {
  for (const auto& [start, end] : std::vector<std::pair<std::string, std::string>>{
           {"2024-03-02", "2024-03-30"}, {"2024-03-31", "2024-03-01"}}) {
    const json r = summary(start, end);
    EXPECT_TRUE(r["employees"].empty());
    EXPECT_TRUE(r["paychecks"].empty());
    ASSERT_EQ(r["totals"].size(), 15u);
    for (const auto& [key, value] : r["totals"].items()) EXPECT_EQ(value, 0.0) << key;
    EXPECT_EQ(r["start_date"], start);
  }
}

}  // namespace
}  // namespace velquorn::test
