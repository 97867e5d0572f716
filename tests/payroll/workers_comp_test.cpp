// Workers' compensation classes, the employees' classes and the payroll report by class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/payroll_fixture.h"

namespace velquorn::test {
namespace {

// Drives the workers' compensation commands and checks their stored rows, error texts and report
// figures. The helpers save a class, put an employee in it, take a pay run through to processed
// and fetch the report for March 2026. The report joins these steps: it picks processed runs by
// pay date, groups their paychecks by the employee's present class, and takes tips and, unless
// told otherwise, the overtime premium out of gross wages before applying the class rate.
class WorkersComp : public PayrollTest {
 protected:
  std::int64_t save(json cls) { return ok("save_workers_comp_class", {{"class", cls}}).get<std::int64_t>(); }
  // class_id is json rather than a number so that a test can pass null, which takes the employee
  // out of any class.
  void assign(std::int64_t employee_id, json class_id) {
    ok("set_employee_workers_comp_class", {{"employeeId", employee_id}, {"classId", class_id}});
  }
  // A processed run paying `input` to each employee.
  void pay(json ids, const char* pay_date, json input) {
    // The period dates stay fixed; pay_date is what decides whether the report includes the run.
    auto run = ok("create_pay_run", {{"payPeriodStart", "2026-03-01"}, {"payPeriodEnd", "2026-03-13"},
                                     {"payDate", pay_date}, {"employeeIds", ids}});
    const auto id = run["id"].get<std::int64_t>();
    // Hours are entered while the run is still a draft, then it is approved and processed in that
    // order.
    for (const auto& e : ids)
      ok("update_payroll_item", {{"payRunId", id}, {"employeeId", e}, {"input", input}});
    ok("approve_pay_run", {{"id", id}});
    ok("process_pay_run", {{"id", id}});
  }
  json report(bool include_premium, const char* end = "2026-03-31") {
    return ok("get_workers_comp_report", {{"startDate", "2026-03-01"}, {"endDate", end},
                                          {"includeOvertimePremium", include_premium}});
  }
};

TEST_F(WorkersComp, ClassesAreCheckedTrimmedAndKeptWhileUsed) {
  // Both fields are bad here, and the message shows that the code is checked before the rate.
  EXPECT_EQ(refused("save_workers_comp_class", {{"class", {{"code", "  "}, {"rate_per_100", -1}}}}),
            "Validation error: Enter the class code from your policy, e.g. 8810.");
  EXPECT_EQ(refused("save_workers_comp_class", {{"class", {{"code", "8810"}, {"rate_per_100", -0.01}}}}),
            "Validation error: The rate can't be negative.");
  // A missing rate is refused by field name and does not count as 0, although an explicit 0 is
  // accepted below.
  EXPECT_NE(refused("save_workers_comp_class", {{"class", {{"code", "8810"}}}}).find("rate_per_100"),
            std::string::npos);
  EXPECT_EQ(count("workers_comp_classes"), 0);

  const auto clerical = save({{"code", " 8810 "}, {"description", "  Clerical "}, {"state", " oh "},
                              {"rate_per_100", 0}});
  // Upper-casing must handle full Unicode, since ß becomes two letters; a byte-by-byte conversion
  // would leave it as it is. The blank description is stored as null, not as an empty string.
  const auto yard = save({{"code", "5606"}, {"description", "  "}, {"state", "straße"},
                          {"rate_per_100", 2.15}, {"is_active", false}});
  auto classes = ok("get_workers_comp_classes");
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[0]["code"], "5606") << "by code";
  EXPECT_TRUE(classes[0]["description"].is_null());
  EXPECT_EQ(classes[0]["state"], "STRASSE");
  EXPECT_EQ(classes[0]["is_active"], false);
  EXPECT_EQ(classes[1]["code"], "8810");
  EXPECT_EQ(classes[1]["description"], "Clerical");
  EXPECT_EQ(classes[1]["state"], "OH");
  // The id passed in is returned even though no row matched, so a returned id does not prove that
  // the class exists.
  EXPECT_EQ(save({{"id", 999}, {"code", "1"}, {"rate_per_100", 1}}), 999);
  EXPECT_EQ(count("workers_comp_classes"), 2) << "an unknown id changes nothing";

  const auto a = employee();
  const auto b = employee({{"first_name", "Bea"}});
  assign(a, clerical);
  EXPECT_EQ(ok("get_employee_workers_comp_class", {{"employeeId", a}}), clerical);
  EXPECT_TRUE(ok("get_employee_workers_comp_class", {{"employeeId", b}}).is_null());
  assign(b, clerical);
  EXPECT_EQ(refused("delete_workers_comp_class", {{"id", clerical}}),
            "Validation error: 2 employees are still in this class. Move them to another class "
            "first, or mark it inactive.");
  assign(b, yard);  // an inactive class may still be assigned
  // Moving b left one employee, which also changes the wording to the singular.
  EXPECT_EQ(refused("delete_workers_comp_class", {{"id", clerical}}),
            "Validation error: 1 employee is still in this class. Move them to another class "
            "first, or mark it inactive.");
  assign(a, nullptr);
  // Leaving classId out acts like null, and clearing an employee who has no class succeeds.
  ok("set_employee_workers_comp_class", {{"employeeId", a}});  // no row is no error
  ok("delete_workers_comp_class", {{"id", clerical}});
  ok("delete_workers_comp_class", {{"id", 999}});
  // Deleting an unknown class passes quietly, but assigning one is refused, so no employee can
  // point at a class that does not exist.
  EXPECT_EQ(refused("set_employee_workers_comp_class", {{"employeeId", a}, {"classId", 999}}),
            "Not found: Workers' comp class 999 not found");
  EXPECT_EQ(count("workers_comp_classes"), 1);
}

TEST_F(WorkersComp, ReportTakesTheOvertimePremiumAndTipsOut) {
  EXPECT_EQ(report(false)["lines"], json::array());
  EXPECT_EQ(report(false)["total_premium"], 0.0);
  const auto code = save({{"code", "5606"}, {"rate_per_100", 2.0}});
  const auto a = employee({{"pay_type", "hourly"}, {"pay_rate", 25}});
  const auto b = employee({{"first_name", "Bea"}, {"pay_type", "hourly"}, {"pay_rate", 25},
                           {"overtime_multiplier", 1.0}});
  // Lou gets no class, and so supplies the report's second line, the one with a null class_id.
  const auto loose = employee({{"first_name", "Lou"}});
  assign(a, code);
  assign(b, code);
  const json input = {{"regular_hours", 80}, {"overtime_hours", 10}, {"double_time_hours", 4},
                      {"bonus", 0}, {"commission", 0}, {"reimbursements", 0},
                      {"ytd_gross_wages", 0}, {"tips", 200}};
  pay(json::array({a, b, loose}), "2026-03-31", input);
  // This run stays a draft with a pay date inside the report period. The employee count and gross
  // below would be off if unprocessed runs were included.
  ok("create_pay_run", {{"payPeriodStart", "2026-03-14"}, {"payPeriodEnd", "2026-03-27"},
                        {"payDate", "2026-03-31"}, {"employeeIds", json::array({a})}});

  // b is paid overtime at 1.0, but a multiplier not above 1 reads as 1.5 for the premium: a
  // third of overtime pay, and half of double-time pay at 2.0.
  const double gross_ab = real("SELECT SUM(gross_pay) FROM payroll_items pi JOIN pay_runs pr ON "
                               "pr.id = pi.pay_run_id WHERE pr.status = 'processed' AND "
                               "pi.employee_id IN (?1, ?2)",
                               a, b);
  EXPECT_DOUBLE_EQ(real("SELECT overtime_pay FROM payroll_items WHERE employee_id = ?1", a), 375);
  EXPECT_DOUBLE_EQ(real("SELECT overtime_pay FROM payroll_items WHERE employee_id = ?1", b), 250);
  EXPECT_DOUBLE_EQ(real("SELECT double_time_pay FROM payroll_items WHERE employee_id = ?1", a), 200);
  // At 1.5 times pay, a third is premium: 375 / 3 = 125 and 250 / 3 = 83.33. At double time, half
  // is: 100 for each employee. Together that is 408.33.
  const double premium_ab = 375.0 / 3 + 200.0 / 2 + 250.0 / 3 + 200.0 / 2;  // 408.33
  auto r = report(false);
  ASSERT_EQ(r["lines"].size(), 2u);
  const auto& line = r["lines"][0];
  EXPECT_EQ(line["class_id"], code);
  EXPECT_EQ(line["employee_count"], 2);
  EXPECT_DOUBLE_EQ(line["gross_wages"].get<double>(), gross_ab);
  EXPECT_DOUBLE_EQ(line["overtime_premium"].get<double>(), 408.33);
  EXPECT_DOUBLE_EQ(line["tips"].get<double>(), 400);
  // premium_ab keeps its fraction of a cent while the report's figures are rounded, so the
  // comparison allows half a cent.
  EXPECT_NEAR(line["reportable_payroll"].get<double>(), gross_ab - premium_ab - 400, 0.005);
  EXPECT_NEAR(line["premium"].get<double>(),
              line["reportable_payroll"].get<double>() / 100 * 2.0, 0.005);
  const auto& none = r["lines"][1];
  // Unclassed pay is still reported, after the classed line, with a rate and premium of 0, and it
  // counts towards total_reportable.
  EXPECT_TRUE(none["class_id"].is_null() && none["code"].is_null());
  EXPECT_EQ(none["rate_per_100"], 0.0);
  EXPECT_EQ(none["premium"], 0.0);
  EXPECT_DOUBLE_EQ(r["total_reportable"].get<double>(),
                   line["reportable_payroll"].get<double>() + none["reportable_payroll"].get<double>());

  auto with = report(true);
  // With the premium included, nothing is deducted for overtime and the column reads 0; the 400 of
  // tips still comes out.
  EXPECT_EQ(with["lines"][0]["overtime_premium"], 0.0);
  EXPECT_DOUBLE_EQ(with["lines"][0]["reportable_payroll"].get<double>(), gross_ab - 400);
  // The end date is inclusive: pay dated March 31 is in a report ending that day and absent from
  // one ending March 30.
  EXPECT_EQ(report(false, "2026-03-30")["lines"], json::array()) << "paid after the period";

  // The class is the employee's class now: moving b moves b's paychecks.
  assign(b, nullptr);
  auto moved = report(false);
  EXPECT_EQ(moved["lines"][0]["employee_count"], 1);
  // b now joins Lou on the unclassed line, although no paycheck was changed. A report for a past
  // period can therefore differ after a reassignment.
  EXPECT_EQ(moved["lines"][1]["employee_count"], 2);
}

}  // namespace
}  // namespace velquorn::test
