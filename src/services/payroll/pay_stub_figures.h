#pragma once
// What a paycheck's stub shows: each kind of earnings, tax and deduction and each adjustment to
// net pay with this paycheck's amount and the year to date, the three totals, and the run's
// leave. Only reads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/payroll/pay_run.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::paycheck_service {

struct StubLine {
  std::string label;
  std::optional<double> hours;  // hour-based earnings only, when not zero
  double current = 0;           // to cents
  double ytd = 0;               // to cents
};

struct PtoSummary {
  double vacation_accrued = 0;
  double vacation_used = 0;
  double vacation_left = 0;
  double sick_used = 0;
  double sick_left = 0;
};

struct StubFigures {
  std::vector<StubLine> earnings;
  std::vector<StubLine> deductions;
  std::vector<StubLine> adjustments;
  StubLine gross_total;
  StubLine deductions_total;
  StubLine net_total;
  std::optional<PtoSummary> pto;
};

// The year to date takes the processed runs of the pay date's calendar year up to and including
// its day. Lines that are zero now and for the year are left out.
Result<StubFigures> build_stub_figures(db::Database& db, const models::PayRun& run,
                                       const models::PayrollItem& item);

// The employee's leave on the run; none without accrual or used rows.
Result<std::optional<PtoSummary>> load_run_pto_summary(db::Database& db, std::int64_t pay_run_id,
                                                       std::int64_t employee_id);

// The balance after the newest ledger row of the leave type up to `up_to_id`; the employee's
// current balance when there is none.
Result<double> pto_balance_after(db::Database& db, std::int64_t employee_id,
                                 std::string_view leave_type, std::int64_t up_to_id);

// "Vacation: 3.08 accrued, 8.00 used, 40.00 hours left  ·  Sick: 16.00 hours left".
std::string format_pto_summary(const PtoSummary& s);

}  // namespace velquorn::paycheck_service
