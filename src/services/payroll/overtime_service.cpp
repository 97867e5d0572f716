/*
 * Splits worked hours into regular, overtime and double time by an employee's overtime rule.
 * build_tracked_hours reads a pay run's time entries as one total per employee and day and hands
 * each employee's days to split_hours. That groups them into weeks, lets split_week apply the rule
 * to each week and adds up the results. Hours stay unrounded until those sums are complete.
 */
#include "services/payroll/overtime_service.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "models/row_read.h"
#include "services/payroll/payroll_loaders.h"

namespace velquorn::overtime_service {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr double kWeeklyLimit = 40;

// To hundredths, halves away from zero.
double hundredths(double hours) { return money::round_cents(hours); }

// c_encoding counts Sunday as 0, so weeks run from Sunday to Saturday: a Wednesday is 3 and goes
// back three days.
sys_days week_start(sys_days day) {
  return day - days{std::chrono::weekday(day).c_encoding()};
}

struct WeekSplit {
  double regular = 0, overtime = 0, double_time = 0;
};

// Takes the hours of one week's worked days in date order. Hours paid at a daily premium are kept
// out of the weekly sum, so no hour counts twice: under "daily_8", five days of 10 hours give 10
// of overtime and a weekly sum of 40, which adds none. A rule not named here falls to the last
// branch and has just the weekly limit.
WeekSplit split_week(std::string_view rule, const std::vector<double>& hours_by_day) {
  WeekSplit out;
  if (rule == "none") {
    for (const double h : hours_by_day) out.regular += h;
    return out;
  }
  // Days without hours are not in the list, so seven entries mean that every day of the week was
  // worked, and index 6 is the Saturday.
  const bool seven_days = hours_by_day.size() == 7;
  double weekly = 0;
  for (std::size_t i = 0; i < hours_by_day.size(); ++i) {
    const double h = hours_by_day[i];
    if (rule == "california" && seven_days && i == 6) {
      // On that seventh day no hour is regular: 10 hours give 8 of overtime and 2 of double time,
      // and nothing goes to the weekly sum.
      out.overtime += std::min(h, 8.0);
      out.double_time += std::max(h - 8, 0.0);
    } else if (rule == "daily_8") {
      const double o = std::max(h - 8, 0.0);
      out.overtime += o;
      weekly += h - o;
    } else if (rule == "daily_8_12" || rule == "california") {
      // A day of 14 hours gives 2 of double time, 4 of overtime and 8 towards the week.
      const double d = std::max(h - 12, 0.0);
      const double o = std::max(std::min(h, 12.0) - 8, 0.0);
      out.double_time += d;
      out.overtime += o;
      weekly += h - o - d;
    } else {
      weekly += h;
    }
  }
  // Weekly overtime is added to what the days already earned: a weekly sum of 46 leaves 40 regular
  // and adds 6.
  if (weekly > kWeeklyLimit) {
    out.regular = kWeeklyLimit;
    out.overtime += weekly - kWeeklyLimit;
  } else {
    out.regular = weekly;
  }
  return out;
}

}  // namespace

models::HoursSplit split_hours(std::string_view rule, const std::vector<models::DayHours>& days_in) {
  // Week start -> (day -> hours); both maps keep ascending order.
  std::map<sys_days, std::map<sys_days, double>> weeks;
  for (const auto& d : days_in) {
    // Drops days of zero or negative hours, and NaN as well. A day kept with 0 hours would count
    // towards the seven that the California rule looks for.
    if (!(d.hours > 0)) continue;
    const sys_days day{d.date};
    // Two entries for the same date add up to one day, so the daily limits apply to their sum.
    weeks[week_start(day)][day] += d.hours;
  }
  double regular = 0, overtime = 0, double_time = 0;
  for (const auto& [start, by_day] : weeks) {
    std::vector<double> hours;
    hours.reserve(by_day.size());
    for (const auto& [day, h] : by_day) hours.push_back(h);
    const WeekSplit w = split_week(rule, hours);
    regular += w.regular;
    overtime += w.overtime;
    double_time += w.double_time;
  }
  // Rounding once per total keeps small remainders, such as those of minutes turned into hours,
  // from adding up day by day.
  return {hundredths(regular), hundredths(overtime), hundredths(double_time)};
}

Result<std::vector<models::TrackedHours>> build_tracked_hours(db::Database& db, std::int64_t pay_run_id) {
  auto run = payroll_loaders::load_pay_run_with_items(db, pay_run_id);
  if (!run) return fail(run.error());
  // The days of the period of every paycheck's employee, with the employee's rule, in one read.
  struct Worked {
    std::string rule;
    std::vector<models::DayHours> days;
  };
  std::map<std::int64_t, Worked> worked;
  {
    auto c = db.lock();
    // The grouping gives one row per employee and day, whatever the number of entries on that day.
    // The period's first and last day are both included.
    auto walked = db::query_each(
        c,
        "SELECT t.employee_id, COALESCE(e.overtime_rule, 'weekly_40'), t.entry_date, "
        "SUM(t.duration_minutes) FROM time_entries t JOIN employees e ON e.id = t.employee_id "
        "WHERE t.employee_id IN (SELECT employee_id FROM payroll_items WHERE pay_run_id = ?1) AND "
        "t.entry_date >= ?2 AND t.entry_date <= ?3 GROUP BY t.employee_id, t.entry_date",
        [&](const db::Statement& row) -> Status {
          std::int64_t employee_id = 0, minutes = 0;
          std::string rule, date;
          VQ_READ(employee_id, models::rows::int64(row, 0));
          VQ_READ(rule, models::rows::text(row, 1));
          VQ_READ(date, models::rows::text(row, 2));
          VQ_READ(minutes, models::rows::int64(row, 3));
          const auto day = dates::parse(date);
          if (!day) return {};  // a date that is no day counts for nothing
          auto& w = worked[employee_id];
          w.rule = std::move(rule);
          w.days.push_back({*day, static_cast<double>(minutes) / 60.0});
          return {};
        },
        pay_run_id, run->pay_period_start, run->pay_period_end);
    if (!walked) return fail(walked.error());
  }
  std::vector<models::TrackedHours> out;
  for (const auto& item : run->items) {
    const auto found = worked.find(item.employee_id);
    // An employee on the run without usable time entries gets no result, so the output can be
    // shorter than the run's items; it keeps their order.
    if (found == worked.end() || found->second.days.empty()) continue;
    const auto& [stored, days] = found->second;
    // The query replaces a NULL rule; this does the same for one that is empty or just white
    // space, so that the reported rule names the one applied.
    const std::string rule = unicode::trim_white_space(stored).empty() ? "weekly_40" : stored;
    double total = 0;
    for (const auto& d : days) total += d.hours;
    models::TrackedHours t;
    t.employee_id = item.employee_id;
    t.rule = rule;
    t.days_worked = static_cast<std::int64_t>(days.size());
    t.total_hours = hundredths(total);
    t.split = split_hours(rule, days);
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace velquorn::overtime_service
