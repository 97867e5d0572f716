// The pay-run editor's other commands: taking an employee off a draft run, the hidden columns,
// and the prevailing-wage and fringe report.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "payroll/payroll_fixture.h"

namespace velquorn::test {
namespace {

// Runs pay-run commands against small runs and checks the replies together with the rows and
// totals they leave in the database. `draft` creates a run, `process` moves it through approval
// and processing, and `project` and `allocate` write rows directly where a test needs a state that
// is awkward to reach by command. The removal test depends on the run still being a draft, and the
// report test on runs in several states and on both sides of the period. Expected amounts are
// worked out by hand from the hours and rates given in the test.
class PayRunExtras : public PayrollTest {
 protected:
  // Sends a complete paycheck input, with the keys in `more` added or overriding the defaults.
  static json input(json more = json::object()) {
    json in = {{"regular_hours", 80}, {"overtime_hours", 0}, {"bonus", 0},
               {"commission", 0},     {"reimbursements", 0}, {"ytd_gross_wages", 0}};
    for (auto& [k, v] : more.items()) in[k] = v;
    return in;
  }
  // The pay period is the same for each run; only the pay date varies, and that is the date the
  // report selects by.
  json draft(const std::vector<std::int64_t>& who, const std::string& pay_date = "2024-03-15") {
    return ok("create_pay_run", {{"payPeriodStart", "2024-02-25"}, {"payPeriodEnd", "2024-03-09"},
                                 {"payDate", pay_date}, {"employeeIds", who}});
  }
  // Approval has to come before processing. The id is returned so that the call can wrap `draft`.
  std::int64_t process(std::int64_t run) {
    ok("approve_pay_run", {{"id", run}});
    ok("process_pay_run", {{"id", run}});
    return run;
  }
  std::int64_t project(const std::string& name) {
    exec(fmt::format("INSERT INTO projects (name) VALUES ('{}')", name));
    return integer("SELECT MAX(id) FROM projects");
  }
  // An allocation row on the employee's paycheck of the run, written as the paycheck update does.
  void allocate(std::int64_t run, std::int64_t employee_id, std::optional<std::int64_t> project_id,
                double hours, double base_rate, const std::string& flags = "0, 0, 0, 0") {
    // The paycheck is looked up by run and employee inside the statement, so if there is none, no
    // row is written and no error raised. Health and welfare is 1 and pension 2, which is why the
    // rate is the base plus 3. The four flags stand in the order of the last four columns, and 1
    // means paid as cash. No project is stored as NULL.
    exec(fmt::format("INSERT INTO payroll_wage_allocations (payroll_item_id, project_id, hours, rate, "
                     "base_rate, health_welfare_rate, pension_rate, training_rate, other_fringe_rate, "
                     "health_welfare_as_cash, pension_as_cash, training_as_cash, other_fringe_as_cash) "
                     "SELECT id, {}, {}, {}, {}, 1, 2, 0, 0, {} FROM payroll_items WHERE pay_run_id = {} AND "
                     "employee_id = {}",
                     project_id ? std::to_string(*project_id) : "NULL", hours, base_rate + 3, base_rate,
                     flags, run, employee_id));
  }
};

TEST_F(PayRunExtras, AnEmployeeLeavesADraftRunWithEverythingOfTheirPaycheck) {
  const auto ann = employee({{"first_name", "Ann"}, {"state", "TX"}});
  const auto ben = employee({{"first_name", "Ben"}, {"state", "TX"}});
  const auto cy = employee({{"first_name", "Cy"}, {"state", "TX"}});
  // Employer-paid, so that its lines count towards the run's employer taxes, which are checked
  // after the removal.
  const auto tax = local_tax("City", {{"is_employer_paid", true}});
  for (const auto id : {ann, ben})
    ok("assign_local_tax_to_employee",
       {{"assignment", {{"employee_id", id}, {"local_tax_id", tax}, {"is_active", true}}}});
  const auto run = draft({ann, ben, cy})["id"].get<std::int64_t>();
  const auto site = project("Bridge");
  // Ann and Ben each get a wage allocation and a split, and both already have the local tax. Cy
  // gets none of these, so after Ann leaves, the one row in each table can only be Ben's.
  for (const auto id : {ann, ben}) {
    auto item = ok("update_payroll_item",
                   {{"payRunId", run},
                    {"employeeId", id},
                    {"input", input({{"wage_allocations",
                                      {{{"project_id", site}, {"hours", 8}, {"base_rate", 40}}}}})}});
    ok("save_payroll_item_splits", {{"payrollItemId", item["id"]}, {"splits", {{{"hours", 80}}}}});
  }
  // Read before the removal, because afterwards the paycheck can no longer be found by employee
  // while its id is still needed to look for leftovers.
  const auto ann_item = integer("SELECT id FROM payroll_items WHERE employee_id = ?1", ann);
  // Makes sure that there was a tax line to remove; otherwise the zero counts below would prove
  // nothing.
  ASSERT_EQ(integer("SELECT COUNT(*) FROM payroll_local_taxes WHERE payroll_item_id = ?1", ann_item), 1);

  EXPECT_TRUE(ok("remove_payroll_item", {{"payRunId", run}, {"employeeId", ann}}).is_null());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM payroll_items WHERE pay_run_id = ?1", run), 2);
  for (const char* table : {"payroll_local_taxes", "payroll_wage_allocations", "payroll_item_splits"}) {
    EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM {} WHERE payroll_item_id = ?1", table), ann_item), 0)
        << table;
    EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM {}", table)), 1) << "Ben's stays: " << table;
  }
  // The stored total has to be worked out again from the remaining paychecks, including
  // employer-paid local taxes, which are kept in their own table. The sums need no filter by run,
  // as only one run exists at this point.
  EXPECT_NEAR(real("SELECT total_employer_taxes FROM pay_runs WHERE id = ?1", run),
              real("SELECT SUM(employer_social_security + employer_medicare + employer_futa + employer_suta) "
                   "FROM payroll_items") +
                  real("SELECT SUM(tax_amount) FROM payroll_local_taxes WHERE is_employer_paid = 1"),
              0.001);
  EXPECT_NEAR(real("SELECT total_net_pay FROM pay_runs WHERE id = ?1", run),
              real("SELECT SUM(net_pay) FROM payroll_items"), 0.001);

  // Ben and Cy are still on the run, so the rule about the last employee does not apply and the
  // missing paycheck is reported.
  EXPECT_EQ(refused("remove_payroll_item", {{"payRunId", run}, {"employeeId", ann}}),
            fmt::format("Not found: Payroll item not found for employee {} in pay run {}", ann, run));
  ok("remove_payroll_item", {{"payRunId", run}, {"employeeId", ben}});
  const std::string last = "Validation error: A pay run needs at least one employee. Delete the run instead.";
  // Cy is now the only one left, and a run may not become empty.
  EXPECT_EQ(refused("remove_payroll_item", {{"payRunId", run}, {"employeeId", cy}}), last);
  EXPECT_EQ(refused("remove_payroll_item", {{"payRunId", run}, {"employeeId", ann}}), last)
      << "the count comes before the employee is looked for";

  // This run has two employees, so the refusal below can come only from its status.
  const auto approved = draft({ann, ben}, "2024-03-29")["id"].get<std::int64_t>();
  ok("approve_pay_run", {{"id", approved}});
  EXPECT_EQ(refused("remove_payroll_item", {{"payRunId", approved}, {"employeeId", ann}}),
            "Business rule violation: Only a draft pay run's employees can be changed.");
  EXPECT_EQ(refused("remove_payroll_item", {{"payRunId", 999}, {"employeeId", ann}}),
            "Not found: Pay run 999 not found");
  // The refused removal left both paychecks in place.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM payroll_items WHERE pay_run_id = ?1", approved), 2);
}

TEST_F(PayRunExtras, HiddenColumnsAreACompanyWideSet) {
  EXPECT_EQ(ok("get_pay_run_columns"), json::array());
  // Duplicates collapse into one, and the reply comes back in alphabetical order, not in the order
  // sent.
  EXPECT_EQ(ok("save_pay_run_columns", {{"hidden", {"tips", "bonus", "tips"}}}), json({"bonus", "tips"}));
  EXPECT_EQ(count("pay_run_hidden_columns"), 2);
  // Keys are case-sensitive, and one unknown key refuses the whole list: "overtime", although
  // valid, is not stored either.
  EXPECT_EQ(refused("save_pay_run_columns", {{"hidden", {"overtime", "Tips"}}}),
            "Validation error: There's no pay-run column called \"Tips\".");
  EXPECT_EQ(ok("get_pay_run_columns"), json({"bonus", "tips"})) << "the former set stays";
  // Inserted directly, since the save command would refuse it.
  exec("INSERT INTO pay_run_hidden_columns (column_key) VALUES ('xyz')");
  EXPECT_EQ(ok("get_pay_run_columns"), json({"bonus", "tips"})) << "a key that is no column is passed over";
  // Covers the nine column keys not used above. The new set replaces the old, so "bonus" and
  // "tips" are gone from the reply.
  EXPECT_EQ(ok("save_pay_run_columns",
                {{"hidden", {"repay", "advance", "reimbursements", "cash_tips", "commission", "sick",
                             "vacation", "double_time", "overtime"}}}),
            json({"advance", "cash_tips", "commission", "double_time", "overtime", "reimbursements", "repay",
                  "sick", "vacation"}));
  EXPECT_EQ(ok("save_pay_run_columns", {{"hidden", json::array()}}), json::array());
  EXPECT_EQ(count("pay_run_hidden_columns"), 0) << "the stray key goes with the next save";
}

TEST_F(PayRunExtras, PrevailingWagesByEmployeeProjectAndFringe) {
  // The names are chosen so that the two possible orders differ: by last name Adams would come
  // first, by full name "Adam Zimmer" does.
  const auto zoe = employee({{"first_name", "Zoe"}, {"last_name", "Adams"}, {"state", "TX"}});
  const auto adam = employee({{"first_name", "Adam"}, {"last_name", "Zimmer"}, {"state", "TX"}});
  const auto bridge = project("Bridge");
  // The worked line, through the paycheck's own allocation input.
  const auto first = draft({zoe, adam}, "2024-03-01")["id"].get<std::int64_t>();
  // Package rate 40 + 5 + 3 + 1 = 49, so 8 hours come to 392. Only the pension is paid as cash;
  // the other fringes go to plans.
  ok("update_payroll_item",
     {{"payRunId", first},
      {"employeeId", adam},
      {"input", input({{"wage_allocations",
                        {{{"project_id", bridge}, {"work_state", "TX"}, {"hours", 8}, {"base_rate", 40},
                          {"health_welfare_rate", 5}, {"pension_rate", 3}, {"pension_as_cash", true},
                          {"training_rate", 1}}}}})}});
  process(first);
  // Left out: a void run (entered first: runs go in date order), a run paid the day after the
  // period, and a draft.
  const auto voided = process(draft({zoe}, "2024-03-15")["id"].get<std::int64_t>());
  // 100 hours at a base of 100 would add 10,000 of base pay, so a run counted by mistake would
  // stand out in the totals. The other runs that must be left out use the same figures.
  allocate(voided, zoe, bridge, 100, 100);
  ok("void_pay_run", {{"id", voided}});
  // A second run on the period's last day: another line to the same project, one without a
  // project, one whose project is deleted, a cash flag of 2, and a base rate of 0.
  const auto second = process(draft({zoe, adam}, "2024-03-31")["id"].get<std::int64_t>());
  const auto gone = project("Gone");
  // Comes to 2 × (10 + 1 + 2) = 26, with both fringes going to plans.
  allocate(second, adam, bridge, 2, 10);
  // Comes to 1 × (20 + 3) = 23. The flags make the pension cash and give health and welfare the
  // odd value 2.
  allocate(second, zoe, std::nullopt, 1, 20, "2, 1, 0, 0");
  // Only the fringes count here: 3 × (0 + 3) = 9.
  allocate(second, zoe, gone, 3, 0);
  // Removed behind the allocation's back, as a file from before the foreign keys can hold.
  exec("PRAGMA foreign_keys = OFF");
  // Enforcement is off just for this statement, so that the allocation keeps pointing at a project
  // that no longer exists. It is switched on again for the rest of the test.
  exec(fmt::format("DELETE FROM projects WHERE id = {}", gone));
  exec("PRAGMA foreign_keys = ON");
  const auto after = process(draft({zoe}, "2024-04-01")["id"].get<std::int64_t>());
  allocate(after, zoe, bridge, 100, 100);
  const auto open = draft({zoe}, "2024-04-05")["id"].get<std::int64_t>();
  allocate(open, zoe, bridge, 100, 100);

  // Both ends of the period are included: the two counted runs were paid on 1 March and 31 March.
  auto report = ok("get_prevailing_wage_report", {{"startDate", "2024-03-01"}, {"endDate", "2024-03-31"}});
  EXPECT_EQ(report["start_date"], "2024-03-01");
  EXPECT_EQ(report["end_date"], "2024-03-31");
  ASSERT_EQ(report["employees"].size(), 2u);
  const auto& a = report["employees"][0];
  EXPECT_EQ(a["employee_name"], "Adam Zimmer") << "sorted by the name as built, first name first";
  ASSERT_EQ(a["projects"].size(), 2u) << "two allocations to one project stay two lines";
  // The order of two lines for the same project is not relied on; the worked line is recognised by
  // its 8 hours.
  const json worked = a["projects"][0].dump().find("\"hours\":8") != std::string::npos ? a["projects"][0]
                                                                                      : a["projects"][1];
  EXPECT_EQ(worked["project_id"], bridge);
  EXPECT_EQ(worked["project_name"], "Bridge");
  EXPECT_EQ(worked["work_state"], "TX");
  EXPECT_DOUBLE_EQ(worked["base_pay"].get<double>(), 320);
  EXPECT_DOUBLE_EQ(worked["total_package_rate"].get<double>(), 49);
  EXPECT_DOUBLE_EQ(worked["total_amount"].get<double>(), 392);
  // On a line this key is a yes or no, while the key of the same name on the employee, checked
  // below, is an amount.
  EXPECT_EQ(worked["health_welfare_to_plan"], true);
  EXPECT_EQ(worked["pension_to_plan"], false);
  // Adam's amounts: the worked line plus 2 hours at 10 with fringes 1 and 2 to plans.
  EXPECT_DOUBLE_EQ(a["total_hours"].get<double>(), 10);
  // 8 × 40 + 2 × 10.
  EXPECT_DOUBLE_EQ(a["total_base_pay"].get<double>(), 340);
  // 8 × 5 + 2 × 1. The pension is split by how it was paid: 8 × 3 as cash and 2 × 2 to a plan.
  EXPECT_DOUBLE_EQ(a["health_welfare_to_plan"].get<double>(), 42);
  EXPECT_DOUBLE_EQ(a["pension_as_cash"].get<double>(), 24);
  EXPECT_DOUBLE_EQ(a["pension_to_plan"].get<double>(), 4);
  EXPECT_DOUBLE_EQ(a["training_to_plan"].get<double>(), 8);
  EXPECT_DOUBLE_EQ(a["total_fringe_to_plan"].get<double>(), 54);
  EXPECT_DOUBLE_EQ(a["total_fringe_as_cash"].get<double>(), 24);
  // Base pay 340, plus 54 to plans and 24 as cash.
  EXPECT_DOUBLE_EQ(a["total_package"].get<double>(), 418);

  const auto& z = report["employees"][1];
  // The line without a project and the line whose project was deleted stay separate, though both
  // read as unassigned with a null id, even where a project id is still stored.
  ASSERT_EQ(z["projects"].size(), 2u);
  for (const auto& line : z["projects"]) {
    EXPECT_TRUE(line["project_id"].is_null());
    EXPECT_EQ(line["project_name"], "Unassigned");
  }
  const json& flagged = z["projects"][0]["hours"] == 1 ? z["projects"][0] : z["projects"][1];
  EXPECT_EQ(flagged["health_welfare_to_plan"], true) << "a cash flag of 2 means a plan";
  EXPECT_EQ(flagged["pension_to_plan"], false);
  const json& zero_base = z["projects"][0]["hours"] == 3 ? z["projects"][0] : z["projects"][1];
  EXPECT_DOUBLE_EQ(zero_base["base_rate"].get<double>(), 0) << "a base rate of 0 is not replaced by the rate";
  EXPECT_DOUBLE_EQ(z["total_base_pay"].get<double>(), 20);
  // Only the one-hour line pays its pension as cash, 1 × 2. The three-hour line's goes to a plan.
  EXPECT_DOUBLE_EQ(z["pension_as_cash"].get<double>(), 2);

  const auto& t = report["totals"];
  EXPECT_DOUBLE_EQ(t["total_hours"].get<double>(), 14);
  // Adam's 418 plus Zoe's 23 + 9 = 32 makes 450.
  EXPECT_DOUBLE_EQ(t["total_package"].get<double>(),
                   a["total_package"].get<double>() + z["total_package"].get<double>());
  // Collected in the order the reply holds them, so the checks fix the first key, the last key and
  // the number of keys.
  std::vector<std::string> keys;
  for (auto& [k, v] : t.items()) keys.push_back(k);
  EXPECT_EQ(keys.front(), "total_hours");
  EXPECT_EQ(keys.back(), "total_package");
  EXPECT_EQ(keys.size(), 13u);

  // A period that ends before it starts is not an error: the employees are an empty array, not
  // null, and the totals are still there as zeros.
  auto none = ok("get_prevailing_wage_report", {{"startDate", "2024-03-31"}, {"endDate", "2024-03-01"}});
  EXPECT_EQ(none["employees"], json::array());
  EXPECT_DOUBLE_EQ(none["totals"]["total_package"].get<double>(), 0);
  // Neither date is valid, and the start date is the one reported.
  EXPECT_EQ(refused("get_prevailing_wage_report", {{"startDate", "soon"}, {"endDate", "later"}}),
            "invalid args `startDate` for command `get_prevailing_wage_report`: Start date must be a "
            "date written YYYY-MM-DD, not \"soon\".")
      << "text that is no date is refused, not read as a period";
  // This is 2 to the power of 32, too large for a 32-bit integer. Cut to 32 bits it would become 0
  // and quietly turn cash into a plan payment, so the report has to fail instead.
  exec("UPDATE payroll_wage_allocations SET pension_as_cash = 4294967296");
  // `rfind` with position 0 matches only at the very start, so this checks the prefix and leaves
  // the rest of the message open.
  EXPECT_EQ(refused("get_prevailing_wage_report", {{"startDate", "2024-03-01"}, {"endDate", "2024-03-31"}})
                .rfind("Database error: ", 0),
            0u);
  exec("UPDATE payroll_wage_allocations SET pension_as_cash = 0");
}

}  // namespace
}  // namespace velquorn::test
