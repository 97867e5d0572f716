/*
 * Takes an employee's paycheck off a draft run and keeps the set of editor columns that are
 * hidden. The removal tests the loaded run's status and size first, then deletes and refigures the
 * totals inside one transaction. Both column functions share one key test: a write refuses an
 * unknown key, while a read drops it. A replace ends by calling the load, so its caller sees what
 * is stored.
 */
#include "services/payroll/pay_run_page_service.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/json.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/payroll/paycheck_service.h"
#include "services/payroll/payroll_loaders.h"

namespace velquorn::pay_run_page_service {

namespace {

bool is_column_key(std::string_view key) {
  return std::find(kPayRunColumnKeys.begin(), kPayRunColumnKeys.end(), key) != kPayRunColumnKeys.end();
}

Status run_for_item(db::Connection& c, std::string_view sql, std::int64_t item_id) {
  return db::execute(c, sql, item_id);
}

}  // namespace

Status delete_payroll_item_from_run(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id) {
  auto run = payroll_loaders::load_pay_run_with_items(db, pay_run_id);
  if (!run) return fail(run.error());
  if (run->status != models::PayRunStatus::Draft)
    return fail(AppError::business_rule("Only a draft pay run's employees can be changed."));
  // Tested before the employee is looked up, so on a run of one paycheck even an id that isn't on
  // it gets this message rather than not found.
  if (run->items.size() < 2)
    return fail(AppError::validation("A pay run needs at least one employee. Delete the run instead."));
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto item = db::found_or(
        db::query_int64(c,
                        "SELECT id FROM payroll_items WHERE pay_run_id = ?1 AND employee_id = ?2",
                        pay_run_id, employee_id),
        AppError::not_found(fmt::format("Payroll item not found for employee {} in pay run {}",
                                        employee_id, pay_run_id)));
    if (!item) return fail(item.error());
    // Rows that name the paycheck go first and the paycheck last, so no row is left pointing at a
    // deleted id.
    for (const char* sql : {"DELETE FROM payroll_local_taxes WHERE payroll_item_id = ?1",
                            "DELETE FROM payroll_wage_allocations WHERE payroll_item_id = ?1",
                            "DELETE FROM payroll_items WHERE id = ?1"})
      if (auto r = run_for_item(c, sql, *item); !r) return r;
    // Inside the same transaction, so the paycheck can't be gone while the run's totals still
    // count it.
    return paycheck_service::recalculate_pay_run_totals(db, pay_run_id);
  });
}

Result<std::vector<std::string>> load_hidden_pay_run_columns(db::Database& db) {
  auto c = db.lock();
  auto keys = db::query_all(c, "SELECT column_key FROM pay_run_hidden_columns ORDER BY column_key",
                            [](const db::Statement& row) { return models::rows::text(row, 0); });
  if (!keys) return fail(keys.error());
  // Filters the answer only: a stored key that isn't a column stays in the table until the next
  // replace clears it.
  std::erase_if(*keys, [](const std::string& k) { return !is_column_key(k); });
  return keys;
}

Result<std::vector<std::string>> replace_hidden_pay_run_columns(db::Database& db,
                                                                const std::vector<std::string>& keys) {
  for (const auto& k : keys)
    if (!is_column_key(k))
      return fail(AppError::validation(fmt::format("There's no pay-run column called {}.", json_words::quote(k))));
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    // Clearing first makes an empty list mean that no column is hidden: the loop then inserts
    // nothing.
    if (auto r = db::execute(c, "DELETE FROM pay_run_hidden_columns"); !r) return r;
    for (const auto& k : keys) {
      if (auto r = db::execute(
              c, "INSERT OR IGNORE INTO pay_run_hidden_columns (column_key) VALUES (?1)", k);
          !r)
        return r;
    }
    return {};
  });
  if (!written) return fail(written.error());
  // Read back rather than echoing the argument, so {"tips", "bonus"} comes back sorted as
  // {"bonus", "tips"}.
  return load_hidden_pay_run_columns(db);
}

}  // namespace velquorn::pay_run_page_service
