/*
 * Reports hours, base pay and fringe benefits for processed pay runs in a date range, by employee
 * and wage allocation. One query streams the allocations; each row becomes a project line and adds
 * to its employee's running sums. Once the rows are read, the fringe and package totals are
 * derived per employee, the employees are sorted by name, and their totals are added into the
 * report's. The database lock covers only the query.
 */
#include "services/payroll/prevailing_wage_service.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "db/all_rows.h"
#include "db/database.h"
#include "models/row_read.h"

namespace velquorn::prevailing_wage_service {

namespace {

using models::PrevailingWageTotals;

// One benefit on one allocation: its hourly rate, and whether it is paid to the worker in cash
// instead of into a plan.
struct Fringe {
  double rate = 0;
  bool as_cash = false;
};

// The whole amount goes to one side or the other, never split: 8 hours at 5 adds 40 to either the
// plan or the cash sum.
void add_fringe(double hours, const Fringe& f, double& to_plan, double& as_cash) {
  (f.as_cash ? as_cash : to_plan) += hours * f.rate;
}

// Copies across the derived totals as well as the raw sums, so it must run only after an
// employee's fringe and package totals are set.
void add_totals(PrevailingWageTotals& sum, const PrevailingWageTotals& t) {
  sum.total_hours += t.total_hours;
  sum.total_base_pay += t.total_base_pay;
  sum.health_welfare_to_plan += t.health_welfare_to_plan;
  sum.health_welfare_as_cash += t.health_welfare_as_cash;
  sum.pension_to_plan += t.pension_to_plan;
  sum.pension_as_cash += t.pension_as_cash;
  sum.training_to_plan += t.training_to_plan;
  sum.training_as_cash += t.training_as_cash;
  sum.other_fringe_to_plan += t.other_fringe_to_plan;
  sum.other_fringe_as_cash += t.other_fringe_as_cash;
  sum.total_fringe_to_plan += t.total_fringe_to_plan;
  sum.total_fringe_as_cash += t.total_fringe_as_cash;
  sum.total_package += t.total_package;
}

}  // namespace

Result<models::PrevailingWageReport> build_prevailing_wage_report(db::Database& db,
                                                                  std::string_view start_date,
                                                                  std::string_view end_date) {
  // Keyed by id, so two employees who share a name are kept apart.
  std::map<std::int64_t, models::PrevailingWageEmployee> by_employee;
  {
    auto c = db.lock();
    // Both ends of the range are included, and it is the pay date that counts, not when the work
    // was done. An allocation without a base rate falls back to its plain rate, and missing fringe
    // rates count as 0. The left join keeps allocations with no project, shown as 'Unassigned';
    // SQLite sorts their null name ahead of the named projects.
    auto walked = db::query_each(
        c,
        "SELECT e.id, e.first_name || ' ' || e.last_name, p.id, COALESCE(p.name, 'Unassigned'), "
        "wa.work_state, wa.hours, COALESCE(wa.base_rate, wa.rate), "
        "COALESCE(wa.health_welfare_rate, 0), COALESCE(wa.pension_rate, 0), "
        "COALESCE(wa.training_rate, 0), COALESCE(wa.other_fringe_rate, 0), "
        "COALESCE(wa.health_welfare_as_cash, 0), COALESCE(wa.pension_as_cash, 0), "
        "COALESCE(wa.training_as_cash, 0), COALESCE(wa.other_fringe_as_cash, 0) "
        "FROM payroll_wage_allocations wa JOIN payroll_items pi ON pi.id = wa.payroll_item_id "
        "JOIN pay_runs pr ON pr.id = pi.pay_run_id JOIN employees e ON e.id = pi.employee_id "
        "LEFT JOIN projects p ON p.id = wa.project_id "
        "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 "
        "ORDER BY e.last_name, e.first_name, p.name",
        [&](const db::Statement& row) -> Status {
          namespace rows = models::rows;
          std::int64_t employee_id = 0;
          std::string name;
          models::PrevailingWageLine line;
          std::array<Fringe, 4> fringes;
          std::array<std::int32_t, 4> cash{};
          VQ_READ(employee_id, rows::int64(row, 0));
          VQ_READ(name, rows::text(row, 1));
          VQ_READ(line.project_id, rows::opt_int64(row, 2));
          VQ_READ(line.project_name, rows::text(row, 3));
          VQ_READ(line.work_state, rows::opt_text(row, 4));
          VQ_READ(line.hours, rows::amount(row, 5));
          VQ_READ(line.base_rate, rows::amount(row, 6));
          // Columns 7 to 10 hold the four rates and 11 to 14 the matching cash flags, both in the
          // order health and welfare, pension, training, other. The fixed indexes 0 to 3 below
          // depend on that order.
          for (int i = 0; i < 4; ++i) {
            VQ_READ(fringes[i].rate, rows::amount(row, 7 + i));
            VQ_READ(cash[i], rows::int32(row, 11 + i));
            fringes[i].as_cash = cash[i] == 1;  // any other value means paid to a plan
          }
          const double h = line.hours;
          const double b = line.base_rate;
          auto [it, fresh] = by_employee.try_emplace(employee_id);
          auto& e = it->second;
          if (fresh) {
            e.employee_id = employee_id;
            e.employee_name = name;
          }
          // The employee record is itself a set of totals, so adding through this reference
          // updates the employee directly.
          PrevailingWageTotals& t = e;
          t.total_hours += h;
          t.total_base_pay += h * b;
          add_fringe(h, fringes[0], t.health_welfare_to_plan, t.health_welfare_as_cash);
          add_fringe(h, fringes[1], t.pension_to_plan, t.pension_as_cash);
          add_fringe(h, fringes[2], t.training_to_plan, t.training_as_cash);
          add_fringe(h, fringes[3], t.other_fringe_to_plan, t.other_fringe_as_cash);
          line.base_pay = h * b;
          line.health_welfare_rate = fringes[0].rate;
          line.health_welfare_to_plan = !fringes[0].as_cash;
          line.pension_rate = fringes[1].rate;
          line.pension_to_plan = !fringes[1].as_cash;
          line.training_rate = fringes[2].rate;
          line.training_to_plan = !fringes[2].as_cash;
          line.other_fringe_rate = fringes[3].rate;
          line.other_fringe_to_plan = !fringes[3].as_cash;
          // The package counts every fringe, whether cash or plan. With a base of 30 and fringes
          // of 5, 4, 1 and 0 the rate is 40, and 8 hours come to 320.
          line.total_package_rate =
              b + fringes[0].rate + fringes[1].rate + fringes[2].rate + fringes[3].rate;
          line.total_amount = line.total_package_rate * h;
          // Each allocation stays a line of its own, so a project paid on several paychecks
          // appears several times, in the query's project order.
          e.projects.push_back(std::move(line));
          return {};
        },
        start_date, end_date);
    if (!walked) return fail(walked.error());
  }
  models::PrevailingWageReport report;
  report.start_date = std::string(start_date);
  report.end_date = std::string(end_date);
  // Derived only now, when every row has been added; the sums by benefit are complete and each
  // package total equals base pay plus both fringe sides.
  for (auto& [id, e] : by_employee) {
    PrevailingWageTotals& t = e;
    t.total_fringe_to_plan =
        t.health_welfare_to_plan + t.pension_to_plan + t.training_to_plan + t.other_fringe_to_plan;
    t.total_fringe_as_cash =
        t.health_welfare_as_cash + t.pension_as_cash + t.training_as_cash + t.other_fringe_as_cash;
    t.total_package = (t.total_fringe_to_plan + t.total_base_pay) + t.total_fringe_as_cash;
    report.employees.push_back(std::move(e));
  }
  // Names are "first last", so this orders by first name, unlike the query. The sort is stable, so
  // employees with equal names stay in id order, as the map gave them.
  std::stable_sort(report.employees.begin(), report.employees.end(),
                   [](const auto& a, const auto& b) { return a.employee_name < b.employee_name; });
  for (const auto& e : report.employees) add_totals(report.totals, e);
  return report;
}

}  // namespace velquorn::prevailing_wage_service
