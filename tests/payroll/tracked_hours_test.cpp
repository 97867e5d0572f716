// Hours from time tracking: the overtime rules' split of a period's days, and get_tracked_hours
// over a run's pay period.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/dates.h"
#include "payroll/payroll_fixture.h"
#include "services/payroll/overtime_service.h"

namespace velquorn::test {
namespace {

using models::DayHours;

// 2024-06-02 is a Sunday, 2024-06-08 the Saturday of its week.
std::vector<DayHours> days(const std::string& first, std::vector<double> hours) {
  // Gives consecutive days their hours, starting at `first`. An entry of 0 still takes up its
  // date, which moves the later hours along.
  std::vector<DayHours> out;
  // The parsed date is dereferenced unchecked, so `first` must be a real date. Counting in
  // sys_days carries over month ends: three days after 2024-07-29 is 2024-08-01.
  auto day = std::chrono::sys_days{*dates::parse(first)};
  for (const double h : hours) {
    out.push_back({std::chrono::year_month_day{day}, h});
    day += std::chrono::days{1};
  }
  return out;
}

// Appends the second list as it is, without sorting or merging. That lets a case leave a gap
// between dates or name one date twice.
std::vector<DayHours> operator+(std::vector<DayHours> a, const std::vector<DayHours>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Overtime can come from the day or from the week. Under daily_8, six days of 8 hours have no
// daily overtime, yet the week's 48 hours leave 8 over 40. The week across a month's end has 48
// hours as well; split by month it would have 36 and 12 and no overtime.
TEST(SplitHours, EachRuleOnItsWeeks) {
  struct Case {
    const char* what;
    const char* rule;
    std::vector<DayHours> days;
    double regular, overtime, double_time;
  };
  // The seven-day week has 58 hours. Under daily_8_12 the last day gives 2 hours of overtime, and
  // the remaining 56 are cut to 40, so overtime is 18. California treats the seventh worked day
  // apart: 8 hours of overtime and 2 of double time, plus the 8 over 40 from the other days.
  const std::vector<Case> cases = {
      {"one day of 13 hours", "daily_8_12", days("2024-06-03", {13}), 8, 4, 1},
      {"the same day, daily overtime only", "daily_8", days("2024-06-03", {13}), 8, 5, 0},
      {"the same day, weekly only", "weekly_40", days("2024-06-03", {13}), 13, 0, 0},
      {"exactly 8 and 12 are not over", "daily_8_12", days("2024-06-03", {8, 12}), 16, 4, 0},
      {"five days of 10", "weekly_40", days("2024-06-03", {10, 10, 10, 10, 10}), 40, 10, 0},
      {"six days of 8 under daily_8", "daily_8", days("2024-06-02", {8, 8, 8, 8, 8, 8}), 40, 8, 0},
      {"a seventh day in California", "california", days("2024-06-02", {8, 8, 8, 8, 8, 8, 10}), 40, 16, 2},
      {"the same week under daily_8_12", "daily_8_12", days("2024-06-02", {8, 8, 8, 8, 8, 8, 10}), 40, 18, 0},
      {"six worked days have no seventh", "california",
       days("2024-06-02", {8, 8, 8, 8, 8}) + days("2024-06-08", {10}), 40, 10, 0},
      {"two weeks of 30 are judged apart", "weekly_40",
       days("2024-06-03", {6, 6, 6, 6, 6}) + days("2024-06-10", {6, 6, 6, 6, 6}), 60, 0, 0},
      {"a week across the turn of a month", "weekly_40", days("2024-07-29", {12, 12, 12, 12}), 40, 8, 0},
      {"none", "none", days("2024-06-03", {12, 12, 12, 12, 12}), 60, 0, 0},
      {"ten minutes", "weekly_40", days("2024-06-03", {10.0 / 60}), 0.17, 0, 0},
      {"a rule in capitals is weekly only", "Daily_8", days("2024-06-03", {10}), 10, 0, 0},
      {"a rule with a space in front", " daily_8", days("2024-06-03", {10}), 10, 0, 0},
      {"one date given twice is one day", "daily_8", days("2024-06-03", {5}) + days("2024-06-03", {5}), 8, 2, 0},
      {"days of no or negative hours drop out", "california",
       days("2024-06-02", {0, 8, 8, 8, 8, 8, 10}) + days("2024-06-02", {-3}), 40, 10, 0},
      {"no days", "weekly_40", {}, 0, 0, 0},
  };
  // Rule names must match exactly: "Daily_8" and " daily_8" are judged by the week, so 10 hours
  // stay regular. A day of no or negative hours does not count as worked, so the Saturday after it
  // is no seventh day.
  for (const Case& c : cases) {
    const auto s = overtime_service::split_hours(c.rule, c.days);
    EXPECT_DOUBLE_EQ(s.regular, c.regular) << c.what;
    EXPECT_DOUBLE_EQ(s.overtime, c.overtime) << c.what;
    EXPECT_DOUBLE_EQ(s.double_time, c.double_time) << c.what;
  }
}

class TrackedHours : public PayrollTest {
 protected:
  // Writes straight to the table, which takes the date as plain text; the entry dated
  // "2024-06-11x" below depends on that.
  void log_time(std::int64_t employee_id, const std::string& date, std::int64_t minutes) {
    exec(fmt::format("INSERT INTO time_entries (employee_id, entry_date, duration_minutes) VALUES ({}, '{}', {})",
                     employee_id, date, minutes));
  }
};

TEST_F(TrackedHours, APeriodsTimeIsSplitPerEmployee) {
  const auto weekly = employee({{"first_name", "Ann"}, {"state", "TX"}});
  const auto blank = employee({{"first_name", "Ben"}, {"state", "TX"}});
  const auto capital = employee({{"first_name", "Cy"}, {"state", "TX"}});
  const auto idle = employee({{"first_name", "Dee"}, {"state", "TX"}});
  const auto zero = employee({{"first_name", "Eli"}, {"state", "TX"}});
  // A blank rule is replaced by weekly_40 in the reply, while the unknown spelling below is
  // reported as stored.
  exec(fmt::format("UPDATE employees SET overtime_rule = '  ' WHERE id = {}", blank));
  exec(fmt::format("UPDATE employees SET overtime_rule = 'Daily_8' WHERE id = {}", capital));
  // The period runs from Wednesday 2024-06-05 to 2024-06-18.
  auto run = ok("create_pay_run", {{"payPeriodStart", "2024-06-05"}, {"payPeriodEnd", "2024-06-18"},
                                   {"payDate", "2024-06-21"},
                                   {"employeeIds", {weekly, blank, capital, idle, zero}}});
  // Ann: 45 hours in the first calendar week, 20 of them before the period.
  for (const char* d : {"2024-06-03", "2024-06-04"}) log_time(weekly, d, 600);
  for (const char* d : {"2024-06-05", "2024-06-06"}) log_time(weekly, d, 600);
  log_time(weekly, "2024-06-07", 150);
  // A second entry for the same day: the two make 5 hours and count as one day worked. Ann thus
  // has 10 + 10 + 5 = 25 hours over three days.
  log_time(weekly, "2024-06-07", 150);
  log_time(weekly, "2024-06-19", 600);  // after the period
  // Ben: ten minutes; his rule is blank.
  log_time(blank, "2024-06-10", 10);
  // Cy: 10 hours in a day under a rule that differs from daily_8 in case; a date that is no day.
  log_time(capital, "2024-06-11", 600);
  // As text this date sorts inside the period, so comparing strings would not keep it out; it is
  // dropped because it does not parse.
  log_time(capital, "2024-06-11x", 600);
  // Dee: time only outside the period. Eli: a day of no minutes.
  log_time(idle, "2024-06-04", 480);
  log_time(zero, "2024-06-12", 0);

  const auto hours = ok("get_tracked_hours", {{"payRunId", run["id"]}});
  // Four of the five employees are expected, since Dee has no entry within the period.
  ASSERT_EQ(hours.size(), 4u) << hours.dump();
  std::map<std::int64_t, json> by_employee;
  // Keyed by employee so that these checks do not depend on the order of the reply, which is
  // checked separately below.
  for (const auto& h : hours) by_employee[h["employee_id"].get<std::int64_t>()] = h;
  // Comparing the text is stricter than comparing the values, as 25 and 25.0 are equal in JSON but
  // print differently. Overtime is 0 because hours before the period are left out, even though
  // Ann's whole week has 45.
  EXPECT_EQ(by_employee[weekly].dump(),
            json({{"employee_id", weekly},
                  {"rule", "weekly_40"},
                  {"days_worked", 3},
                  {"total_hours", 25.0},
                  {"split", {{"regular", 25.0}, {"overtime", 0.0}, {"double_time", 0.0}}}})
                .dump());
  EXPECT_EQ(by_employee[blank]["rule"], "weekly_40");
  EXPECT_DOUBLE_EQ(by_employee[blank]["total_hours"].get<double>(), 0.17);
  EXPECT_DOUBLE_EQ(by_employee[blank]["split"]["regular"].get<double>(), 0.17);
  EXPECT_EQ(by_employee[capital]["rule"], "Daily_8");
  EXPECT_EQ(by_employee[capital]["days_worked"], 1) << "the date that is no day is skipped";
  // Under daily_8 this day would split into 8 and 2; all ten hours stay regular because the
  // capital letter makes it another rule.
  EXPECT_DOUBLE_EQ(by_employee[capital]["split"]["regular"].get<double>(), 10);
  // Uses count() because the map's [] would add an empty entry for a missing employee.
  EXPECT_EQ(by_employee.count(idle), 0u);
  // An entry of zero minutes is enough to be listed with one day worked, unlike having no entry at
  // all.
  EXPECT_EQ(by_employee[zero]["days_worked"], 1);
  EXPECT_DOUBLE_EQ(by_employee[zero]["total_hours"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(by_employee[zero]["split"]["regular"].get<double>(), 0);
  // The run's order is the loader's: the reply follows it.
  std::vector<std::int64_t> order;
  for (const auto& h : hours) order.push_back(h["employee_id"]);
  std::vector<std::int64_t> loaded;
  const json stored = ok("get_pay_run", {{"id", run["id"]}});
  // Dee is left out because the run includes her but the reply does not.
  for (const auto& item : stored["items"])
    if (item["employee_id"] != idle) loaded.push_back(item["employee_id"]);
  EXPECT_EQ(order, loaded);

  EXPECT_EQ(refused("get_tracked_hours", {{"payRunId", 999}}), "Not found: Pay run 999 not found");
  EXPECT_EQ(count("pay_runs"), 1) << "nothing is written";
}

}  // namespace
}  // namespace velquorn::test
