#pragma once
// The pay-run life cycle: creation with one computed paycheck per employee, approval,
// processing into the books (classes, wage splits, the journal entry, leave), deletion, the
// list and the advance balance, and the wage splits of a paycheck.
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "models/payroll/pay_run.h"
#include "models/payroll/paycheck.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::pay_run_service {

using models::PayRun;
using models::PayRunRequest;

// Checks the request and the employees, then inserts the run and its paychecks (with local
// taxes and garnishments) and its totals. Expects the caller's transaction.
Result<PayRun> create_pay_run_with_items(db::Database& db, const PayRunRequest& request);
// The same in a transaction of its own (or the caller's when one is open): a failure leaves no
// run and no paycheck.
Result<PayRun> create_pay_run_transaction(db::Database& db, const PayRunRequest& request);

// A draft run that processing would post, marked approved; a run processing would refuse (no
// line to post, a closed period, a figure the books cannot hold) is refused with processing's
// own refusal, and nothing changes.
Status approve_draft_pay_run(db::Database& db, std::int64_t run_id);

// Posts an approved run in one transaction; its status is tested inside that transaction, so
// two calls cannot post one run twice. Any failure leaves the run approved and unchanged.
Status process_approved_pay_run(db::Database& db, std::int64_t run_id);
// The posting itself, inside the caller's transaction.
Status post_pay_run(db::Database& db, std::int64_t run_id);
// Vacation accrual and the leave taken of every paycheck of a loaded run.
Status accrue_pay_run_leave(db::Database& db, const PayRun& run);
// An unreversed vacation accrual of the employee dated with `date_prefix` ("YYYY" or "YYYY-MM").
Result<bool> vacation_accrual_exists(db::Database& db, std::int64_t employee_id,
                                     std::string_view date_prefix);

// A draft or approved run goes with its paychecks; a run that was ever posted (processed or
// void) stays, since its entries are in the books.
Status delete_pay_run(db::Database& db, std::int64_t run_id);

Result<std::vector<models::PayRunListRow>> query_pay_runs(db::Database& db,
                                                          const models::PayRunFilter& filter);
// Advances less repayments on runs that are not void, to cents; 0 when the query fails.
double advance_balance(db::Database& db, std::int64_t employee_id);

Result<std::vector<models::PayrollItemSplit>> load_payroll_item_splits(db::Database& db,
                                                                       std::int64_t item_id);
// Replaces the splits of a paycheck on an open (draft or approved) run.
Result<std::vector<models::PayrollItemSplit>> replace_payroll_item_splits(
    db::Database& db, std::int64_t item_id, const std::vector<models::PayrollItemSplit>& splits);

}  // namespace velquorn::pay_run_service
