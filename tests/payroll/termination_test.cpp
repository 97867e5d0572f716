// Leaving and coming back: the split of tracked hours, the final pay plan, termination with its
// final off-cycle run, and rehire.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "payroll/payroll_fixture.h"
#include "services/payroll/overtime_service.h"

namespace velquorn::test {
namespace {

using std::chrono::year_month_day;
using namespace std::chrono_literals;

// Checks split_hours on plain lists of days, then drives the final pay plan, termination and
// rehire through commands on the fixture's database. The Termination helpers prepare what the plan
// reads: worked() writes tracked time into the table, and run() takes a pay run through creation,
// approval and, if asked, processing. A plan starts the day after the last processed regular run,
// or at the hire date if there is none. Terminating with a final pay date turns such a plan into a
// draft off-cycle run.
year_month_day day(int y, unsigned m, unsigned d) {
  return year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

TEST(SplitHours, ByRule) {
  using models::DayHours;
  // 2026-01-04 is a Sunday.
  std::vector<DayHours> california_week;
  // Six days of 8 hours and a seventh of 10. Of the first 48 hours, 40 stay regular and 8 become
  // overtime. The seventh day adds 8 of overtime and 2 of double time, which gives 40, 16 and 2.
  for (unsigned d = 4; d <= 9; ++d) california_week.emplace_back(day(2026, 1, d), 8.0);
  california_week.emplace_back(day(2026, 1, 10), 10.0);
  std::vector<DayHours> two_weeks;
  // Weeks of 45 and 35 hours: the first gives 40 regular and 5 overtime, the second 35 regular, so
  // 75 and 5. Judged as one block of 80 hours, they would give 40 and 40.
  for (unsigned d = 5; d <= 9; ++d) two_weeks.emplace_back(day(2026, 1, d), 9.0);
  for (unsigned d = 12; d <= 16; ++d) two_weeks.emplace_back(day(2026, 1, d), 7.0);
  // The days of a week that began before the first day listed (Wednesday to Saturday).
  std::vector<DayHours> late_week;
  // Four days of 12 hours make 48, and the weekly limit applies in full even though the week's
  // first days are not listed: 40 and 8.
  for (unsigned d = 7; d <= 10; ++d) late_week.emplace_back(day(2026, 1, d), 12.0);
  struct Case {
    const char* what;
    const char* rule;
    std::vector<DayHours> days;
    double regular, overtime, double_time;
  };
  // In the daily_8_12 case, 13 hours split into 8 regular, 4 up to the twelfth hour and 1 beyond
  // it. Ten minutes are 0.1667 hours, rounded to 0.17. In the last case the two entries of one
  // date add up to 10 hours, split 8 and 2, while the negative day is dropped and does not lower
  // the sum.
  const std::vector<Case> cases = {
      {"13 hours in a day", "daily_8_12", {{day(2026, 1, 5), 13.0}}, 8, 4, 1},
      {"daily_8", "daily_8", {{day(2026, 1, 5), 13.0}}, 8, 5, 0},
      {"seventh day in California", "california", california_week, 40, 16, 2},
      {"weekly_40 over two weeks", "weekly_40", two_weeks, 75, 5, 0},
      {"week started before the list", "weekly_40", late_week, 40, 8, 0},
      {"none has no weekly limit", "none", late_week, 48, 0, 0},
      {"ten minutes", "weekly_40", {{day(2026, 1, 5), 10.0 / 60.0}}, 0.17, 0, 0},
      {"blank rule is weekly", "", two_weeks, 75, 5, 0},
      {"a day twice, one negative", "daily_8",
       {{day(2026, 1, 5), 6.0}, {day(2026, 1, 5), 4.0}, {day(2026, 1, 6), -3.0}}, 8, 2, 0},
  };
  for (const auto& c : cases) {
    const auto s = overtime_service::split_hours(c.rule, c.days);
    // The label tells which row of the table failed, as all rows share these three checks.
    EXPECT_DOUBLE_EQ(s.regular, c.regular) << c.what;
    EXPECT_DOUBLE_EQ(s.overtime, c.overtime) << c.what;
    EXPECT_DOUBLE_EQ(s.double_time, c.double_time) << c.what;
  }
}

class Termination : public PayrollTest {
 protected:
  json plan(std::int64_t id, const char* date) {
    return ok("plan_final_pay", {{"employeeId", id}, {"terminationDate", date}});
  }
  // Time is stored in minutes, so 600 stands for a ten-hour day.
  void worked(std::int64_t id, const std::string& date, int minutes) {
    exec(fmt::format("INSERT INTO time_entries (employee_id, entry_date, duration_minutes) VALUES "
                     "({}, '{}', {})",
                     id, date, minutes));
  }
  // The pay date is the period's end. With `process` false the run stays approved, a state the
  // plan must not count as paid.
  std::int64_t run(std::int64_t id, const char* start, const char* end, bool process,
                   bool off_cycle = false) {
    auto r = ok("create_pay_run", {{"payPeriodStart", start}, {"payPeriodEnd", end},
                                   {"payDate", end}, {"employeeIds", json::array({id})},
                                   {"offCycle", off_cycle}});
    const auto run_id = r["id"].get<std::int64_t>();
    if (off_cycle)  // an off-cycle paycheck starts without hours
      ok("update_payroll_item",
         {{"payRunId", run_id}, {"employeeId", id},
          {"input", {{"regular_hours", 8}, {"overtime_hours", 0}, {"bonus", 0}, {"commission", 0},
                     {"reimbursements", 0}, {"ytd_gross_wages", 0}}}});
    // Approval comes after the hours of an off-cycle paycheck have been entered, while the run is
    // still a draft.
    ok("approve_pay_run", {{"id", run_id}});
    if (process) ok("process_pay_run", {{"id", run_id}});
    return run_id;
  }
  json terminate(json request) { return ok("terminate_employee", {{"request", request}}); }
};

TEST_F(Termination, SalariedPlanCountsWeekdays) {
  // 5 January 2026 is a Monday, and 52000 over 2080 hours a year is 25.00 an hour.
  const auto id = employee({{"hire_date", "2026-01-05"}, {"pay_rate", 52000}});
  auto p = plan(id, "2026-01-09");
  EXPECT_EQ(p["period_start"], "2026-01-05");
  EXPECT_EQ(p["period_end"], "2026-01-09");
  // Monday to Friday are five weekdays of 8 hours.
  EXPECT_EQ(p["regular_hours"], 40.0);
  EXPECT_EQ(p["hours_from"], "workdays");
  EXPECT_TRUE(p["paid_through"].is_null());
  EXPECT_EQ(p["hourly_rate"], 25.0);
  EXPECT_EQ(p["pay_type"], "salary");
  EXPECT_EQ(plan(id, "2026-01-10")["regular_hours"], 40.0) << "Saturday adds nothing";
  // The termination date lies before the hire date, so no day is open. The period shrinks to the
  // termination date itself with no hours, so its start does not come after its end.
  auto before = plan(id, "2026-01-03");
  EXPECT_EQ(before["hours_from"], "none");
  EXPECT_EQ(before["period_start"], "2026-01-03");
  EXPECT_EQ(before["period_end"], "2026-01-03");
  EXPECT_EQ(before["regular_hours"], 0.0);
}

TEST_F(Termination, RateAndVacationPayout) {
  const auto id = employee({{"pay_rate", 50000}, {"pto_balance", 40}});
  auto p = plan(id, "2026-01-09");
  // 50000 / 2080 is kept to six decimals. The payout uses that rate: 40 x 24.038462 = 961.54,
  // whereas a rate first rounded to 24.04 would give 961.60.
  EXPECT_DOUBLE_EQ(p["hourly_rate"].get<double>(), 24.038462);
  EXPECT_DOUBLE_EQ(p["vacation_balance"].get<double>(), 40);
  EXPECT_DOUBLE_EQ(p["vacation_payout"].get<double>(), 961.54);
  exec("UPDATE employees SET pto_balance = -3 WHERE id = " + std::to_string(id));
  // The balance is held both on the employee and in the ledger, so both are set to -3. The plan
  // then shows 0 and does not charge the employee for overdrawn vacation.
  exec("UPDATE pto_ledger SET balance_after = -3 WHERE employee_id = " + std::to_string(id));
  p = plan(id, "2026-01-09");
  EXPECT_EQ(p["vacation_balance"], 0.0);
  EXPECT_EQ(p["vacation_payout"], 0.0);
  // 30 February has the right form but is no calendar day, so the check goes beyond the form.
  EXPECT_EQ(refused("plan_final_pay", {{"employeeId", 999}, {"terminationDate", "2026-02-30"}}),
            "invalid args `terminationDate` for command `plan_final_pay`: Termination date must be a "
            "date written YYYY-MM-DD, not \"2026-02-30\".")
      << "the date before the employee";
  EXPECT_EQ(refused("plan_final_pay", {{"employeeId", 999}, {"terminationDate", "2026-02-27"}}),
            "Not found: Employee 999 not found");
}

TEST_F(Termination, HourlyPlanFromTrackedTime) {
  const auto id = employee({{"pay_type", "hourly"}, {"pay_rate", 20}, {"hire_date", "2026-01-01"}});
  // Without tracked time an hourly plan has no hours to offer, yet its period still runs from the
  // hire date to the termination date.
  auto none = plan(id, "2026-01-16");
  EXPECT_EQ(none["hours_from"], "none");
  EXPECT_EQ(none["period_start"], "2026-01-01");
  EXPECT_EQ(none["period_end"], "2026-01-16");
  for (int d = 4; d <= 8; ++d) worked(id, fmt::format("2026-01-{:02}", d), 600);  // Sun to Thu
  // This day comes before the hire date. Its ten hours fall into another calendar week, so
  // counting them would show as 50 regular hours below.
  worked(id, "2025-12-31", 600);  // before the open period
  auto p = plan(id, "2026-01-16");
  EXPECT_EQ(p["hours_from"], "time_tracking");
  // The five ten-hour days lie in one Sunday-to-Saturday week: 50 hours, 40 of them regular and 10
  // overtime.
  EXPECT_EQ(p["regular_hours"], 40.0);
  EXPECT_EQ(p["overtime_hours"], 10.0);
  exec("UPDATE employees SET overtime_rule = '  ' WHERE id = " + std::to_string(id));
  EXPECT_EQ(plan(id, "2026-01-16")["overtime_hours"], 10.0) << "a blank rule reads weekly_40";
}

TEST_F(Termination, PaidThroughCountsProcessedRegularRunsOnly) {
  const auto id = employee({{"hire_date", "2026-01-05"}});
  run(id, "2026-01-05", "2026-01-16", true);
  // This run and the next both end after 16 January, so paid_through would be later if off-cycle
  // or merely approved runs counted.
  run(id, "2026-01-17", "2026-01-23", true, true);  // off-cycle
  run(id, "2026-01-19", "2026-01-30", false);       // approved only
  auto p = plan(id, "2026-01-23");
  EXPECT_EQ(p["paid_through"], "2026-01-16");
  EXPECT_EQ(p["period_start"], "2026-01-17");
  // The open period runs from Saturday 17 to Friday 23 January and holds five weekdays.
  EXPECT_EQ(p["regular_hours"], 40.0);
  // The termination date falls inside time already paid. The plan shrinks to that one day without
  // hours, so nothing is paid twice, and it still reports how far pay has gone.
  auto paid = plan(id, "2026-01-12");
  EXPECT_EQ(paid["hours_from"], "none");
  EXPECT_EQ(paid["period_start"], "2026-01-12");
  EXPECT_EQ(paid["period_end"], "2026-01-12");
  EXPECT_EQ(paid["paid_through"], "2026-01-16");
}

TEST_F(Termination, WithoutAFinalPayDate) {
  const auto id = employee({{"hire_date", "2026-01-05"}});
  // Without a final pay date the reply is null and no run is created.
  EXPECT_TRUE(terminate({{"employee_id", id}, {"termination_date", "2026-01-09"},
                         {"reason", "   "}})
                  .is_null());
  EXPECT_EQ(text("SELECT is_active || '|' || termination_date FROM employees WHERE id = ?1", id),
            "0|2026-01-09");
  // The newest entry is taken, and its text is compared exactly, so the keys must be in
  // alphabetical order. The reason made of blanks is stored as null.
  EXPECT_EQ(text("SELECT old_values || ' ' || new_values FROM audit_log WHERE table_name = "
                 "'employees' AND action = 'UPDATE' AND record_id = ?1 ORDER BY id DESC LIMIT 1",
                 id),
            R"({"is_active":true} {"is_active":false,"reason":null,"termination_date":"2026-01-09"})");
  // Terminating someone who has already left is accepted: it moves the date and writes another
  // audit entry. The reason is trimmed.
  terminate({{"employee_id", id}, {"termination_date", "2026-01-12"}, {"reason", " moved away "}});
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'employees' AND record_id = "
                 "?1 ORDER BY id DESC LIMIT 1",
                 id),
            R"({"is_active":false,"reason":"moved away","termination_date":"2026-01-12"})");
  EXPECT_EQ(count("pay_runs"), 0);
}

TEST_F(Termination, FinalOffCycleRunThenRehire) {
  const auto id = employee({{"hire_date", "2026-01-05"}, {"pto_balance", 16}});
  // The second pass terminates the same employee again. The first pass's run is still a draft, so
  // it does not count as paid and the period starts at the hire date both times.
  for (bool payout : {false, true}) {
    auto run = terminate({{"employee_id", id}, {"termination_date", "2026-01-09"},
                          {"final_pay_date", "2026-01-16"}, {"pay_out_vacation", payout}});
    // Stops here if the reply is null, because the checks below read its fields.
    ASSERT_TRUE(run.is_object()) << run.dump();
    EXPECT_EQ(run["status"], "draft");
    EXPECT_EQ(run["run_type"], "off_cycle");
    EXPECT_EQ(run["pay_period_start"], "2026-01-05");
    EXPECT_EQ(run["pay_period_end"], "2026-01-09");
    EXPECT_EQ(run["pay_date"], "2026-01-16");
    ASSERT_EQ(run["items"].size(), 1u);
    EXPECT_EQ(run["items"][0]["regular_hours"], 40.0);
    // The balance of 16 hours goes onto the paycheck when the payout is asked for, and otherwise
    // the column stays 0.
    EXPECT_EQ(run["items"][0]["vacation_hours"], payout ? 16.0 : 0.0);
  }
  // The highest id is the run of the second pass, the one with the vacation. It can be approved
  // and processed although its employee is no longer active.
  const auto final_run = integer("SELECT MAX(id) FROM pay_runs");
  ok("approve_pay_run", {{"id", final_run}});
  ok("process_pay_run", {{"id", final_run}});
  EXPECT_EQ(text("SELECT status FROM pay_runs WHERE id = ?1", final_run), "processed");

  ok("rehire_employee", {{"employeeId", id}, {"hireDate", "2026-03-02"}});
  // COALESCE is needed because joining text with NULL gives NULL in SQL, and rehiring clears the
  // date.
  EXPECT_EQ(text("SELECT is_active || '|' || COALESCE(termination_date, '-') FROM employees WHERE "
                 "id = ?1",
                 id),
            "1|-");
}

TEST_F(Termination, RefusalsLeaveTheEmployeeAsItWas) {
  const auto id = employee({{"hire_date", "2026-01-05"}});
  run(id, "2026-01-05", "2026-01-16", true);
  // Counted after the setup, so a difference later on can come only from the refused termination.
  const auto runs = count("pay_runs");
  const auto audits = count("audit_log");
  // An earlier final pay date than the year's latest processed run is refused by the creation.
  EXPECT_NE(refused("terminate_employee",
                    {{"request", {{"employee_id", id}, {"termination_date", "2026-01-20"},
                                  {"final_pay_date", "2026-01-15"}}}})
                .find("chronological order"),
            std::string::npos);
  // The employee's change and the run stand or fall together: when the run is refused, the
  // employee is still active and has no termination date.
  EXPECT_EQ(text("SELECT is_active || '|' || COALESCE(termination_date, '-') FROM employees WHERE "
                 "id = ?1",
                 id),
            "1|-");
  EXPECT_EQ(count("pay_runs"), runs);
  EXPECT_EQ(count("audit_log"), audits) << "the audit entry went with the rollback";
  struct Case {
    json request;
    std::string text;
  };
  // The first request is wrong in three ways, and the termination date is reported ahead of the
  // final pay date and the unknown employee.
  const std::vector<Case> cases = {
      {{{"employee_id", 999}, {"termination_date", "2026-1-20"}, {"final_pay_date", "x"}},
       "invalid args `request` for command `terminate_employee`: Termination date must be a date "
       "written YYYY-MM-DD, not \"2026-1-20\"."},
      {{{"employee_id", 999}, {"termination_date", "2026-01-20"}, {"final_pay_date", "2026-01-23"}},
       "Not found: Employee 999 not found"},
      {{{"employee_id", id}, {"termination_date", "2026-01-20"}, {"final_pay_date", "2026-02-30"}},
       "invalid args `request` for command `terminate_employee`: Final pay date must be a date "
       "written YYYY-MM-DD, not \"2026-02-30\"."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused("terminate_employee", {{"request", c.request}}), c.text);
  EXPECT_EQ(integer("SELECT is_active FROM employees WHERE id = ?1", id), 1);

  // Paid through the termination date: the final run covers that one day without hours.
  auto last = terminate({{"employee_id", id}, {"termination_date", "2026-01-14"},
                         {"final_pay_date", "2026-01-16"}});
  // The final pay date equals that of the last processed run and is accepted, so the chronological
  // rule turns away earlier dates but not the same day.
  EXPECT_EQ(last["pay_period_start"], "2026-01-14");
  EXPECT_EQ(last["pay_period_end"], "2026-01-14");
  EXPECT_EQ(last["items"][0]["regular_hours"], 0.0);
}

}  // namespace
}  // namespace velquorn::test
