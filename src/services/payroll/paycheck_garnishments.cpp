// A paycheck's garnishment orders and the advance, taken out of its net pay.
#include <algorithm>
#include <cmath>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/payroll/paycheck_service.h"

namespace velquorn::paycheck_service {

namespace {

using money::round_cents;
using money::truncate_cents;
using models::PayFrequency;

}  // namespace

// Inactive orders come back too; apply_garnishments drops them. The id breaks ties in priority,
// and the stable sort there keeps that order, so of two orders with equal priority the lower id is
// served first.
Result<std::vector<models::Garnishment>> load_garnishments(db::Database& db,
                                                           std::int64_t employee_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT id, employee_id, garnishment_type, description, method, amount, percent, "
      "max_percent, priority, is_active, created_at FROM garnishments WHERE employee_id = ?1 "
      "ORDER BY priority, id",
      models::map_row<models::Garnishment>, employee_id);
}

// One query serves many employees. An employee without orders gets no key in the map, so a caller
// has to read a missing key as no orders.
Result<std::map<std::int64_t, std::vector<models::Garnishment>>> load_garnishments_of(
    db::Database& db, std::span<const std::int64_t> employee_ids) {
  std::map<std::int64_t, std::vector<models::Garnishment>> out;
  if (employee_ids.empty()) return out;
  auto c = db.lock();
  std::vector<std::int64_t> unreadable;
  auto walked = db::query_each(
      c,
      "SELECT id, employee_id, garnishment_type, description, method, amount, percent, "
      "max_percent, priority, is_active, created_at FROM garnishments WHERE employee_id IN "
      "(SELECT value FROM json_each(?1)) ORDER BY employee_id, priority, id",
      [&](const db::Statement& row) -> Status {
        auto employee_id = models::rows::int64(row, 1);
        if (!employee_id) return fail(employee_id.error());
        if (auto order = models::map_row<models::Garnishment>(row))
          out[*employee_id].push_back(std::move(*order));
        else
          unreadable.push_back(*employee_id);
        return {};
      },
      db::id_list(employee_ids));
  if (!walked) return fail(walked.error());
  // Erased after the walk, because a later readable row of the same employee would create the
  // entry again. A list in the map is therefore complete, not partly filled.
  for (const std::int64_t id : unreadable) out.erase(id);
  return out;
}

void apply_garnishments(db::Database& db, const Employee& employee, PayrollItem& item,
                        double employee_local_tax, double advance_amount,
                        double advance_repayment) {
  auto loaded = load_garnishments(db, employee.id.value_or(0));
  apply_garnishments(loaded ? std::span<const models::Garnishment>(*loaded)
                            : std::span<const models::Garnishment>(),
                     employee, item, employee_local_tax, advance_amount, advance_repayment);
}

// The item's gross pay, taxes, total deductions and reimbursements must be final before this runs:
// it reads them, then sets the advance, its repayment, the garnishments and the net pay.
void apply_garnishments(std::span<const models::Garnishment> all_orders, const Employee& employee,
                        PayrollItem& item, double employee_local_tax, double advance_amount,
                        double advance_repayment) {
  std::vector<models::Garnishment> orders;
  for (const auto& g : all_orders)
    if (g.is_active) orders.push_back(g);
  // The base for the percentages is gross less the taxes, with other deductions left in: gross
  // 1,000 with 250 of taxes gives 750, whatever total_deductions holds.
  const double e = std::max(item.gross_pay - item.federal_tax - item.state_tax -
                                item.social_security - item.medicare - employee_local_tax,
                            0.0);
  double total = 0;
  if (!orders.empty() && e > 0) {
    std::stable_sort(orders.begin(), orders.end(),
                     [](const auto& a, const auto& b) { return a.priority < b.priority; });
    auto asks = [&](const models::Garnishment& g) {
      return g.method == "percent" ? g.percent / 100 * e : g.amount;
    };
    auto take = [&](const models::Garnishment& g, double& pool) {
      // An order gets the least of what it asks, its own cap and what is left in the pool.
      // Truncating keeps the share within all three: 15% of 1,000.55 is 150.0825, taken as 150.08.
      const double share =
          truncate_cents(std::max(std::min({asks(g), g.max_percent / 100 * e, pool}), 0.0));
      if (share > 0) {
        pool -= share;
        total += share;
      }
      return share > 0 ? share : 0.0;
    };
    auto is_child_support = [](const models::Garnishment& g) {
      return g.garnishment_type == "child_support";
    };
    std::optional<double> support_limit, other_limit;
    // The highest cap among the orders of a kind sizes that kind's pool, not the sum: caps of 25
    // and 15 make one 25% pool to share.
    for (const auto& g : orders) {
      auto& limit = is_child_support(g) ? support_limit : other_limit;
      limit = limit ? std::max(*limit, g.max_percent) : g.max_percent;
    }
    double support_total = 0;
    if (support_limit) {
      double pool = std::max(*support_limit / 100 * e, 0.0);
      for (const auto& g : orders) {
        if (!is_child_support(g)) continue;
        if (!money::is_positive(pool)) break;
        support_total += take(g, pool);
      }
    }
    if (other_limit) {
      double protected_earnings = 0;
      // 217.50 a week stays out of reach, scaled to the pay period: 471.25 semimonthly, 942.50
      // monthly and two weeks' worth, 435.00, for the rest.
      switch (employee.pay_frequency) {
        case PayFrequency::Weekly: protected_earnings = 217.5; break;
        case PayFrequency::Semimonthly: protected_earnings = 217.5 * 52 / 24; break;
        case PayFrequency::Monthly: protected_earnings = 217.5 * 52 / 12; break;
        default: protected_earnings = 435.0; break;
      }
      // Child support was taken first and uses up part of this pool. Weekly earnings of 600 with a
      // 25% cap allow min(150, 382.50) = 150, so after 100 of support 50 is left. With earnings of
      // 250 the protected part decides: min(62.50, 32.50) = 32.50.
      double pool = std::max(
          std::min(*other_limit / 100 * e, std::max(e - protected_earnings, 0.0)) - support_total,
          0.0);
      for (const auto& g : orders) {
        if (is_child_support(g)) continue;
        if (!money::is_positive(pool)) break;
        take(g, pool);
      }
    }
    total = round_cents(total);
  }
  const double advance = round_cents(advance_amount);
  const double n = item.gross_pay - item.total_deductions + item.reimbursements - item.cash_tips -
                   item.shareholder_health + advance_amount - total;
  // The repayment comes out of what the garnishments leave: with 500 left and 600 due it is 500,
  // and net pay is 0.
  const double repayment = round_cents(std::min(advance_repayment, std::max(n, 0.0)));
  item.advance_amount = advance;
  item.advance_repayment = repayment;
  item.garnishment_amount = total;
  item.net_pay = round_cents(std::max(n - repayment, 0.0));
}

}  // namespace velquorn::paycheck_service
