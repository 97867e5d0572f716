#pragma once
// The lines of a processed pay run's journal entry: wages, employer taxes and benefits by class
// (wages by wage account too, through the paychecks' splits), reimbursements, advances, the net
// pay out of checking, and the payroll liabilities that balance the entry to the cent.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/error.h"
#include "models/ledger/journal_entry.h"
#include "models/payroll/pay_run.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::pay_run_journal {

struct PostingSplit {
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> account_id;
  double weight = 0;  // hours; 1 each when a paycheck's hours add up to nothing
};

// 2300, else 2000; the second lookup's error when both fail.
Result<std::int64_t> find_payroll_liabilities_account(db::Database& db);

// Paycheck id -> its splits in stored order.
Result<std::map<std::int64_t, std::vector<PostingSplit>>> load_posting_splits(db::Database& db,
                                                                             std::int64_t run_id);
// Employee id -> the employer-paid local taxes of the run.
Result<std::map<std::int64_t, double>> load_employer_local_taxes(db::Database& db,
                                                                 std::int64_t run_id);

// The lines for `items` (paychecks of `run`, in the run's order), numbered from 1. Each line is
// in whole cents and the liabilities line makes debits equal credits exactly. Writes nothing
// (a system account found hidden is made active again).
Result<std::vector<models::JournalEntryLine>> build_pay_run_journal_lines(
    db::Database& db, const models::PayRun& run, const std::vector<const models::PayrollItem*>& items);

}  // namespace velquorn::pay_run_journal
