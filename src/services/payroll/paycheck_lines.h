#pragma once
// A processed run's entry carries the net pay of all its paychecks on one credit line, "Net Pay -
// Pay Run {number}". A paycheck that is paid (by printed check or by direct deposit) has its net
// pay moved off that line onto a credit line of its own on the paying bank's ledger account, so
// that it clears by itself in the register and in a reconciliation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "models/payroll/pay_run.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::paycheck_lines {

struct NetPayLine {
  std::int64_t line_id = 0;
  std::int64_t account_id = 0;
  double credit = 0;
};

// "Net Pay - Pay Run {number}".
std::string net_pay_description(std::string_view pay_run_number);

// The entry's first line (lowest id) with exactly this description and a credit above 0.
Result<std::optional<NetPayLine>> find_net_pay_line(db::Database& db, std::int64_t entry_id,
                                                    std::string_view description);

// Whether the line is part of a statement reconciliation.
Result<bool> line_is_reconciled(db::Database& db, std::int64_t line_id);

// Moves `amount` off the run's net-pay line `net` onto a new credit line of `account_id` with
// `description`; the net-pay line is deleted when less than half a cent would stay on it (`net`
// then becomes none). Refuses an absent or too small net-pay line, one in a reconciliation and
// a pay date in a closed period. Runs inside the caller's transaction; answers the new line's id.
Result<std::int64_t> split_net_pay_line(db::Database& db, const models::PayRun& run,
                                        std::int64_t entry_id, std::optional<NetPayLine>& net,
                                        double amount, std::string_view description,
                                        std::int64_t account_id, std::string_view closed_phrase);

// Whether a paycheck-void entry exists for the paycheck.
Result<bool> paycheck_voided(db::Database& db, std::int64_t payroll_item_id);

}  // namespace velquorn::paycheck_lines
