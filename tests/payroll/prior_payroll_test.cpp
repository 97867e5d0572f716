// Prior-payroll opening balances: the refusals of storing, the replacement of a year's row, the
// pay runs that block a year, and the consistency warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/payroll_fixture.h"

namespace velquorn::test {
namespace {

// Sends prior-payroll records through the set, get, delete and check commands, then compares the
// reply texts and the stored rows. A test builds its record with prior(), which fills in the whole
// set of fields, and passes it to store, refused_store or warnings according to the outcome it
// expects. Storing touches the prior_payroll table, so those tests first make an employee for the
// row to refer to. Checking works on the figures alone and returns a list of warning texts. Within
// one test the stores build on each other, so the row counts at the end depend on the order of the
// calls before them.
class PriorPayroll : public PayrollTest {
 protected:
  // Builds a complete record with zero amounts and an as_of inside the year, so that a case names
  // just the fields it is about. For 2025 the date is 2025-03-31.
  static json prior(std::int64_t employee_id, std::int32_t year, json more = json::object()) {
    json p = {{"employee_id", employee_id}, {"tax_year", year},
              {"as_of", std::to_string(year) + "-03-31"},
              {"gross_wages", 0}, {"box1_wages", 0}, {"federal_tax", 0}, {"state_tax", 0},
              {"state_wages", 0}, {"ss_taxable_wages", 0}, {"employee_ss_tax", 0},
              {"medicare_taxable_wages", 0}, {"employee_medicare_tax", 0}, {"ss_tips", 0},
              {"employer_ss_tax", 0}, {"employer_medicare_tax", 0}, {"employer_futa", 0}};
    // Overrides are laid on last and win over the base values, as_of included. A key the base
    // lacks, such as id, is added.
    for (auto& [k, v] : more.items()) p[k] = v;
    return p;
  }
  std::string refused_store(const json& p) { return refused("set_prior_payroll", {{"prior", p}}); }
  // Hands back the row id from the reply, which lets a test see whether a second store reused the
  // row.
  std::int64_t store(const json& p) { return ok("set_prior_payroll", {{"prior", p}}).get<std::int64_t>(); }
  json warnings(const json& p) { return ok("check_prior_payroll", {{"prior", p}}); }
};

TEST_F(PriorPayroll, StoringRefusals) {
  const auto id = employee();
  // One record to store: the year, the fields laid over prior(), and the refusal text without its
  // "Validation error: " prefix.
  struct Case {
    std::int32_t year;
    json more;
    std::string text;  // empty: stored
  };
  const std::string base_2025 =
      "Social Security taxable wages ($176,100.01) exceed the 2025 wage base ($176,100.00) \u2014 "
      "that can never happen on a correct payroll register. Did you enter MEDICARE wages (which "
      "are uncapped) in the Social Security field?";
  // Medicare wages of 200,000 stay above each Social Security amount paired with them, the largest
  // being 184,500. The rule that Social Security wages may not exceed Medicare wages therefore
  // cannot decide the wage base cases.
  const json medicare = {{"medicare_taxable_wages", 200000}};
  auto with = [&](json more) {
    json m = medicare;
    for (auto& [k, v] : more.items()) m[k] = v;
    return m;
  };
  // Each limit is tried on both sides. An amount of 176,100.004 is stored but 176,100.01 is
  // refused, so less than half a cent over the base does not count. Two negative amounts at once
  // give just the gross wages text, while a negative state tax is accepted. Tips equal to the
  // Social Security wages pass, and one cent more does not.
  const std::vector<Case> cases = {
      {2025, {{"as_of", "2024-12-31"}},
       "The 'as of' date must fall inside tax year 2025 (got 2024-12-31)."},
      {2025, {{"gross_wages", -1}, {"federal_tax", -1}}, "gross wages cannot be negative"},
      {2025, {{"medicare_taxable_wages", -1}}, "Medicare taxable wages cannot be negative"},
      {2025, {{"state_tax", -50}}, ""},
      {2025, with({{"ss_taxable_wages", 176100.00}}), ""},
      {2025, with({{"ss_taxable_wages", 176100.004}}), ""},
      {2025, with({{"ss_taxable_wages", 176100.01}}), base_2025},
      {2024, with({{"ss_taxable_wages", 176100.01}}),
       "Social Security taxable wages ($176,100.01) exceed the 2024 wage base ($176,100.00) \u2014 "
       "that can never happen on a correct payroll register. Did you enter MEDICARE wages (which "
       "are uncapped) in the Social Security field?"},
      {2026, with({{"ss_taxable_wages", 184500.00}}), ""},
      {2025, {{"ss_taxable_wages", 1000.01}, {"medicare_taxable_wages", 1000}},
       "Social Security taxable wages ($1,000.01) exceed Medicare taxable wages ($1,000.00). Both "
       "taxes share the same wage base and only Social Security is capped, so Medicare wages are "
       "always at least equal \u2014 one of these figures is wrong."},
      {2025, {{"ss_taxable_wages", 1000}, {"medicare_taxable_wages", 1000}, {"ss_tips", 1000}}, ""},
      {2025, {{"ss_taxable_wages", 1000}, {"medicare_taxable_wages", 1000}, {"ss_tips", 1000.01}},
       "Social Security tips ($1,000.01) exceed total Social Security taxable wages ($1,000.00) "
       "\u2014 tips are part of the taxable wages, not in addition to them."},
  };
  // The accepted cases share one employee, so four of them write the same 2025 row and one writes
  // 2026.
  for (const auto& c : cases) {
    const json p = prior(id, c.year, c.more);
    if (c.text.empty())
      EXPECT_GT(store(p), 0) << p.dump();
    else
      EXPECT_EQ(refused_store(p), "Validation error: " + c.text) << p.dump();
  }
  // The 'as of' date is a real day, refused as the field it is and quoted no longer than 40.
  const std::pair<std::string, std::string> not_days[] = {
      {"2025-13-40", "2025-13-40"}, {std::string(100, 'A'), std::string(40, 'A') + "\u2026"}};
  // A malformed date is refused as a bad argument, with a different prefix from the validation
  // errors above. A text of 100 letters comes back as its first 40 and an ellipsis.
  for (const auto& [bad, quoted] : not_days)
    EXPECT_EQ(refused_store(prior(id, 2025, {{"as_of", bad}})),
              "invalid args `prior` for command `set_prior_payroll`: As of must be a date written "
              "YYYY-MM-DD, not \"" + quoted + "\".");
  // An absent field is refused, not read as zero; the message has to name it.
  auto missing = prior(id, 2025);
  missing.erase("employer_futa");
  EXPECT_NE(refused_store(missing).find("employer_futa"), std::string::npos);
  EXPECT_NE(refused_store(prior(999, 2025)).find("The record this refers to does not exist"), std::string::npos);
  EXPECT_EQ(count("prior_payroll"), 2) << "the stores of 2025 replace one row; 2026 has its own";
}

TEST_F(PriorPayroll, OneRowPerEmployeeAndYear) {
  const auto id = employee();
  const auto first = store(prior(id, 2024, {{"gross_wages", 100}}));
  // Backdates both timestamps, so that the next store shows which of them it changes without the
  // test having to wait for the clock.
  exec("UPDATE prior_payroll SET created_at = '2000-01-01', updated_at = '2000-01-01'");
  // The id of 999 in the record is not used: the employee and year pick the row, and the first id
  // comes back.
  const auto again = store(prior(id, 2024, {{"id", 999}, {"gross_wages", 250}}));
  EXPECT_EQ(again, first);
  EXPECT_EQ(count("prior_payroll"), 1);
  // The amount and updated_at have moved on while created_at kept its backdated value; the
  // comparison yields 1 when true.
  EXPECT_EQ(text("SELECT gross_wages || '|' || created_at || '|' || (updated_at > '2000-01-01') "
                 "FROM prior_payroll"),
            "250.0|2000-01-01|1");
  store(prior(id, 2025, {{"gross_wages", 7}}));
  auto list = ok("get_prior_payroll", {{"employeeId", id}});
  ASSERT_EQ(list.size(), 2u);
  // Years come newest first, so the 2025 row leads and 2024 follows.
  EXPECT_EQ(list[0]["tax_year"], 2025);
  EXPECT_EQ(list[1]["gross_wages"], 250.0);
  // The 16 fields that prior() sends and one more. A change to the fields in the reply has to be
  // matched here.
  EXPECT_EQ(list[0].size(), 17u);
  EXPECT_EQ(ok("get_prior_payroll", {{"employeeId", 999}}), json::array());
  ok("delete_prior_payroll", {{"id", first}});
  // Deleting an id that does not exist succeeds and removes nothing, which leaves the 2025 row.
  ok("delete_prior_payroll", {{"id", 999}});
  EXPECT_EQ(count("prior_payroll"), 1);
}

TEST_F(PriorPayroll, ARunOfTheYearBlocksStoring) {
  const auto id = employee();
  const auto other = employee({{"first_name", "Ola"}});
  // The draft holds just the first employee and is paid in 2026, so it should block that one
  // pairing of employee and year.
  auto draft = ok("create_pay_run", {{"payPeriodStart", "2026-02-01"}, {"payPeriodEnd", "2026-02-13"},
                                     {"payDate", "2026-02-13"}, {"employeeIds", json::array({id})}});
  const std::string blocked =
      "Validation error: This employee already has a pay run for this year (draft, approved, or "
      "processed).";
  // Compares the opening of the message and leaves the rest of its wording free.
  EXPECT_EQ(refused_store(prior(id, 2026)).substr(0, blocked.size()), blocked);
  store(prior(id, 2025));     // another year
  store(prior(other, 2026));  // the run does not hold this employee
  exec("UPDATE pay_runs SET status = 'void' WHERE id = " + std::to_string(draft["id"].get<std::int64_t>()));
  store(prior(id, 2026));  // a void run does not block
  // The rows are 2025 and 2026 for the first employee and 2026 for the other.
  EXPECT_EQ(count("prior_payroll"), 3);
  exec("DELETE FROM payroll_items; DELETE FROM pay_runs");
}

TEST_F(PriorPayroll, ConsistencyWarnings) {
  EXPECT_EQ(warnings(prior(1, 2025)), json::array()) << "all zero";
  // Medicare wages of 250,000 expect 4,075.00 withheld and 3,625.00 from the employer.
  EXPECT_EQ(warnings(prior(1, 2025, {{"medicare_taxable_wages", 250000},
                                     {"employee_medicare_tax", 4075},
                                     {"employer_medicare_tax", 3625}})),
            json::array());
  // Half a dollar over the usual 42.00 raises nothing, whereas 43.01 does below: small differences
  // are tolerated.
  EXPECT_EQ(warnings(prior(1, 2025, {{"employer_futa", 42.5}})), json::array());
  // One record sets off five warnings. Both employee taxes miss their rates, and 960 withheld
  // exceeds 950 in Box 1, which exceeds 900 gross. The employer amounts match 6.2% and 1.45% of
  // 1,000, so no employer warning joins the list.
  const auto all = warnings(prior(1, 2025, {{"ss_taxable_wages", 1000},
                                            {"medicare_taxable_wages", 1000},
                                            {"employee_ss_tax", 10},
                                            {"employer_ss_tax", 62},
                                            {"employee_medicare_tax", 20},
                                            {"employer_medicare_tax", 14.5},
                                            {"gross_wages", 900},
                                            {"box1_wages", 950},
                                            {"federal_tax", 960},
                                            {"employer_futa", 43.01}}));
  // Stops the test on a wrong count, since the lines below index into the list. They also fix the
  // order of the warnings.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0], "Social Security withheld ($10.00) doesn't match 6.2% of the Social Security "
                    "wages you entered (expected \u2248 $62.00). One of the two is likely a typo.");
  EXPECT_EQ(all[1], "Medicare withheld ($20.00) doesn't match 1.45% of the Medicare wages (plus "
                    "0.9% over $200,000 where it applies; expected \u2248 $14.50).");
  EXPECT_EQ(all[2], "Federal taxable wages / Box 1 ($950.00) exceed gross wages ($900.00). Box 1 "
                    "is usually gross minus pre-tax deductions \u2014 verify both figures.");
  EXPECT_EQ(all[3], "Federal income tax withheld ($960.00) exceeds the federal taxable wages "
                    "($950.00) \u2014 verify both figures.");
  EXPECT_EQ(all[4], "Employer FUTA ($43.01) exceeds the usual per-employee maximum of $42.00 "
                    "($7,000 wage base \u00d7 0.6% net rate). That can be right in a "
                    "credit-reduction state \u2014 otherwise verify the figure.");
  // The reverse case: the employee amounts are right and the employer ones are left at zero, so a
  // missing employer tax is reported too.
  const auto employer = warnings(prior(1, 2025, {{"ss_taxable_wages", 1000},
                                                 {"medicare_taxable_wages", 1000},
                                                 {"employee_ss_tax", 62},
                                                 {"employee_medicare_tax", 14.5}}));
  ASSERT_EQ(employer.size(), 2u);
  EXPECT_EQ(employer[0], "Employer Social Security ($0.00) doesn't match 6.2% of the Social "
                         "Security wages (expected \u2248 $62.00).");
  EXPECT_EQ(employer[1], "Employer Medicare ($0.00) doesn't match 1.45% of the Medicare wages "
                         "(expected \u2248 $14.50).");
}

}  // namespace
}  // namespace velquorn::test
