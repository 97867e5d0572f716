// A pay run reads the year's wages, the local taxes and the garnishment orders once for all its
// employees. These tests check that each paycheck still gets its own employee's figures: the
// year's sums read for everyone equal the one employee's to the bit, and a run whose employees
// stand at different points of the wage bases crosses each base at the right paycheck.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "payroll/payroll_fixture.h"
#include "services/payroll/paycheck_service.h"

namespace velquorn::test {
namespace {

namespace ps = paycheck_service;

class PayRunYearToDate : public PayrollTest {};

TEST_F(PayRunYearToDate, EveryonesSumsEqualEachEmployeesOwn) {
  const auto pretax = employee({{"first_name", "Pia"}, {"health_insurance_pretax", true}});
  const auto taxed = employee({{"first_name", "Tom"}, {"health_insurance_pretax", false}});
  const auto prior_only = employee({{"first_name", "Pat"}});
  const auto unpaid = employee({{"first_name", "Una"}});
  // Amounts whose sums are not exact in binary, over several runs, so that adding them in
  // another order could move the last bit.
  const json weeks[] = {
      {{"gross_pay", 1234.57}, {"health_insurance", 101.11}, {"dental_insurance", 9.99},
       {"hsa_contribution", 33.33}, {"medicare_taxable_wages", 1090.14}},
      {{"gross_pay", 0.1}, {"medicare_taxable_wages", 0.1}},
      {{"gross_pay", 987654.31}, {"vision_insurance", 0.07}, {"medicare_taxable_wages", 987654.24}},
      {{"gross_pay", 0.2}, {"hsa_contribution", 0.03}, {"medicare_taxable_wages", 0.17}}};
  int day = 2;
  for (const auto& figures : weeks)
    pay_run(fmt::format("2026-02-{:02}", day++), {{.employee_id = pretax, .figures = figures},
                                                  {.employee_id = taxed, .figures = figures}});
  // Neither a run of another year nor one not processed counts.
  pay_run("2025-12-30", {{.employee_id = pretax, .figures = {{"gross_pay", 500}}}});
  pay_run("2026-02-20", {{.employee_id = taxed, .figures = {{"gross_pay", 700},
                                                            {"medicare_taxable_wages", 700}}}},
          "approved");
  exec(fmt::format("INSERT INTO prior_payroll (employee_id, tax_year, as_of, gross_wages, "
                   "medicare_taxable_wages) VALUES ({0}, 2026, '2026-01-31', 4000.01, 3900.02), "
                   "({1}, 2026, '2026-01-31', 0.3, 0.3), ({0}, 2025, '2025-12-31', 99, 99)",
                   prior_only, taxed));

  auto everyone = ps::query_ytd_wages_of_year(*db, "2026");
  ASSERT_TRUE(everyone) << everyone.error().message;
  struct Case {
    std::int64_t employee_id;
    double gross;
    double medicare;
  };
  const double premiums_and_hsa[] = {101.11 + 9.99 + 33.33, 0, 0.07, 0.03};
  double pretax_gross = 0, taxed_gross = 0;
  for (std::size_t k = 0; k < std::size(weeks); ++k) {
    pretax_gross += weeks[k]["gross_pay"].get<double>() - premiums_and_hsa[k];
    taxed_gross += weeks[k]["gross_pay"].get<double>() -
                   weeks[k].value("hsa_contribution", 0.0);
  }
  const double medicare = 1090.14 + 0.1 + 987654.24 + 0.17;
  const Case cases[] = {{pretax, pretax_gross, medicare},
                        {taxed, taxed_gross + 0.3, medicare + 0.3},
                        {prior_only, 4000.01, 3900.02},
                        {unpaid, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.employee_id);
    auto own = ps::query_ytd_wages(*db, c.employee_id, "2026");
    ASSERT_TRUE(own) << own.error().message;
    EXPECT_NEAR(own->gross, c.gross, 1e-6);
    EXPECT_NEAR(own->medicare, c.medicare, 1e-6);
    const auto found = everyone->find(c.employee_id);
    if (c.gross == 0) {
      EXPECT_EQ(found, everyone->end()) << "an employee without wages has no entry";
      continue;
    }
    ASSERT_NE(found, everyone->end());
    // Equal to the bit, not merely to the cent: a year at a wage base must compare the same.
    EXPECT_EQ(found->second.gross, own->gross);
    EXPECT_EQ(found->second.medicare, own->medicare);
  }
}

TEST_F(PayRunYearToDate, SumsFollowThePaychecksIdsWhenAnEarlierRunHoldsALaterPaycheck) {
  // The year's paychecks are read run by run; here the earlier run holds the employee's later
  // paycheck (by id), so the rows come out of id order and must still be added in it.
  const auto worker = employee({{"first_name", "Ola"}});
  const auto other = employee({{"first_name", "Ben"}});
  const auto wages = [](double amount) {
    return json{{"gross_pay", amount}, {"medicare_taxable_wages", amount}};
  };
  const auto first = pay_run("2026-04-03", {{.employee_id = worker, .figures = wages(0.1)},
                                            {.employee_id = other, .figures = wages(0.1)}},
                             "draft");
  const auto second =
      pay_run("2026-04-10", {{.employee_id = worker, .figures = wages(0.2)}}, "draft");
  const auto third =
      pay_run("2026-04-17", {{.employee_id = worker, .figures = wages(0.3)}}, "draft");
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 1u);
  ASSERT_EQ(third.size(), 1u);
  const auto run_of = [&](std::int64_t item) {
    return integer("SELECT pay_run_id FROM payroll_items WHERE id = ?1", item);
  };
  const auto first_run = run_of(first[0]);
  const auto third_run = run_of(third[0]);
  // The first run's paycheck of the worker and the third's change runs: the first run (read
  // first) now holds the worker's last paycheck.
  exec(fmt::format("UPDATE payroll_items SET pay_run_id = {} WHERE id = {}", third_run, first[0]));
  exec(fmt::format("UPDATE payroll_items SET pay_run_id = {} WHERE id = {}", first_run, third[0]));
  for (const auto run : {first_run, third_run})
    ASSERT_TRUE(ps::recalculate_pay_run_totals(*db, run));
  for (const auto run : {first_run, run_of(second[0]), third_run}) {
    ok("approve_pay_run", {{"id", run}});
    ok("process_pay_run", {{"id", run}});
  }
  auto everyone = ps::query_ytd_wages_of_year(*db, "2026");
  ASSERT_TRUE(everyone) << everyone.error().message;
  for (const auto id : {worker, other}) {
    SCOPED_TRACE(id);
    auto own = ps::query_ytd_wages(*db, id, "2026");
    ASSERT_TRUE(own) << own.error().message;
    const auto found = everyone->find(id);
    ASSERT_NE(found, everyone->end());
    EXPECT_EQ(found->second.gross, own->gross);
    EXPECT_EQ(found->second.medicare, own->medicare);
  }
  // Added in id order, (0.1 + 0.2) + 0.3; in the order of the runs, (0.3 + 0.2) + 0.1, which
  // differs in the last bit.
  EXPECT_EQ(everyone->at(worker).gross, (0.1 + 0.2) + 0.3);
  EXPECT_NE(everyone->at(worker).gross, (0.3 + 0.2) + 0.1);
}

TEST_F(PayRunYearToDate, StoredValuesOutsideTheUsualReadAsTheOneEmployeesSumsReadThem) {
  // Values a company file may hold though the program never writes them: a missing amount on a
  // paycheck counts for nothing in either read; an amount that is not a number fails the whole
  // read rather than being taken as 0.
  struct Case {
    const char* what;
    const char* change;  // {0}: the paycheck, {1}: the employee
    bool fails;
  };
  const Case cases[] = {
      {"a paycheck without its HSA amount", "UPDATE payroll_items SET hsa_contribution = NULL "
                                            "WHERE id = {0}", false},
      {"a paycheck whose premiums are missing",
       "UPDATE payroll_items SET health_insurance = NULL WHERE id = {0}", false},
      {"Medicare wages that are words",
       "UPDATE payroll_items SET medicare_taxable_wages = 'unknown' WHERE id = {0}", true},
      {"prior payroll wages that are words",
       "INSERT INTO prior_payroll (employee_id, tax_year, as_of, gross_wages, "
       "medicare_taxable_wages) VALUES ({1}, 2026, '2026-01-31', 'unknown', 1)", true},
  };
  // Each case on its own, and the books whole again at the end: nothing left of the one before.
  const auto restore = [&] {
    exec("DELETE FROM prior_payroll");
    exec("UPDATE payroll_items SET medicare_taxable_wages = 0 WHERE typeof("
         "medicare_taxable_wages) = 'text'");
    exec("UPDATE payroll_items SET hsa_contribution = COALESCE(hsa_contribution, 0), "
         "health_insurance = COALESCE(health_insurance, 0)");
  };
  int month = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restore();
    const auto worker = employee({{"health_insurance_pretax", true}});
    const json figures = {{"gross_pay", 1000.1}, {"health_insurance", 50.3},
                          {"hsa_contribution", 20.7}, {"medicare_taxable_wages", 929.1}};
    const auto first = paid(fmt::format("2026-{:02}-01", month), worker, figures);
    paid(fmt::format("2026-{:02}-08", month++), worker, figures);
    exec(fmt::format(fmt::runtime(c.change), first, worker));
    auto everyone = ps::query_ytd_wages_of_year(*db, "2026");
    if (c.fails) {
      ASSERT_FALSE(everyone) << "a figure that is not a number was read as one";
      EXPECT_EQ(everyone.error().kind, ErrorKind::Database);
      continue;
    }
    ASSERT_TRUE(everyone) << everyone.error().message;
    auto own = ps::query_ytd_wages(*db, worker, "2026");
    ASSERT_TRUE(own) << own.error().message;
    const auto found = everyone->find(worker);
    ASSERT_NE(found, everyone->end());
    EXPECT_EQ(found->second.gross, own->gross);
    EXPECT_EQ(found->second.medicare, own->medicare);
    EXPECT_GT(own->gross, 0);
  }
  restore();
}

TEST_F(PayRunYearToDate, EachPaycheckCrossesTheWageBasesAtItsOwnEmployeesYear) {
  // Salaried at 52,000 a year, paid every two weeks: 2,000.00 a paycheck. The employees are
  // created in an order other than the run's (by last name), so that figures handed to the
  // wrong paycheck would show.
  struct Case {
    const char* last_name;
    double prior_wages;    // gross and Medicare wages of the year before this run
    double ss_wages;       // Social Security wages of the paycheck
    double futa;           // the employer's FUTA
    double medicare;       // withheld, with the additional 0.9% above 200,000
    double local_tax;      // 1% of the wages under a 10,000 base
  };
  const Case cases[] = {
      {"Ellis", 199000, 0, 0, 38.00, 0},       // additional Medicare on the 1,000 above 200,000
      {"Baker", 183700, 800, 0, 29.00, 0},     // Social Security stops at 184,500
      {"Adams", 0, 2000, 12.00, 29.00, 20.00},
      {"Dunn", 6500, 2000, 3.00, 29.00, 20.00},  // FUTA on the 500 left under 7,000
      {"Cole", 184500, 0, 0, 29.00, 0},
      {"Frost", 9500, 2000, 0, 29.00, 5.00},   // the local tax on the 500 left under 10,000
  };
  const auto city = local_tax("City", {{"wage_base_limit", 10000}});
  std::map<std::int64_t, const Case*> by_id;
  for (const auto& c : cases) {
    const auto id = employee({{"last_name", c.last_name}});
    by_id[id] = &c;
    ok("assign_local_tax_to_employee",
       {{"assignment", {{"employee_id", id}, {"local_tax_id", city}, {"is_active", true}}}});
    if (c.prior_wages > 0)
      exec(fmt::format("INSERT INTO prior_payroll (employee_id, tax_year, as_of, gross_wages, "
                       "medicare_taxable_wages) VALUES ({}, 2026, '2026-01-31', {}, {})",
                       id, c.prior_wages, c.prior_wages));
  }
  const json run = ok("create_pay_run", {{"payPeriodStart", "2026-02-28"},
                                         {"payPeriodEnd", "2026-03-13"},
                                         {"payDate", "2026-03-13"}});
  ASSERT_EQ(run["items"].size(), std::size(cases));
  std::string previous;
  for (const auto& item : run["items"]) {
    const Case& c = *by_id.at(item["employee_id"].get<std::int64_t>());
    SCOPED_TRACE(c.last_name);
    EXPECT_LT(previous, c.last_name) << "paychecks in the order of the names";
    previous = c.last_name;
    EXPECT_DOUBLE_EQ(item["gross_pay"].get<double>(), 2000);
    EXPECT_NEAR(item["ss_taxable_wages"].get<double>(), c.ss_wages, 0.001);
    EXPECT_NEAR(item["employer_futa"].get<double>(), c.futa, 0.001);
    EXPECT_NEAR(item["medicare"].get<double>(), c.medicare, 0.001);
    EXPECT_NEAR(real("SELECT COALESCE(SUM(tax_amount), 0) FROM payroll_local_taxes WHERE "
                     "payroll_item_id = ?1",
                     item["id"].get<std::int64_t>()),
                c.local_tax, 0.001);
  }
}

}  // namespace
}  // namespace velquorn::test
