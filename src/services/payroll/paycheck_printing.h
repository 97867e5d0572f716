#pragma once
// Paying a processed run's paychecks by printed check: each chosen paycheck gets a check number
// unique on its bank account and a credit line of its own on that bank's ledger account, split
// off the run's net-pay line; a printed check can be reissued under a new number, the old one
// voided in the books and kept on record so that it is never used again on that account.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/payroll/paycheck_printing.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::paycheck_service {

// "0098" from the 3rd number on gives "0101"; the text is 1 to 12 ASCII digits (checked by the
// caller), the result keeps at least its width.
std::string nth_check_number(std::string_view first, std::uint64_t k);

// Checks the run and the request, then numbers the chosen paychecks, splits or moves their check
// lines and stamps them printed, with one audit row each, in one transaction (the caller's when
// one is open). Every guard runs under the database lock inside that transaction.
Result<std::vector<models::PrintedPaycheck>> assign_paycheck_numbers(
    db::Database& db, const models::PrintPaychecksRequest& request);

// Voids the paycheck's check in an entry of its own whose second line is the new check, records
// the old number and points the paycheck at the new line, unprinted. The guards are tested
// under the lock inside the transaction that makes the change, so one check is never reissued
// twice at once.
Result<models::PrintedPaycheck> process_paycheck_reissue(db::Database& db,
                                                         const models::ReissuePaycheck& request);

// The run's reissues, oldest first.
Result<std::vector<models::PaycheckReissue>> query_paycheck_reissues(db::Database& db,
                                                                     std::int64_t pay_run_id);

}  // namespace velquorn::paycheck_service
