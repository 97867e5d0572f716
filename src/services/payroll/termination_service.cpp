/*
 * Works out what a departing employee is still to be paid, then records the termination and, if
 * asked, the final paycheck. apply_termination checks the dates and has plan_final_pay_for build
 * the plan from reads alone, then opens the transaction in which record_termination does the
 * writing. The plan is handed over as a finished value, so the period and hours entered in the run
 * are the planned ones and are not worked out again. plan_final_pay_for can also be called by
 * itself to show the figures beforehand.
 */
#include "services/payroll/termination_service.h"

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/payroll/overtime_service.h"
#include "services/payroll/pay_run_service.h"
#include "services/payroll/paycheck_service.h"
#include "services/payroll/payroll_loaders.h"
#include "services/security/audit_service.h"

namespace velquorn::termination_service {

namespace {
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Hours are kept to two decimals with the same rounding as money: 7.3333 hours become 7.33.
double round_hundredths(double v) { return money::round_cents(v); }

// Both ends count. From Monday 2025-03-03 to Monday 2025-03-10 the answer is 6. Public holidays
// count like other weekdays, and a `from` after `to` gives 0.
std::int64_t weekdays_between(year_month_day from, year_month_day to) {
  std::int64_t n = 0;
  for (sys_days d{from}; d <= sys_days{to}; d += std::chrono::days{1}) {
    const std::chrono::weekday w{d};
    if (w != std::chrono::Saturday && w != std::chrono::Sunday) ++n;
  }
  return n;
}

// MAX over no rows still yields one row holding NULL, so an empty optional means the employee was
// never in a processed regular run. A run without a type counts as regular; runs of another type
// do not move the date, so the days they overlap stay open.
Result<std::optional<std::string>> paid_through_of(db::Database& db, std::int64_t employee_id) {
  auto c = db.lock();
  return db::one_row(db::query_one(
      c,
      "SELECT MAX(pr.pay_period_end) FROM payroll_items pi JOIN pay_runs pr ON pr.id = "
      "pi.pay_run_id WHERE pi.employee_id = ?1 AND pr.status = 'processed' AND "
      "COALESCE(pr.run_type, 'regular') = 'regular'",
      [](const db::Statement& st) { return models::rows::opt_text(st, 0); }, employee_id));
}

// Gives one element per date, the entries of a day added up and turned from minutes into hours:
// 510 minutes become 8.5. The bounds are compared as text, which orders correctly because the
// caller passes them as formatted dates.
Result<std::vector<models::DayHours>> tracked_days(db::Database& db,
                                                             std::int64_t employee_id,
                                                             const std::string& from,
                                                             const std::string& to) {
  auto c = db.lock();
  std::vector<models::DayHours> days;
  auto walked = db::query_each(
      c,
      "SELECT entry_date, SUM(duration_minutes) FROM time_entries WHERE employee_id = ?1 AND "
      "entry_date >= ?2 AND entry_date <= ?3 GROUP BY entry_date",
      [&](const db::Statement& row) -> Status {
        auto date = row.get_opt_text(0);
        auto minutes = row.get_real(1);
        if (!date || !minutes) return fail(!date ? date.error() : minutes.error());
        if (!*date) return {};
        if (auto d = dates::parse(**date)) days.emplace_back(*d, *minutes / 60.0);
        return {};
      },
      employee_id, from, to);
  if (!walked) return fail(walked.error());
  return days;
}
}  // namespace

Result<year_month_day> parse_entered_date(std::string_view text, std::string_view label) {
  if (auto d = dates::parse(text)) return *d;
  return fail(AppError::validation(fmt::format("Enter the {} as YYYY-MM-DD.", label)));
}

Result<models::FinalPayPlan> plan_final_pay_for(db::Database& db, std::int64_t employee_id,
                                                std::string_view termination_date) {
  auto t = parse_entered_date(termination_date, "termination date");
  if (!t) return fail(t.error());
  auto e = payroll_loaders::load_employee(db, employee_id);
  if (!e) return fail(e.error());
  auto paid_through = paid_through_of(db, employee_id);
  if (!paid_through) return fail(paid_through.error());

  // The termination day is the fallback, so an employee with neither a regular run nor a hire date
  // gets a period of that single day.
  year_month_day start = *t;
  if (*paid_through) {
    // The last paid day is already settled, so the open period begins a day later. Paid through
    // 2025-06-15 and leaving on 2025-06-20, the period is 2025-06-16 to 2025-06-20: five weekdays,
    // 40 hours for salaried staff.
    if (auto p = dates::parse(**paid_through)) start = sys_days{*p} + std::chrono::days{1};
  } else if (e->hire_date) {
    if (auto h = dates::parse(*e->hire_date)) start = *h;
  }
  const bool hourly = e->pay_type == models::PayType::Hourly;
  // A salary of 104,000 gives 50 an hour.
  const double rate = hourly ? e->pay_rate : e->pay_rate / 2080.0;

  models::FinalPayPlan plan;
  plan.employee_id = employee_id;
  plan.employee_name = e->first_name + " " + e->last_name;
  plan.pay_type = hourly ? "hourly" : "salary";
  plan.termination_date = std::string(termination_date);
  plan.paid_through = *paid_through;
  // Stays "none" when the employee is already paid past the termination date, or is hourly with no
  // tracked time in the period. In both cases the hours remain zero.
  plan.hours_from = "none";
  // Reached when the last regular run covers the termination date or goes beyond it. The period
  // shrinks to the termination day, so start never follows end, and the plan can still pay out
  // vacation.
  if (sys_days{*t} < sys_days{start}) {
    plan.period_start = plan.period_end = dates::format(*t);
  } else {
    plan.period_start = dates::format(start);
    plan.period_end = dates::format(*t);
    if (hourly) {
      auto days = tracked_days(db, employee_id, plan.period_start, plan.period_end);
      if (!days) return fail(days.error());
      if (!days->empty()) {
        const std::string_view stored = e->overtime_rule;
        // An employee without an overtime rule is split by "weekly_40".
        const std::string_view rule =
            unicode::trim_white_space(stored).empty() ? std::string_view("weekly_40") : stored;
        const auto split = overtime_service::split_hours(rule, *days);
        plan.regular_hours = split.regular;
        plan.overtime_hours = split.overtime;
        plan.double_time_hours = split.double_time;
        plan.hours_from = "time_tracking";
      }
    } else {
      plan.regular_hours = 8.0 * static_cast<double>(weekdays_between(start, *t));
      plan.hours_from = "workdays";
    }
  }
  plan.regular_hours = round_hundredths(plan.regular_hours);
  plan.overtime_hours = round_hundredths(plan.overtime_hours);
  plan.double_time_hours = round_hundredths(plan.double_time_hours);
  // An overdrawn balance counts as zero, so vacation taken in advance is not deducted from the
  // final pay.
  plan.vacation_balance = round_hundredths(e->pto_balance < 0 ? 0.0 : e->pto_balance);
  // Uses the unrounded rate, so rounding happens once, on the product: 60,000 a year over 2080
  // hours times 40 hours is 1,153.85.
  plan.vacation_payout = money::round_cents(rate * plan.vacation_balance);
  plan.hourly_rate = money::round_pay_rate(rate);
  return plan;
}

Result<std::optional<models::PayRun>> record_termination(db::Database& db,
                                                         const models::TerminationRequest& req,
                                                         const models::FinalPayPlan& plan) {
  json after = json::object();
  after["is_active"] = false;
  // A reason of white space alone counts as none. That matters below, where a reason is what makes
  // a repeated termination worth an audit row.
  std::optional<std::string> reason;
  if (req.reason) {
    const auto trimmed = unicode::trim_white_space(*req.reason);
    if (!trimmed.empty()) reason = std::string(trimmed);
  }
  after["reason"] = reason ? json(*reason) : json(nullptr);
  after["termination_date"] = req.termination_date;
  // The termination stands whether or not its audit row could be written. Terminating again on
  // the date already on file changes nothing and logs nothing, unless it gives a reason: the
  // reason is kept in the audit row alone.
  std::optional<audit_service::RowBefore> row;
  auto terminated = audit_service::write_audited(
      db,
      [&] {
        // Must come before the UPDATE to hold the old values. The second callback dereferences
        // `row`, so it relies on this one having run.
        row.emplace(db, "employees", req.employee_id);
        auto c = db.lock();
        return db::execute(c,
                           "UPDATE employees SET termination_date = ?1, is_active = 0, "
                           "updated_at = datetime('now') WHERE id = ?2",
                           req.termination_date, req.employee_id);
      },
      [&]() -> std::optional<audit_service::AuditRow> {
        if (!reason && row->unchanged()) return std::nullopt;
        return audit_service::AuditRow{"employees", req.employee_id, "UPDATE", std::string(R"({"is_active":true})"),
                                       after.dump()};
      });
  if (!terminated) return fail(terminated.error());
  // An empty optional inside a success means terminated without a final run; callers must tell it
  // apart from an error.
  if (!req.final_pay_date) return std::optional<models::PayRun>{};

  // The employee list holds this one id, so the run is requested for nobody else.
  models::PayRunRequest run_request{plan.period_start, plan.period_end, *req.final_pay_date,
                                    std::vector<std::int64_t>{req.employee_id}, true};
  auto run = pay_run_service::create_pay_run_transaction(db, run_request);
  if (!run) return fail(run.error());
  if (!run->id) return fail(AppError::not_found("pay run"));
  models::PayrollInput input;
  // Creating the run does not pass on the plan's hours; this input does, through the recalculation
  // of the employee's paycheck in that run.
  input.regular_hours = plan.regular_hours;
  input.overtime_hours = plan.overtime_hours;
  input.double_time_hours = plan.double_time_hours;
  // Either the whole balance or nothing is paid out. Without the request the plan still shows the
  // payout, but no vacation hours reach the paycheck.
  input.vacation_hours = req.pay_out_vacation ? plan.vacation_balance : 0.0;
  input.off_cycle = true;
  auto item = paycheck_service::recalculate_payroll_item(db, *run->id, req.employee_id, input);
  if (!item) return fail(item.error());
  // Loaded again because `run` was answered before the paycheck was recalculated.
  auto loaded = payroll_loaders::load_pay_run_with_items(db, *run->id);
  if (!loaded) return fail(loaded.error());
  return std::optional<models::PayRun>(std::move(*loaded));
}

Result<std::optional<models::PayRun>> apply_termination(db::Database& db,
                                                        const models::TerminationRequest& req) {
  if (auto t = parse_entered_date(req.termination_date, "termination date"); !t)
    return fail(t.error());
  auto plan = plan_final_pay_for(db, req.employee_id, req.termination_date);
  if (!plan) return fail(plan.error());
  // Checked while nothing is written yet, so a mistyped pay date is reported before the
  // transaction opens.
  if (req.final_pay_date)
    if (auto p = parse_entered_date(*req.final_pay_date, "final pay date"); !p)
      return fail(p.error());
  // Filled from inside the callback, which can answer only a Status, and returned only once the
  // transaction has succeeded.
  std::optional<models::PayRun> result;
  auto done = db::in_transaction(db, [&](db::Connection&) -> Status {
    auto run = record_termination(db, req, *plan);
    if (!run) return fail(run.error());
    result = std::move(*run);
    return {};
  });
  if (!done) return fail(done.error());
  return result;
}

}  // namespace velquorn::termination_service
