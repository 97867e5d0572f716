// Huge and odd figures through every payroll write (support/figure_bounds: each refused with
// nothing stored, the bound and -0 taken). A pay run still goes through after a refused paycheck,
// and one whose stored figures no longer add up is refused, not a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/payroll/tax_tables.h"
#include "payroll/payroll_fixture.h"
#include "support/figure_bounds.h"

namespace velquorn::test {
namespace {

// Each test here collects FigureCase rows and gives them to run_cases in one go. A row holds a
// label, the command to call, a function that turns one figure into that command's arguments, the
// largest figure to be taken, one just past it, and words the refusal must contain. To cover a new
// field, add a row; the checking itself is shared.
class PayrollFigureBounds : public PayrollTest {
 protected:
  void run_cases(const std::vector<FigureCase>& cases) {
    expect_figure_bounds(table, states, *db, cases);
  }

  // The zeros make a complete paycheck that passes by itself, so a refusal can be put down to the
  // field a case adds.
  static json paycheck_input(json more = json::object()) {
    json in = {{"regular_hours", 0}, {"overtime_hours", 0}, {"bonus", 0},
               {"commission", 0},    {"reimbursements", 0}, {"ytd_gross_wages", 0}};
    // Assigning by key lets a caller both replace and add: "bonus" overwrites the zero above,
    // while "tips" becomes a new key. With no argument the loop has nothing to copy.
    for (auto& [k, v] : more.items()) in[k] = v;
    return in;
  }
  // A draft run of the employee dated 2026-03-13; its id.
  std::int64_t draft_run(std::int64_t employee_id) {
    // The run holds one employee only. Tests that update or read payroll_items without a WHERE
    // clause rely on there being a single paycheck.
    return ok("create_pay_run", {{"payPeriodStart", "2026-02-28"},
                                 {"payPeriodEnd", "2026-03-13"},
                                 {"payDate", "2026-03-13"},
                                 {"employeeIds", json::array({employee_id})}})["id"]
        .get<std::int64_t>();
  }
};

// All rows edit the same paycheck of one draft run. The last part shows that bounding each input
// is not enough, because inputs that pass one by one can still add up to too much.
TEST_F(PayrollFigureBounds, PaycheckInputs) {
  const auto id = employee({{"pay_type", "hourly"}, {"pay_rate", 25}, {"state", "TX"}});
  const auto run = draft_run(id);
  std::vector<FigureCase> cases;
  auto paycheck = [&](std::string key, double edge, double past, std::string names) {
    // The inner function copies what it uses. The key is a parameter of the outer lambda and is
    // gone when that call returns, while the row is not run until run_cases, so a reference would
    // dangle.
    cases.push_back({"paycheck " + key, "update_payroll_item",
                     [=](double v) {
                       return json{{"payRunId", run},
                                   {"employeeId", id},
                                   {"input", paycheck_input({{key, v}})}};
                     },
                     edge, past, names});
  };
  // The bound is the hours of a leap year, 366 x 24 = 8,784, and 8,784.01 is the first hundredth
  // past it.
  for (const char* hours : {"regular_hours", "overtime_hours", "double_time_hours",
                            "vacation_hours", "sick_hours"})
    paycheck(hours, 8'784, 8'784.01, "hours no larger than 8,784");
  paycheck("bonus", kTopAmount, kPastTopAmount, "Bonus must be");
  paycheck("commission", kTopAmount, kPastTopAmount, "Commission must be");
  paycheck("tips", kTopAmount, kPastTopAmount, "Tips must be");
  paycheck("cash_tips", kTopAmount, kPastTopAmount, "Cash tips must be");
  paycheck("reimbursements", kTopAmount, kPastTopAmount, "Reimbursements must be");
  paycheck("advance_amount", kTopAmount, kPastTopAmount, "Advance must be");
  paycheck("advance_repayment", kTopAmount, kPastTopAmount, "Advance repayment must be");
  for (const char* rate : {"hours", "base_rate"}) {
    const std::string key = rate;
    // The loop variable names either field of an allocation, hours or base rate, so this flag
    // picks the matching bound, the figure past it and the expected words.
    const bool hours = key == "hours";
    cases.push_back({std::string("allocation ") + rate, "update_payroll_item",
                     [=](double v) {
                       // Both fields start out valid and just one is replaced, so the other can't
                       // be the cause of a refusal. Messages count allocations from 1, which makes
                       // this one "Allocation 1".
                       json allocation = {{"hours", 1}, {"base_rate", 30}};
                       allocation[key] = v;
                       return json{{"payRunId", run},
                                   {"employeeId", id},
                                   {"input", paycheck_input({{"wage_allocations", {allocation}}})}};
                     },
                     hours ? 8'784 : 9'999'999.99, hours ? 8'784.01 : 10'000'000,
                     hours ? "Allocation 1 hours" : "Allocation 1 base rate"});
  }
  // This has to come before the pay rate is raised below, as the single-field cases expect a
  // paycheck at the ordinary rate of 25.
  run_cases(cases);
  // Bounded inputs that multiply into a paycheck the books cannot hold: a year of hours at the
  // top rate with the largest bonus.
  ok("update_employee", {{"employee", [&] {
                            // The employee is read back and sent whole with one field changed,
                            // since update_employee is given a full record. The new rate is
                            // exactly at its own bound, so this update must succeed.
                            auto e = ok("get_employee", {{"id", id}});
                            e["pay_rate"] = 9'999'999.99;
                            return e;
                          }()}});
  // Taken after the rate change, so the comparison below covers the refused paycheck alone.
  const auto before = stored_rows(*db);
  // 8,784 hours at 9,999,999.99 come to 87,839,999,912.16, which would fit. Adding the bonus of
  // 999,999,999,999.99 gives 1,087,839,999,912.15, which does not. Each input is within its bound,
  // so the refusal has to come from the computed gross, and it names the employee instead of a
  // field.
  EXPECT_EQ(refused("update_payroll_item",
                    {{"payRunId", run},
                     {"employeeId", id},
                     {"input", paycheck_input({{"regular_hours", 8'784}, {"bonus", kTopAmount}})}}),
            "Validation error: Eve Stone's gross pay must be a number no larger than "
            "999,999,999,999.99 either way");
  EXPECT_EQ(stored_rows(*db), before);
}

// The fields fall into groups with different limits: pay rate, multipliers, money amounts,
// percentages and hours. A field moved to another group needs its bound and its expected words
// changed together.
TEST_F(PayrollFigureBounds, EmployeeFigures) {
  const auto id = employee();
  std::vector<FigureCase> cases;
  auto field = [&](std::string key, double edge, double past, std::string names) {
    cases.push_back({"employee " + key, "update_employee",
                     [=, this](double v) {
                       // The employee is fetched on every call, not once up front, so the figure
                       // is put into the record as it stands at that moment and no stale copy is
                       // written back.
                       auto e = ok("get_employee", {{"id", id}});
                       e[key] = v;
                       return json{{"employee", e}};
                     },
                     edge, past, names});
  };
  field("pay_rate", 9'999'999.99, 10'000'000, "Pay rate must be a number no larger than 9,999,999.99");
  field("overtime_multiplier", 10, 10.01, "Overtime multiplier must be a multiplier from 0 to 10");
  field("double_time_multiplier", 10, 10.01, "Double-time multiplier must be");
  // These fields share the money bound but have different display names, so the expected words are
  // the common end of the message.
  for (const char* amount : {"extra_withholding", "additional_withholding", "other_income",
                             "deductions", "dependent_credit", "state_extra_withholding",
                             "shareholder_health_insurance", "health_insurance_premium",
                             "dental_insurance_premium", "vision_insurance_premium",
                             "hsa_contribution"})
    field(amount, kTopAmount, kPastTopAmount, "no larger than 999,999,999,999.99");
  // Percentages are entered as whole percents, so 100 means 100%. The employer match may go to
  // 1000 because it can exceed the employee's own share, while the match limit stops at 100.
  field("retirement_contribution_value", 100, 100.01, "Retirement contribution must be between 0 and 100");
  field("employer_match_percent", 1000, 1000.01, "Employer match percent must be between 0 and 1000");
  field("employer_match_limit", 100, 100.01, "Employer match limit must be between 0 and 100");
  for (const char* hours : {"pto_balance", "sick_balance", "pto_accrual_rate", "pto_max_accrual"})
    field(hours, 8'784, 8'784.01, "hours no larger than 8,784");
  // Creation is checked apart from updating, since it is a separate command that must apply the
  // pay rate bound too.
  cases.push_back({"a new employee's pay rate", "create_employee",
                   [](double v) {
                     return json{{"employee",
                                  {{"first_name", "Max"}, {"last_name", "Pay"}, {"pay_rate", v}}}};
                   },
                   9'999'999.99, 10'000'000, "Pay rate must be"});
  run_cases(cases);
  // Leave accrued for each hour worked is a share of that hour.
  auto e = ok("get_employee", {{"id", id}});
  e["pto_accrual_period"] = "per_hour_worked";
  // 1.5 is far below the 8,784 accepted for this same field above. The accrual period is what
  // narrows the limit to 1, so the two fields have to be judged together.
  e["pto_accrual_rate"] = 1.5;
  EXPECT_EQ(refused("update_employee", {{"employee", e}}),
            "Validation error: PTO accrual rate must be a rate from 0 to 1 (0% to 100%)");
}

// The base records below are valid as written, and each case changes a single figure in a copy of
// one of them.
TEST_F(PayrollFigureBounds, EmployeeRecordsAndTaxPayments) {
  const auto id = employee();
  const auto other = employee({{"first_name", "Pat"}});
  json order = {{"employee_id", id}, {"garnishment_type", "creditor"}, {"method", "fixed"},
                {"amount", 50},      {"percent", 0},                   {"max_percent", 25},
                {"priority", 100},   {"is_active", true}};
  // The prior-system record goes to the second employee, apart from the one whose leave and
  // garnishments are being changed.
  json prior = {{"employee_id", other}, {"tax_year", 2025}, {"as_of", "2025-03-31"},
                {"gross_wages", 0}, {"box1_wages", 0}, {"federal_tax", 0}, {"state_tax", 0},
                {"state_wages", 0}, {"ss_taxable_wages", 0}, {"employee_ss_tax", 0},
                {"medicare_taxable_wages", 0}, {"employee_medicare_tax", 0}, {"ss_tips", 0},
                {"employer_ss_tax", 0}, {"employer_medicare_tax", 0}, {"employer_futa", 0}};
  json payment = {{"tax_type", "federal_941"},  {"payment_date", "2026-07-10"}, {"amount", 1},
                  {"period_start", "2026-04-01"}, {"period_end", "2026-06-30"}};
  // The record is taken by value, so setting a key changes the copy and the base record stays
  // valid for the next case.
  auto with = [](json record, std::string key, double v) {
    record[key] = v;
    return record;
  };
  // These functions capture by reference, which holds because run_cases is called while the
  // records are still in scope. Rows kept beyond this test would need copies.
  const std::vector<FigureCase> cases = {
      {"leave set by hand", "adjust_pto_balance",
       [&](double v) {
         return json{{"employeeId", id}, {"leaveType", "vacation"}, {"balance", v},
                     {"date", "2024-06-14"}};
       },
       8'784, 8'784.01, "Balance must be a number of hours"},
      {"garnishment amount", "create_garnishment",
       [&](double v) { return json{{"garnishment", with(order, "amount", v)}}; }, kTopAmount,
       kPastTopAmount, "Garnishment amount must be"},
      {"garnishment percent", "create_garnishment",
       [&](double v) { return json{{"garnishment", with(order, "percent", v)}}; }, 100, 100.01,
       "Garnishment percent must be between 0 and 100"},
      {"prior gross wages", "set_prior_payroll",
       [&](double v) { return json{{"prior", with(prior, "gross_wages", v)}}; }, kTopAmount,
       kPastTopAmount, "Gross wages must be"},
      {"prior state tax", "set_prior_payroll",
       [&](double v) { return json{{"prior", with(prior, "state_tax", v)}}; }, kTopAmount,
       kPastTopAmount, "State tax must be"},
      {"tax payment", "create_tax_payment",
       [&](double v) { return json{{"payment", with(payment, "amount", v)}}; }, kTopAmount,
       kPastTopAmount, "The amount paid must be a number", false},
      {"941 sick pay", "set_941_adjustments",
       [](double v) {
         return json{{"year", 2026}, {"quarter", 1}, {"sickPay", v}, {"tipsGtl", 0}};
       },
       kTopAmount, kPastTopAmount, "The sick pay adjustment must be"},
  };
  run_cases(cases);
}

// Rates here are fractions, so 1 is 100% and 1.0001 is the figure just past it. Workers' comp is
// the exception: its rate is dollars per $100 of payroll, so its bound is 100.
TEST_F(PayrollFigureBounds, TaxTablesAndRates) {
  const auto id = employee();
  const auto city = local_tax("City");
  models::StateTaxTable table_record;
  table_record.state_code = "ZZ";
  table_record.tax_year = 2026;
  // Converting a model object fills in every field with its default, so the test names just the
  // ones it cares about. This local hides the name that run_cases uses, but only inside this test
  // body.
  json table = table_record;
  const auto table_id = ok("create_state_tax_table", {{"table", table}}).get<std::int64_t>();
  // The update cases send this record back, so it must carry the id the create command returned.
  table["id"] = table_id;
  models::StateTaxBracket bracket_record;
  bracket_record.state_tax_table_id = table_id;
  bracket_record.filing_status = "single";
  const json bracket = bracket_record;
  json local_bracket = {{"local_tax_id", city}, {"min_income", 0},   {"max_income", nullptr},
                        {"rate", 0.01},         {"flat_amount", 0}, {"display_order", 0}};
  auto with = [](json record, std::string key, double v) {
    record[key] = v;
    return record;
  };
  const std::vector<FigureCase> cases = {
      {"state flat rate", "update_state_tax_table",
       [&](double v) { return json{{"table", with(table, "flat_rate", v)}}; }, 1, 1.0001,
       "Flat rate must be a rate from 0 to 1"},
      {"state standard deduction", "update_state_tax_table",
       [&](double v) { return json{{"table", with(table, "standard_deduction_single", v)}}; },
       kTopAmount, kPastTopAmount, "Standard deduction (single) must be"},
      {"state bracket rate", "save_state_tax_brackets",
       [&](double v) {
         // Saving takes a list of brackets and its messages count from 1, so the only bracket in
         // the list is "Bracket 1".
         return json{{"tableId", table_id}, {"brackets", {with(bracket, "rate", v)}}};
       },
       1, 1.0001, "Bracket 1 rate must be a rate from 0 to 1"},
      {"state bracket threshold", "save_state_tax_brackets",
       [&](double v) {
         return json{{"tableId", table_id}, {"brackets", {with(bracket, "threshold", v)}}};
       },
       kTopAmount, kPastTopAmount, "Bracket 1 threshold must be"},
      {"SUTA wage base", "save_employer_suta_rate",
       [](double v) {
         return json{{"rate", {{"state_code", "TX"}, {"tax_year", 2026}, {"rate", 0.027},
                               {"wage_base", v}}}};
       },
       kTopAmount, kPastTopAmount, "The wage base must be", false},
      {"local tax rate", "create_local_tax_definition",
       [](double v) {
         return json{{"definition", {{"name", "Town"}, {"tax_type", "flat"}, {"default_rate", v},
                                     {"is_employer_paid", false}, {"is_active", true},
                                     {"display_order", 0}}}};
       },
       1, 1.0001, "The rate must be a rate from 0 to 1"},
      {"local bracket rate", "save_local_tax_brackets",
       [&](double v) {
         return json{{"localTaxId", city}, {"brackets", {with(local_bracket, "rate", v)}}};
       },
       1, 1.0001, "Bracket 1 rate must be"},
      {"local bracket flat amount", "save_local_tax_brackets",
       [&](double v) {
         return json{{"localTaxId", city}, {"brackets", {with(local_bracket, "flat_amount", v)}}};
       },
       kTopAmount, kPastTopAmount, "Bracket 1 flat amount must be"},
      {"local rate override", "assign_local_tax_to_employee",
       [&](double v) {
         // An employee's override of a local rate is checked separately from the definition's
         // default rate, as it arrives through another command.
         return json{{"assignment", {{"employee_id", id}, {"local_tax_id", city},
                                     {"rate_override", v}, {"is_active", true}}}};
       },
       1, 1.0001, "The rate override must be"},
      {"workers' comp rate", "save_workers_comp_class",
       [](double v) { return json{{"class", {{"code", "8810"}, {"rate_per_100", v}}}}; }, 100,
       100.01, "The rate per $100 of payroll must be between 0 and 100"},
  };
  run_cases(cases);
}

TEST_F(PayrollFigureBounds, ARunProcessesAfterARefusedHugeBonus) {
  const auto id = employee({{"state", "TX"}});
  const auto run = draft_run(id);
  // Read before the refused edits, to show afterwards that none of them reached the stored
  // paycheck.
  const auto gross = real("SELECT gross_pay FROM payroll_items");
  // The first two are close to the limits of a double, about 1.8e308 either way. The third is just
  // under the largest signed 64-bit integer, about 9.22e18: it would fit as whole dollars but not
  // once multiplied by 100 into cents.
  for (double bonus : {-1e308, 1e308, 9.2e18}) {
    EXPECT_EQ(refused("update_payroll_item",
                      {{"payRunId", run}, {"employeeId", id}, {"input", paycheck_input({{"bonus", bonus}})}}),
              "Validation error: Bonus must be a number no larger than 999,999,999,999.99 either way");
  }
  EXPECT_EQ(real("SELECT gross_pay FROM payroll_items"), gross);
  // Approval comes before processing, and both must go through as if the refused bonuses had never
  // been sent.
  ok("approve_pay_run", {{"id", run}});
  ok("process_pay_run", {{"id", run}});
  EXPECT_EQ(text("SELECT status FROM pay_runs WHERE id = ?1", run), "processed");
}

// The figure is planted, refused, reset and let through twice, once around approval and once
// around processing. This shows that each step does its own check and that a refusal leaves the
// run usable.
TEST_F(PayrollFigureBounds, ARunWhoseStoredFiguresOverflowIsRefused) {
  // Rows written before the bounds existed: the run's sums are checked as they are made.
  const auto id = employee({{"state", "TX"}});
  const auto run = draft_run(id);
  const std::string refusal =
      "Validation error: An amount on this pay run must be a number no larger than "
      "999,999,999,999.99 either way";
  // Writing with SQL goes around the input bounds, which is the only way the test can get such a
  // figure into the paycheck.
  exec("UPDATE payroll_items SET reimbursements = 9.2e18");
  auto before = stored_rows(*db);
  // Approval checks what processing checks.
  EXPECT_EQ(refused("approve_pay_run", {{"id", run}}), refusal);
  EXPECT_EQ(stored_rows(*db), before);
  exec("UPDATE payroll_items SET reimbursements = 0");
  ok("approve_pay_run", {{"id", run}});
  // And processing checks again what changed after approval.
  exec("UPDATE payroll_items SET reimbursements = 9.2e18");
  // The snapshot is taken again because approval and the second planted figure have both changed
  // rows since the first one.
  before = stored_rows(*db);
  EXPECT_EQ(refused("process_pay_run", {{"id", run}}), refusal);
  EXPECT_EQ(stored_rows(*db), before);
  exec("UPDATE payroll_items SET reimbursements = 0");
  // No second approval is needed: the refused attempt changed nothing, so the run is still
  // approved.
  ok("process_pay_run", {{"id", run}});
}

}  // namespace
}  // namespace velquorn::test
