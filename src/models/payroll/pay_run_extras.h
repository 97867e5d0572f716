#pragma once
// What the pay-run page reads besides the run itself: the hours time tracking gives each
// paycheck, split by the employee's overtime rule, and the prevailing-wage and fringe report.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// One calendar day's hours (minutes / 60, unrounded).
struct DayHours {
  std::chrono::year_month_day date;
  double hours = 0;
};

// Each figure in hours, to hundredths.
struct HoursSplit {
  double regular = 0;
  double overtime = 0;
  double double_time = 0;
};
VQ_RECORD(HoursSplit, no_rows, VQ_REQ(regular), VQ_REQ(overtime), VQ_REQ(double_time));

struct TrackedHours {
  std::int64_t employee_id = 0;
  std::string rule;  // the rule applied, as stored ("weekly_40" for a blank one)
  std::int64_t days_worked = 0;
  double total_hours = 0;
  HoursSplit split;
};
VQ_RECORD(TrackedHours, no_rows, VQ_REQ(employee_id), VQ_REQ(rule), VQ_REQ(days_worked),
          VQ_REQ(total_hours), VQ_REQ(split));

// One allocation of a paycheck. Each `_to_plan` flag is true when that fringe went to a plan.
struct PrevailingWageLine {
  std::optional<std::int64_t> project_id;
  std::string project_name;
  std::optional<std::string> work_state;
  double hours = 0;
  double base_rate = 0;
  double base_pay = 0;
  double health_welfare_rate = 0;
  bool health_welfare_to_plan = true;
  double pension_rate = 0;
  bool pension_to_plan = true;
  double training_rate = 0;
  bool training_to_plan = true;
  double other_fringe_rate = 0;
  bool other_fringe_to_plan = true;
  double total_package_rate = 0;
  double total_amount = 0;
};
VQ_RECORD(PrevailingWageLine, no_rows, VQ_OPT(project_id), VQ_REQ(project_name), VQ_OPT(work_state),
          VQ_REQ(hours), VQ_REQ(base_rate), VQ_REQ(base_pay), VQ_REQ(health_welfare_rate),
          VQ_REQ(health_welfare_to_plan), VQ_REQ(pension_rate), VQ_REQ(pension_to_plan),
          VQ_REQ(training_rate), VQ_REQ(training_to_plan), VQ_REQ(other_fringe_rate),
          VQ_REQ(other_fringe_to_plan), VQ_REQ(total_package_rate), VQ_REQ(total_amount));

// The amounts an employee and the whole report add up; never rounded.
struct PrevailingWageTotals {
  double total_hours = 0;
  double total_base_pay = 0;
  double health_welfare_to_plan = 0;
  double health_welfare_as_cash = 0;
  double pension_to_plan = 0;
  double pension_as_cash = 0;
  double training_to_plan = 0;
  double training_as_cash = 0;
  double other_fringe_to_plan = 0;
  double other_fringe_as_cash = 0;
  double total_fringe_to_plan = 0;
  double total_fringe_as_cash = 0;
  double total_package = 0;
};
VQ_FIELDS(PrevailingWageTotals, VQ_REQ(total_hours), VQ_REQ(total_base_pay),
          VQ_REQ(health_welfare_to_plan), VQ_REQ(health_welfare_as_cash), VQ_REQ(pension_to_plan),
          VQ_REQ(pension_as_cash), VQ_REQ(training_to_plan), VQ_REQ(training_as_cash),
          VQ_REQ(other_fringe_to_plan), VQ_REQ(other_fringe_as_cash), VQ_REQ(total_fringe_to_plan),
          VQ_REQ(total_fringe_as_cash), VQ_REQ(total_package));
VQ_RECORD(PrevailingWageTotals, no_rows, VQ_GROUP(PrevailingWageTotals));

// An employee: its id and name, its thirteen amounts, then its lines, in one flat object.
struct PrevailingWageEmployee : PrevailingWageTotals {
  std::int64_t employee_id = 0;
  std::string employee_name;
  std::vector<PrevailingWageLine> projects;
};
VQ_REPLY(PrevailingWageEmployee, no_rows, VQ_OUT(employee_id), VQ_OUT(employee_name),
         VQ_GROUP(PrevailingWageTotals), VQ_OUT(projects));

struct PrevailingWageReport {
  Date start_date;
  Date end_date;
  std::vector<PrevailingWageEmployee> employees;
  PrevailingWageTotals totals;
};
VQ_REPLY(PrevailingWageReport, no_rows, VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(employees),
         VQ_OUT(totals));

}  // namespace velquorn::models
