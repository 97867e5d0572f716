// The payroll summary: only processed runs paid inside the period count; per employee the sums
// of every column (the employer-tax and benefit sums over four columns each), the totals over
// the lines, and each paycheck with how it was paid.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "commands/reports/report_commands.h"
#include "payroll/payroll_fixture.h"
#include "support/company_fixture.h"

namespace velquorn::test {
namespace {

// The payroll company with the report commands beside its own: runs made, printed and paid by
// direct deposit through the payroll commands.
class PayrollSummaryTest : public PayrollTest {
 protected:
  void add_commands() override { register_report_commands(table); }

  void SetUp() override {
    PayrollTest::SetUp();
    ann = employee({{"first_name", "Ann"}, {"last_name", "Zed"}});
    bob = depositor("Bob", "021000021", "12345678", "checking", {{"last_name", "Young"}});
    bob_too = employee({{"first_name", "Bob"}, {"last_name", "Young"}});
    cy = employee({{"first_name", "Cy"}, {"last_name", "Able"}});
    operating = bank_account("Operating");
    deposit_settings({{"bank_account_id", operating}});

    // Ann's first paycheck carries a figure in every column; Bob's is paid by direct deposit.
    const auto first = pay_run(
        "2024-03-01",  // on the first day
        {{.employee_id = ann,
          .figures = {{"regular_hours", 80}, {"overtime_hours", 2}, {"gross_pay", 2000},
                      {"federal_tax", 200}, {"state_tax", 50}, {"social_security", 124},
                      {"medicare", 29}, {"other_deductions", 10}, {"total_deductions", 413},
                      {"net_pay", 1587}, {"employer_social_security", 124}, {"employer_medicare", 29},
                      {"employer_futa", 12}, {"employer_suta", 20}, {"retirement_employee", 100},
                      {"retirement_employer", 50}, {"health_insurance", 30}, {"dental_insurance", 5},
                      {"vision_insurance", 2}, {"hsa_contribution", 10}, {"garnishment_amount", 25}}},
         {.employee_id = bob, .figures = {{"gross_pay", 1000}, {"total_deductions", 100}}}});
    r1 = run_of(first.at(0));
    print_check(r1, ann, "1001");
    ok("create_direct_deposit_file", {{"request", {{"pay_run_id", r1}, {"bank_account_id", operating},
                                                   {"employee_ids", {bob}}, {"effective_date", "2024-03-01"}}},
                                      {"filePath", (files.path() / "first.ach").string()}});
    // Cy is only on runs that do not count.
    for (const char* status : {"approved", "void", "draft"})
      paid("2024-03-15", cy, {{"gross_pay", 9999}}, status);
    const auto last = pay_run("2024-03-31",  // on the last day
                              {{.employee_id = ann, .figures = {{"gross_pay", 1500}, {"total_deductions", 300}}},
                               {.employee_id = bob_too, .figures = {{"gross_pay", 500}, {"total_deductions", 50}}}});
    r2 = run_of(last.at(0));
    print_check(r2, bob_too, "1002");
    paid("2024-04-01", cy, {{"gross_pay", 9999}});
  }

  // The employee's paycheck on the run printed as check `number` on Operating.
  void print_check(std::int64_t run, std::int64_t employee_id, const std::string& number) {
    ok("print_paychecks", {{"request", {{"pay_run_id", run}, {"bank_account_id", operating},
                                        {"employee_ids", {employee_id}}, {"first_check_number", number},
                                        {"renumber", false}}},
                           {"filePath", (files.path() / (number + ".pdf")).string()}});
  }
  std::int64_t run_of(std::int64_t paycheck) {
    return integer(fmt::format("SELECT pay_run_id FROM payroll_items WHERE id = {}", paycheck));
  }
  json summary(std::string start = "2024-03-01", std::string end = "2024-03-31") {
    return ok("get_payroll_summary", {{"startDate", start}, {"endDate", end}});
  }

  TempDir files;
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
  // Within a run: by last name, then first name. A direct deposit names the bank it was drawn on.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "2024-03-01|Bob Young|direct_deposit|-|Operating|1000|900",
                     "2024-03-01|Ann Zed|check|'1001'|Operating|2000|1587",
                     "2024-03-31|Bob Young|check|'1002'|Operating|500|450",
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
