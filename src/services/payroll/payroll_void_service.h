#pragma once
// Voiding payroll after it was booked: one paycheck of a processed run (a reversing entry for its
// share, its leave moved back, and the paycheck moved onto a voiding run "{n}-V{k}"), or a whole
// run (the run's entry and every earlier paycheck void reversed at once). Each void runs its
// guards and its writes in one transaction under the database lock, so two voids at once post
// one reversal and a refusal writes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/ledger/journal_entry.h"
#include "models/payroll/pay_run.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::payroll_void_service {

// Refuses a void run ("already void") and a draft or approved one.
Result<models::PayRun> load_processed_pay_run(db::Database& db, std::int64_t run_id);

struct CheckLine {
  std::int64_t id = 0;
  std::int64_t account_id = 0;
  std::string description;  // empty when the line has none
};
// The journal line that paid the paycheck (its check_line_id), when it still exists.
Result<std::optional<CheckLine>> load_paycheck_check_line(db::Database& db, std::int64_t paycheck_id);
Result<std::optional<std::int64_t>> find_entry_line_by_description(
    db::Database& db, std::optional<std::int64_t> journal_entry_id, std::string_view description);

// Whether any of the lines sits in a finalized bank reconciliation.
Result<bool> lines_cleared_in_finalized_reconciliation(db::Database& db,
                                                       const std::vector<std::int64_t>& line_ids);

struct VoidDate {
  std::string date;
  std::optional<std::string> note;  // " (paid {pay date}, in a closed period)"
};
// The pay date, or today's date with a note when the pay date lies in the closed period.
Result<VoidDate> choose_void_date(db::Database& db, std::string_view pay_date);

// Debits and credits swapped, each description "Void: {old}{suffix}".
std::vector<models::JournalEntryLine> reverse_journal_lines(
    const std::vector<models::JournalEntryLine>& lines, std::string_view suffix);

// Posts the lines, renumbered from 1, under a fresh "JE-" number.
Result<std::int64_t> post_void_entry(db::Database& db, std::string_view entry_date,
                                     std::string description, std::string_view source_type,
                                     std::int64_t source_id,
                                     std::vector<models::JournalEntryLine> lines);

// Moves back the accruals and leave taken the run wrote, for one employee or all, per
// (employee, leave type) not reversed already; a group summing to nothing gets a zero-hour mark.
Status reverse_pay_run_pto(db::Database& db, std::int64_t run_id,
                           std::optional<std::int64_t> employee_id, std::string_view entry_date,
                           std::string_view note);

Status void_single_paycheck(db::Database& db, std::int64_t run_id, std::int64_t employee_id,
                            std::string_view reason);
Status void_whole_pay_run(db::Database& db, std::int64_t run_id, std::string_view reason);

}  // namespace velquorn::payroll_void_service
