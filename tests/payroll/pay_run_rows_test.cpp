// What a pay run writes, to the last bit of every figure: a run over employees of every kind (pay
// types and frequencies, states, pre-tax plans, the Social Security and FUTA wage bases reached
// mid-run, prior payroll, local taxes flat and graduated with a wage base and an override, both
// kinds of garnishment, contractors and leavers left out) is compared with the rows and the reply
// recorded in tests/data/pay_run_rows.txt. The recording was made by the run as it stood before it
// read its figures for all employees at once and wrote each paycheck once (so the paychecks'
// count of writes, row_version, is no part of it); VELQUORN_RECORD_ROWS=1 writes it again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "payroll/payroll_fixture.h"
#include "services/payroll/state_tax_defaults.h"
#include "support/recorded_rows.h"

namespace velquorn::test {
namespace {

class PayRunRows : public PayrollTest {
 protected:
  std::int64_t run(const std::string& pay_date, json ids = nullptr, bool process = true) {
    json args = {{"payPeriodStart", pay_date}, {"payPeriodEnd", pay_date}, {"payDate", pay_date}};
    if (!ids.is_null()) args["employeeIds"] = std::move(ids);
    last_reply = ok("create_pay_run", args);
    const auto id = last_reply["id"].get<std::int64_t>();
    if (process) {
      ok("approve_pay_run", {{"id", id}});
      ok("process_pay_run", {{"id", id}});
    }
    return id;
  }
  std::string written_by(std::int64_t run_id) {
    const std::string id = std::to_string(run_id);
    json reply = last_reply;
    reply.erase("pay_run_number");
    return "run\n" +
           rows_as_text(*db, "SELECT status, run_type, pay_period_start, pay_period_end, pay_date, "
                             "total_gross_pay, total_deductions, total_net_pay, "
                             "total_employer_taxes FROM pay_runs WHERE id = " + id) +
           "paychecks\n" +
           rows_as_text(*db, "SELECT * FROM payroll_items WHERE pay_run_id = " + id + " ORDER BY id",
                        {"row_version"}) +
           "local taxes\n" +
           rows_as_text(*db, "SELECT plt.* FROM payroll_local_taxes plt JOIN payroll_items pi ON "
                             "pi.id = plt.payroll_item_id WHERE pi.pay_run_id = " + id +
                             " ORDER BY plt.id") +
           "reply\n" + reply.dump() + "\n";
  }
  json last_reply;
};

TEST_F(PayRunRows, ARunWritesTheRowsItAlwaysHas) {
  ASSERT_TRUE(state_tax_defaults::seed_default_state_tax_tables(*db));
  const auto city = local_tax("City", {{"default_rate", 0.0125}});
  const auto county = local_tax("County", {{"tax_type", "graduated"}, {"wage_base_limit", 30000},
                                           {"display_order", 1}});
  const auto transit = local_tax("Transit", {{"default_rate", 0.003}, {"is_employer_paid", true},
                                             {"display_order", 2}});
  exec(fmt::format("INSERT INTO local_tax_brackets (local_tax_id, min_income, max_income, rate, "
                   "flat_amount, display_order) VALUES ({0}, 0, 1000, 0.005, 0, 0), "
                   "({0}, 1000, NULL, 0.0125, 1.5, 1)",
                   county));
  struct Person {
    const char* first;
    const char* last;
    json fields;
  };
  const std::vector<Person> people = {
      {"Ann", "Baker", {{"state", "CA"}, {"pay_rate", 61000}}},
      {"Bo", "Chen", {{"state", "NY"}, {"pay_type", "hourly"}, {"pay_rate", 23.17},
                      {"pay_frequency", "weekly"}, {"filing_status", "married_filing_jointly"}}},
      {"Cy", "Diaz", {{"state", "PA"}, {"pay_rate", 410000}, {"pay_frequency", "semimonthly"},
                      {"health_insurance_premium", 212.5}, {"health_insurance_pretax", true},
                      {"retirement_plan_type", "401k"}, {"retirement_contribution_type", "percent"},
                      {"retirement_contribution_value", 6}, {"employer_match_percent", 50},
                      {"employer_match_limit", 3}, {"hsa_contribution", 75}}},
      {"Di", "Evans", {{"state", "GA"}, {"pay_rate", 98000}, {"pay_frequency", "monthly"},
                       {"additional_withholding", 40}, {"dental_insurance_premium", 18.25}}},
      {"Ed", "Ford", {{"state", "CT"}, {"pay_type", "hourly"}, {"pay_rate", 31.4}}},
      {"Flo", "Baker", {{"state", "TX"}, {"pay_rate", 45000}, {"fica_exempt", true}}},
      {"Gus", "Hale", {{"state", "CA"}, {"pay_rate", 88000}, {"employment_type", "contractor"}}},
      {"Hal", "Ives", {{"state", "NY"}, {"pay_rate", 50000}, {"termination_date", "2026-01-15"}}},
      {"Ivy", "Baker", {{"state", "OH"}, {"pay_rate", 239000}}},
  };
  std::vector<std::int64_t> ids;
  for (const auto& p : people) {
    json fields = p.fields;
    fields["first_name"] = p.first;
    fields["last_name"] = p.last;
    ids.push_back(employee(fields));
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    exec(fmt::format("INSERT INTO employee_local_taxes (employee_id, local_tax_id, rate_override) "
                     "VALUES ({}, {}, {})",
                     ids[i], city, i == 1 ? "0.02" : "NULL"));
    if (i % 2 == 0)
      exec(fmt::format("INSERT INTO employee_local_taxes (employee_id, local_tax_id) VALUES ({}, {}), "
                       "({}, {})",
                       ids[i], county, ids[i], transit));
  }
  exec(fmt::format("INSERT INTO garnishments (employee_id, garnishment_type, method, amount, percent, "
                   "max_percent, priority) VALUES ({0}, 'child_support', 'percent', 0, 20, 50, 1), "
                   "({0}, 'creditor', 'fixed', 125.5, 0, 25, 2), ({1}, 'creditor', 'percent', 0, 15, "
                   "25, 1), ({2}, 'creditor', 'fixed', 60, 0, 25, 1)",
                   ids[0], ids[3], ids[8]));
  exec(fmt::format("INSERT INTO prior_payroll (employee_id, tax_year, as_of, gross_wages, "
                   "medicare_taxable_wages, ss_taxable_wages) VALUES ({}, 2026, '2026-01-02', "
                   "6543.21, 6500.2, 6500.2)",
                   ids[4]));
  // Runs already processed this year, so that year-to-date figures meet the wage bases.
  for (const char* date : {"2026-01-16", "2026-01-30", "2026-02-13", "2026-02-27"}) run(date);
  const auto made = run("2026-03-13", nullptr, false);
  std::string got = written_by(made);
  // And a run of chosen employees, in the order asked, the first given twice.
  const auto chosen = run("2026-03-20", json::array({ids[8], ids[1], ids[8], ids[4]}), false);
  got += written_by(chosen);
  expect_recorded("pay_run_rows.txt", got);
}

}  // namespace
}  // namespace velquorn::test
