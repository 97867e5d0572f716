#include "services/payroll/overtime_service.h"

#include <algorithm>
#include <map>

#include "common/money.h"

namespace velquorn::overtime_service {

namespace {
using std::chrono::sys_days;
using std::chrono::weekday;

sys_days week_start(std::chrono::year_month_day day) {
  const sys_days d{day};
  return d - (weekday{d} - std::chrono::Sunday);
}
}  // namespace

HoursSplit split_hours(std::string_view rule, const std::vector<DayHours>& days) {
  std::map<sys_days, double> by_day;
  for (const auto& [day, hours] : days)
    if (day.ok()) by_day[sys_days{day}] += hours;

  // Week start -> the week's worked days in date order.
  std::map<sys_days, std::vector<double>> weeks;
  for (const auto& [day, hours] : by_day)
    if (hours > 0) weeks[week_start(std::chrono::year_month_day{day})].push_back(hours);

  const bool daily_8 = rule == "daily_8";
  const bool daily_8_12 = rule == "daily_8_12" || rule == "california";
  HoursSplit total;
  for (const auto& [start, worked] : weeks) {
    HoursSplit week;
    const bool seventh_day_rule = rule == "california" && worked.size() == 7;
    for (std::size_t i = 0; i < worked.size(); ++i) {
      const double h = worked[i];
      if (seventh_day_rule && i == 6) {
        week.overtime += std::min(h, 8.0);
        week.double_time += std::max(h - 8.0, 0.0);
      } else if (daily_8_12) {
        week.regular += std::min(h, 8.0);
        week.overtime += std::clamp(h - 8.0, 0.0, 4.0);
        week.double_time += std::max(h - 12.0, 0.0);
      } else if (daily_8) {
        week.regular += std::min(h, 8.0);
        week.overtime += std::max(h - 8.0, 0.0);
      } else {
        week.regular += h;
      }
    }
    if (rule != "none" && week.regular > 40) {
      week.overtime += week.regular - 40;
      week.regular = 40;
    }
    total.regular += week.regular;
    total.overtime += week.overtime;
    total.double_time += week.double_time;
  }
  return {money::round_cents(total.regular), money::round_cents(total.overtime),
          money::round_cents(total.double_time)};
}

}  // namespace velquorn::overtime_service
