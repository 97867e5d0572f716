// One paycheck: pays by kind, the wage bases of Social Security, Medicare and unemployment,
// the Georgia 2026 switch, supplemental withholding, the state adjustments, local taxes and
// garnishments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/json_io.h"
#include "payroll/payroll_fixture.h"
#include "services/payroll/paycheck_service.h"
#include "services/payroll/payroll_loaders.h"

namespace velquorn::test {
namespace {

namespace ps = paycheck_service;

// Runs the calculation directly on an employee and a set of hours, without creating a pay run, so
// a test can pick the tax year, the pay date and the year-to-date wages freely.
class Paycheck : public PayrollTest {
 protected:
  // Lays the test's values over zeros, reads them into a PayrollInput through the JSON reader,
  // loads the employee from the database and calculates. Year and pay date are separate arguments,
  // so a test that changes the year should pass a matching date too.
  models::PayrollItem calc(std::int64_t employee_id, json input = json::object(),
                           std::int32_t year = 2026, std::string pay_date = "2026-03-13") {
    json in = {{"regular_hours", 0}, {"overtime_hours", 0}, {"bonus", 0},
               {"commission", 0},    {"reimbursements", 0}, {"ytd_gross_wages", 0}};
    // A key given by the test replaces the zero; other keys, such as vacation_hours, are simply
    // added.
    for (auto& [k, v] : input.items()) in[k] = v;
    models::PayrollInput parsed;
    auto r = models::read_input(in, parsed);
    EXPECT_TRUE(r) << r.error().message;
    auto e = payroll_loaders::load_employee(*db, employee_id);
    EXPECT_TRUE(e);
    auto item = ps::calculate_paycheck(*db, *e, parsed, year, pay_date);
    EXPECT_TRUE(item) << item.error().message;
    // A failed calculation is already reported above; a blank paycheck lets the test go on and
    // report its other figures.
    return item ? *item : models::PayrollItem{};
  }
  // Texas is the default because it has no state income tax, which keeps that out of the tests
  // that look at other figures. A field in more can replace it.
  std::int64_t hourly(double rate, json more = json::object()) {
    json f = {{"pay_type", "hourly"}, {"pay_rate", rate}, {"state", "TX"}};
    for (auto& [k, v] : more.items()) f[k] = v;
    return employee(f);
  }
};

TEST_F(Paycheck, PaysByKind) {
  const auto salaried = employee({{"pay_rate", 52000}, {"state", "TX"}});
  // 52,000 a year over 26 pay periods is 2,000, and over 2,080 hours it is 25 an hour. Eight hours
  // of vacation are 200, taken out of the 2,000, so the gross pay doesn't change.
  auto p = calc(salaried, {{"vacation_hours", 8}});
  EXPECT_DOUBLE_EQ(p.regular_pay, 1800.00) << "leave comes out of the salary";
  EXPECT_DOUBLE_EQ(p.vacation_pay, 200.00);
  EXPECT_DOUBLE_EQ(p.gross_pay, 2000.00);
  // Off-cycle, the same salary pays no regular amount, as no regular hours were entered; the
  // vacation hours are still paid.
  p = calc(salaried, {{"vacation_hours", 8}, {"off_cycle", true}});
  EXPECT_DOUBLE_EQ(p.regular_pay, 0) << "off-cycle pays the hours entered";
  EXPECT_DOUBLE_EQ(p.vacation_pay, 200.00);

  const auto by_hour = hourly(20);
  // Gross is 800 + 60 + 40 + 80 + 10.01 + 5 + 7 = 1,002.01: overtime at one and a half times the
  // rate, double time at twice, and the half cent of the bonus rounded up.
  p = calc(by_hour, {{"regular_hours", 40}, {"overtime_hours", 2}, {"double_time_hours", 1},
                     {"sick_hours", 4}, {"bonus", 10.005}, {"tips", 5}, {"cash_tips", 7}});
  EXPECT_DOUBLE_EQ(p.regular_pay, 800.00);
  EXPECT_DOUBLE_EQ(p.overtime_pay, 60.00);
  EXPECT_DOUBLE_EQ(p.double_time_pay, 40.00);
  EXPECT_DOUBLE_EQ(p.sick_pay, 80.00) << "hourly leave is on top";
  EXPECT_DOUBLE_EQ(p.bonus_pay, 10.01);
  EXPECT_DOUBLE_EQ(p.gross_pay, 1002.01);
  // The 7.00 of cash tips is part of gross so that it is taxed, then comes off net because the
  // employee already has it.
  EXPECT_DOUBLE_EQ(p.net_pay, p.gross_pay - p.total_deductions - 7.00)
      << "cash tips are taxed but not paid again";

  // Ten hours at 30 plus 5 of health and welfare paid as cash give 350; the 40 regular hours at 20
  // would have given 800. The pension rate is an employer cost, 10 x 4 = 40, and isn't part of the
  // pay.
  json allocation = {{"hours", 10}, {"base_rate", 30}, {"health_welfare_rate", 5},
                     {"health_welfare_as_cash", true}, {"pension_rate", 4}};
  p = calc(by_hour, {{"regular_hours", 40}, {"wage_allocations", json::array({allocation})}});
  EXPECT_DOUBLE_EQ(p.regular_pay, 350.00) << "allocations replace the regular hours";
  EXPECT_DOUBLE_EQ(p.employer_fringe_cost, 40.00);
}

// At 100 an hour the hours turn into round wages, and the year-to-date figure places them below,
// across or above each wage base.
TEST_F(Paycheck, WageBasesOfTheYear) {
  const auto id = hourly(100);
  struct Case {
    const char* what;
    double ytd;
    double hours;
    int year;
    double ss, medicare, employer_medicare, futa, suta;
  };
  // In the second case 4,500 of the 10,000 is still under the Social Security base: 4,500 x 6.2 %
  // = 279.00. In the third, wages reach 201,000, so 1,000 carries the extra 0.9 %: 29.00 + 9.00 =
  // 38.00 for the employee, while the employer stays at 29.00. In the fourth, 100 is left under
  // 7,000, giving 0.60 and 2.70.
  const std::vector<Case> cases = {
      {"2025 base reached", 180000, 100, 2025, 0, 145.00, 145.00, 0, 0},
      {"2026: 4,500 left under the base", 180000, 100, 2026, 279.00, 145.00, 145.00, 0, 0},
      {"additional Medicare above 200,000", 199000, 20, 2026, 0, 38.00, 29.00, 0, 0},
      {"FUTA and SUTA stop at 7,000", 6900, 10, 2026, 62.00, 14.50, 14.50, 0.60, 2.70},
      {"first paycheck: 2.7 % fallback SUTA", 0, 10, 2026, 62.00, 14.50, 14.50, 6.00, 27.00},
  };
  for (const Case& c : cases) {
    // The earlier wages go in as ytd_fica_wages; ytd_gross_wages stays at the zero set by calc.
    auto p = calc(id, {{"regular_hours", c.hours}, {"ytd_fica_wages", c.ytd}}, c.year,
                  std::to_string(c.year) + "-03-13");
    EXPECT_DOUBLE_EQ(p.social_security, c.ss) << c.what;
    // The employer's Social Security is held to the same figure as the employee's; only Medicare
    // differs between the two.
    EXPECT_DOUBLE_EQ(p.employer_social_security, c.ss) << c.what;
    EXPECT_DOUBLE_EQ(p.medicare, c.medicare) << c.what;
    EXPECT_DOUBLE_EQ(p.employer_medicare, c.employer_medicare) << c.what;
    EXPECT_DOUBLE_EQ(p.employer_futa, c.futa) << c.what;
    EXPECT_DOUBLE_EQ(p.employer_suta, c.suta) << c.what;
  }
  // Inserted after the loop, because a stored rate takes the place of the 2.7 % fallback that the
  // cases above expect.
  exec("INSERT INTO employer_suta_rates (state_code, tax_year, rate, wage_base) VALUES "
       "('TX', 2024, 0.034, 9000)");
  // Of the 1,000 earned, only 500 lies under the stored base of 9,000: 500 x 3.4 % = 17.00. The
  // 2024 row serves the 2026 paycheck, as no later one exists.
  auto p = calc(id, {{"regular_hours", 10}, {"ytd_fica_wages", 8500}});
  EXPECT_DOUBLE_EQ(p.employer_suta, 17.00) << "the newest rate of an earlier year and its base";
  const auto exempt = hourly(100, {{"fica_exempt", true}, {"futa_exempt", true},
                                   {"suta_exempt", true}});
  p = calc(exempt, {{"regular_hours", 10}});
  EXPECT_DOUBLE_EQ(p.social_security + p.medicare + p.employer_futa + p.employer_suta, 0);
  // Exemption has to empty the taxable wages too, not just the tax.
  EXPECT_DOUBLE_EQ(p.medicare_taxable_wages, 0);
}

TEST_F(Paycheck, FederalSupplementalAndStateAdjustments) {
  const auto id = hourly(50, {{"state", "CT"}, {"state_reduced_withholding", 20},
                              {"state_extra_withholding", 5}, {"additional_withholding", 3}});
  // With supplemental_flat the bonus leaves the wages that go through the withholding formula and
  // is taxed at 22 % by itself. The employee's additional 3 is added once on top.
  auto p = calc(id, {{"regular_hours", 40}, {"bonus", 1000}, {"supplemental_flat", true}});
  EXPECT_DOUBLE_EQ(p.federal_tax, 156.15 + 220.00 + 3.00) << "formula on 2,000, 22 % on 1,000";
  p = calc(id, {{"regular_hours", 40}});
  EXPECT_DOUBLE_EQ(p.state_tax, 139.80 - 20 + 5) << "CT fallback 6.99 %, less the reduction";
  // Home is still Connecticut, but the work state decides the tax. The extra 5 applies there as
  // well, while the reduction of 20 does not.
  p = calc(id, {{"regular_hours", 40}, {"work_state", "NY"}});
  EXPECT_DOUBLE_EQ(p.state_tax, 130.00 + 5) << "the reduction is Connecticut's alone";
  EXPECT_EQ(p.work_state, "NY");

  // Created without a state, which shows up as "XX" on the paycheck; 2,000 x 5 % = 100.00.
  const auto nowhere = employee({{"pay_rate", 52000}});
  p = calc(nowhere);
  EXPECT_EQ(p.work_state, "XX");
  EXPECT_DOUBLE_EQ(p.state_tax, 100.00) << "5 % without a state";

  const auto exempt = hourly(50, {{"state", "NY"}, {"state_withholding_exempt", true}});
  // All 40 hours are worked in another state, so 1,000 of wages is taxed there although the home
  // state exempts the employee.
  json elsewhere = {{"hours", 40}, {"base_rate", 25}, {"work_state", "NJ"}};
  p = calc(exempt, {{"wage_allocations", json::array({elsewhere})}});
  EXPECT_DOUBLE_EQ(p.state_tax, 55.00) << "exempt at home, not in the other state";
}

// Both dates lie in the same tax year, so only the pay date can choose the rule. One day to each
// side of the switch pins the boundary: the 11th already uses the new one.
TEST_F(Paycheck, GeorgiaBeforeAndAfterMayEleventh2026) {
  // This row carries the 4.99 % rate without a deduction. The earlier date must not use it, even
  // though the row is active for 2026.
  exec("INSERT INTO state_tax_tables (state_code, tax_year, tax_type, flat_rate, "
       "standard_deduction_single, standard_deduction_married, "
       "standard_deduction_married_separately, standard_deduction_head_of_household, "
       "allowance_value, additional_exemption, minimum_withholding_threshold, is_active) VALUES "
       "('GA', 2026, 'flat_rate', 0.0499, 0, 0, 0, 0, 0, 0, 0, 1)");
  const auto id = employee({{"pay_rate", 52000}, {"state", "GA"}});
  // Over 26 pay periods, 2,076.00 a year gives 79.85 and 2,594.80 gives 99.80.
  EXPECT_DOUBLE_EQ(calc(id, {}, 2026, "2026-05-10").state_tax, 79.85);  // (52000-12000)*0.0519
  EXPECT_DOUBLE_EQ(calc(id, {}, 2026, "2026-05-11").state_tax, 99.80);  // 52000*0.0499
}

// Calls the local tax step alone with chosen gross and year-to-date wages, and compares both the
// returned totals and the rows it writes.
TEST_F(Paycheck, LocalTaxesByWageBaseAndBrackets) {
  const auto id = employee({{"pay_rate", 52000}, {"state", "TX"}});
  // The tax rows need a paycheck to belong to. In a fresh database the run, the employee and the
  // item all get id 1, which the inserts and the calls below rely on.
  exec("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date) "
       "VALUES ('PR-T', '2026-03-01', '2026-03-14', '2026-03-13')");
  exec("INSERT INTO payroll_items (pay_run_id, employee_id) VALUES (1, 1)");
  const auto capped = local_tax("City", {{"wage_base_limit", 10000}});
  const auto graduated = local_tax("County", {{"tax_type", "graduated"}});
  const auto employer = local_tax("Transit", {{"is_employer_paid", true}, {"default_rate", 0.005}});
  // Two brackets that meet at 10,000; a null max_income leaves the upper one open.
  ok("save_local_tax_brackets",
     {{"localTaxId", graduated},
      {"brackets", json::array({{{"local_tax_id", graduated}, {"min_income", 0},
                                 {"max_income", 10000}, {"rate", 0.01}, {"flat_amount", 0},
                                 {"display_order", 0}},
                                {{"local_tax_id", graduated}, {"min_income", 10000},
                                 {"max_income", nullptr}, {"rate", 0.02}, {"flat_amount", 0},
                                 {"display_order", 1}}})}});
  for (auto tax : {capped, graduated, employer})
    ok("assign_local_tax_to_employee",
       {{"assignment", {{"employee_id", id}, {"local_tax_id", tax}, {"is_active", true}}}});
  // Gross is 15,000 after 9,500 earlier in the year. The capped tax has 500 left under its 10,000:
  // 500 x 1 % = 5.00. The graduated one takes 10,000 x 1 % + 5,000 x 2 % = 200.00. The employer's
  // is 15,000 x 0.5 % = 75.00 and is totalled apart.
  auto totals = ps::calculate_local_taxes(*db, 1, id, 15000, 9500);
  ASSERT_TRUE(totals) << totals.error().message;
  EXPECT_DOUBLE_EQ(totals->employee, 5.00 + 200.00);
  EXPECT_DOUBLE_EQ(totals->employer, 75.00);
  EXPECT_DOUBLE_EQ(real("SELECT tax_amount FROM payroll_local_taxes WHERE local_tax_id = ?1",
                        capped),
                   5.00);
  EXPECT_DOUBLE_EQ(real("SELECT taxable_wages FROM payroll_local_taxes WHERE local_tax_id = ?1",
                        capped),
                   15000) << "the row keeps the whole gross pay";
  // Cleared so that the count below sees only what the second call writes.
  exec("DELETE FROM payroll_local_taxes");
  // Earlier wages of 10,000 sit exactly on the limit, which counts as reached.
  totals = ps::calculate_local_taxes(*db, 1, id, 2000, 10000);
  ASSERT_TRUE(totals);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM payroll_local_taxes WHERE local_tax_id = ?1", capped), 0)
      << "no row once the base is reached";
  // Removed before TearDown, which checks the books of whatever is left in the database.
  exec("DELETE FROM pay_runs");  // the hand-made run's totals were never kept
}

TEST_F(Paycheck, GarnishmentsAndAdvances) {
  // Weekly pay matters here, because the protected amount depends on the length of the pay period.
  const auto id = employee({{"pay_rate", 52000}, {"pay_frequency", "weekly"}, {"state", "TX"}});
  auto e = payroll_loaders::load_employee(*db, id);
  ASSERT_TRUE(e);
  // Percentages are whole points, 25 for a quarter. A lower priority number is served first.
  auto order = [&](const char* type, const char* method, double amount, double percent,
                   double max_percent, int priority) {
    exec(fmt::format("INSERT INTO garnishments (employee_id, garnishment_type, method, amount, "
                     "percent, max_percent, priority) VALUES ({}, '{}', '{}', {}, {}, {}, {})",
                     id, type, method, amount, percent, max_percent, priority));
  };
  // With deductions at zero, disposable earnings equal the gross pay, so a test sets them
  // directly.
  auto paycheck = [](double disposable) {
    models::PayrollItem p;
    p.gross_pay = disposable;
    p.total_deductions = 0;
    return p;
  };
  struct Case {
    const char* what;
    double disposable;
    double expected;
  };
  // The withholding is the lesser of a quarter of disposable earnings and what exceeds 217.50. For
  // 300 that is 75.00 against 82.50; for 230 it is 57.50 against 12.50; 200 lies below the line,
  // so nothing is taken.
  order("creditor", "percent", 0, 25, 25, 10);
  for (const Case& c :
       std::vector<Case>{{"pool 75 of 300", 300, 75.00},
                         {"protected earnings leave 12.50 of 230", 230, 12.50},
                         {"nothing under the protected line", 200, 0},
                         // 0.25 * 300.28 is 75.06999... in doubles
                         {"a quarter of 300.28 is 75.07, not a cent short", 300.28, 75.07}}) {
    // A new paycheck for each case, since the call writes its result into the one it is given.
    auto p = paycheck(c.disposable);
    ps::apply_garnishments(*db, *e, p, 0, 0, 0);
    EXPECT_DOUBLE_EQ(p.garnishment_amount, c.expected) << c.what;
  }
  exec("DELETE FROM garnishments");
  // Child support asks for 60 % but is held to its 50 %, which is 500 of the 1,000. Nothing is
  // left for the creditor, who comes second.
  order("child_support", "percent", 0, 60, 50, 1);
  order("creditor", "fixed", 33.339, 0, 50, 2);
  auto p = paycheck(1000);
  ps::apply_garnishments(*db, *e, p, 0, 0, 0);
  EXPECT_DOUBLE_EQ(p.garnishment_amount, 500.00) << "child support capped at 50 %, first";
  // With child support down to 300 the creditor's order has room. Its 33.339 is cut to 33.33, not
  // rounded, so no more than the order's amount is taken.
  exec("UPDATE garnishments SET max_percent = 30 WHERE garnishment_type = 'child_support'");
  p = paycheck(1000);
  ps::apply_garnishments(*db, *e, p, 0, 0, 0);
  EXPECT_DOUBLE_EQ(p.garnishment_amount, 300.00 + 33.33) << "the creditor's ask cut to cents";
  exec("DELETE FROM garnishments");
  p = paycheck(100);
  // A new advance of 50 and an earlier balance of 400, with no orders left. The advance adds to
  // the 100 of pay, so 150 is available; the repayment takes all of it and net pay ends at zero,
  // not below.
  ps::apply_garnishments(*db, *e, p, 0, 50, 400);
  EXPECT_DOUBLE_EQ(p.advance_repayment, 150.00) << "repayment no more than what is left";
  EXPECT_DOUBLE_EQ(p.net_pay, 0);
  EXPECT_DOUBLE_EQ(p.advance_amount, 50.00);
}

}  // namespace
}  // namespace velquorn::test
