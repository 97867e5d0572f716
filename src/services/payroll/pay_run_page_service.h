#pragma once
// What the pay-run editor changes besides a paycheck's figures: taking an employee off a draft
// run, and the company's choice of hidden paycheck-input columns.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::pay_run_page_service {

// Deletes the employee's paycheck with its local taxes, wage allocations and splits and sets the
// run's totals from the paychecks left, in one transaction (the caller's when open). Only a
// draft run, and never its last paycheck.
Status delete_payroll_item_from_run(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id);

// The optional columns of the pay-run editor, in the page's order.
inline constexpr std::array<std::string_view, 11> kPayRunColumnKeys = {
    "overtime", "double_time", "vacation",       "sick",    "bonus", "commission",
    "tips",     "cash_tips",   "reimbursements", "advance", "repay"};

// The hidden keys sorted; a stored key that is not a column is passed over.
Result<std::vector<std::string>> load_hidden_pay_run_columns(db::Database& db);
// Replaces the hidden set (a key given twice is stored once) and answers it read back. An
// unknown key (keys compare exactly) refuses the whole call before anything is written.
Result<std::vector<std::string>> replace_hidden_pay_run_columns(db::Database& db,
                                                                const std::vector<std::string>& keys);

}  // namespace velquorn::pay_run_page_service
