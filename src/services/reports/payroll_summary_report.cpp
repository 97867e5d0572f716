// The payroll summary: each employee's figures over a period, their totals and the paychecks.
// Each body reads under one hold of the database lock so its figures come from one state of the
// books, and sorts and totals after the reads. Nothing here writes.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <ranges>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "common/clock.h"
#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "common/reply_outlet.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "db/month_balances.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_service.h"

namespace velquorn::report_service {

namespace {

using namespace models::rows;

// The fifteen figures in their reply order, so reading and totalling walk them alike.
std::array<double*, 15> figure_fields(PayrollFigures& f) {
  // The order must match the sums selected in kEmployees, which are read by position: index 0 is
  // column 2, index 14 is column 16. The pointers lead into f itself, so they hold only while that
  // object stays alive and in place.
  return {&f.regular_hours, &f.overtime_hours,   &f.gross_pay,        &f.federal_tax,
          &f.state_tax,     &f.social_security,  &f.medicare,         &f.other_deductions,
          &f.total_deductions, &f.net_pay,       &f.employer_taxes,   &f.retirement,
          &f.employer_retirement, &f.benefits,   &f.garnishments};
}

}  // namespace





// One query sums the paychecks per employee and a second lists them one by one. Both use the same
// joins to runs and employees and the same conditions, so the list accounts for the sums. The
// overall totals are added up from the employee lines and not queried again.
Result<PayrollSummary> build_payroll_summary(db::Database& db, std::string_view start,
                                             std::string_view end) {
  // Only processed runs paid anyone: a draft or approved run may still change and a void one
  // was taken back.
#define VQ_PAYCHECK_JOINS                                             \
  "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id " \
  "JOIN employees e ON e.id = pi.employee_id "
// The pay date places a run in the period, both ends included: for 1 to 31 March, a run paid on 31
// March counts and one paid on 1 April does not. The closing space matters, because the next
// literal is joined straight onto this one.
#define VQ_COUNTED_RUNS "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 "
  // The joins leave out employees with no counted paycheck in the period. Grouping by id keeps two
  // people with the same name on separate lines, and the id then settles their order.
  static constexpr std::string_view kEmployees =
      "SELECT e.id, e.first_name || ' ' || e.last_name AS name, "
      "COALESCE(SUM(pi.regular_hours), 0), COALESCE(SUM(pi.overtime_hours), 0), "
      "COALESCE(SUM(pi.gross_pay), 0), COALESCE(SUM(pi.federal_tax), 0), "
      "COALESCE(SUM(pi.state_tax), 0), COALESCE(SUM(pi.social_security), 0), "
      "COALESCE(SUM(pi.medicare), 0), COALESCE(SUM(pi.other_deductions), 0), "
      "COALESCE(SUM(pi.total_deductions), 0), COALESCE(SUM(pi.net_pay), 0), "
      "COALESCE(SUM(pi.employer_social_security + pi.employer_medicare + pi.employer_futa "
      "+ pi.employer_suta), 0), "
      "COALESCE(SUM(pi.retirement_employee), 0), COALESCE(SUM(pi.retirement_employer), 0), "
      "COALESCE(SUM(pi.health_insurance + pi.dental_insurance + pi.vision_insurance "
      "+ pi.hsa_contribution), 0), "
      "COALESCE(SUM(pi.garnishment_amount), 0) " VQ_PAYCHECK_JOINS VQ_COUNTED_RUNS
      "GROUP BY e.id, name ORDER BY name COLLATE BINARY, e.id";
  // The left join keeps paychecks that have no bank account; their account name comes back null.
  // The columns are read by position below, so a change to this list must be made there too.
  static constexpr std::string_view kPaychecks =
      "SELECT pi.id, pr.id, pr.pay_run_number, pr.pay_date, "
      "e.first_name || ' ' || e.last_name, pi.check_number, pi.direct_deposit_file_id, ba.name, "
      "pi.gross_pay, pi.total_deductions, pi.net_pay " VQ_PAYCHECK_JOINS
      "LEFT JOIN bank_accounts ba ON ba.id = pi.check_bank_account_id " VQ_COUNTED_RUNS
      "ORDER BY pr.pay_date, pr.id, e.last_name COLLATE BINARY, e.first_name COLLATE BINARY, "
      "pi.id";
#undef VQ_PAYCHECK_JOINS
#undef VQ_COUNTED_RUNS

  PayrollSummary out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  {
    // The connection lives only to the end of this block, so both reads share it and the adding up
    // happens after it is gone.
    auto conn = db.lock();
    auto walked = db::query_each(
        conn, kEmployees,
        [&](const db::Statement& s) -> Status {
          PayrollSummaryEmployee e;
          VQ_READ(e.employee_id, int64(s, 0));
          VQ_READ(e.employee_name, text(s, 1));
          // Columns 0 and 1 hold the id and the name; the fifteen figures follow in columns 2 to
          // 16.
          int col = 2;
          for (double* field : figure_fields(e)) VQ_READ(*field, amount(s, col++));
          out.employees.push_back(std::move(e));
          return {};
        },
        start, end);
    if (!walked) return fail(walked.error());

    walked = db::query_each(
        conn, kPaychecks,
        [&](const db::Statement& s) -> Status {
          PayrollSummaryPaycheck p;
          VQ_READ(p.payroll_item_id, int64(s, 0));
          VQ_READ(p.pay_run_id, int64(s, 1));
          VQ_READ(p.pay_run_number, text(s, 2));
          VQ_READ(p.pay_date, text(s, 3));
          VQ_READ(p.employee_name, text(s, 4));
          VQ_READ(p.check_number, opt_text(s, 5));
          // Any check number, the empty one included, means a check was written.
          p.paid_by = p.check_number ? "check" : !s.is_null(6) ? "direct_deposit" : "not_printed";
          VQ_READ(p.bank_account, opt_text(s, 7));
          VQ_READ(p.gross_pay, amount(s, 8));
          VQ_READ(p.total_deductions, amount(s, 9));
          VQ_READ(p.net_pay, amount(s, 10));
          out.paychecks.push_back(std::move(p));
          return {};
        },
        start, end);
    if (!walked) return fail(walked.error());
  }

  for (auto& e : out.employees) {
    // Fresh pointers are made on each pass, but they lead to the same totals, so the sums carry
    // over. Both arrays share one order, so position k pairs like with like: gross pay of 1200 and
    // 800 adds 2000 to the total gross pay.
    auto sums = figure_fields(out.totals);
    auto figures = figure_fields(e);
    for (std::size_t k = 0; k < sums.size(); ++k) *sums[k] += *figures[k];
  }
  return out;
}

}  // namespace velquorn::report_service
