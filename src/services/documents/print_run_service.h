#pragma once
// Printed checks that change the books: paychecks, vendor checks and register checks. Each run
// takes the same steps in the same order: number (or mark) the checks, draw them, write the
// document beside the chosen file, rename it into place, and commit. A check on paper and its
// number in the company file stand or fall together:
//   - the database lock is held and one transaction open from the first guard to COMMIT, the
//     drawing and the file included, so no other writer can take a number in between;
//   - any failure before COMMIT leaves no new file (an earlier file at the path stays as it was)
//     and rolls back every number and mark;
//   - a COMMIT that fails takes the placed file back, the earlier file returning to its name.
// Inside a transaction the caller already holds, the run's work is a savepoint of it and the
// file stays in place once the savepoint is released; the caller's COMMIT then decides the books.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/file_io.h"
#include "models/banking/bank_register.h"
#include "models/payroll/paycheck_printing.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::print_run_service {

// The two steps a kind of check brings; each runs once, in this order, inside the run's
// transaction and under its lock.
struct Steps {
  std::function<Status()> number;               // guards, then numbers or marks the checks
  std::function<Result<std::string>()> draw;    // the document's bytes
};

// One run: the steps, then the document written through `save` to `file_path`.
Status run(db::Database& db, std::string_view file_path, const file_io::SaveOptions& save,
           const Steps& steps);

// The chosen paychecks of a processed run numbered and drawn (their copies stored), as
// paycheck_service::assign_paycheck_numbers numbers them.
Result<std::vector<models::PrintedPaycheck>> print_paychecks(
    db::Database& db, const models::PrintPaychecksRequest& request, std::string_view file_path);

// The vendor payments' checks in the order given, each payment marked printed; a refusal or a
// failed write leaves no file and no mark.
Status print_vendor_checks(db::Database& db, const std::vector<std::int64_t>& ids,
                           std::string_view file_path);

// A bank account's register checks, numbered where they have no number and stamped printed;
// answers each check's entry and number. The file is written beside the target first, the
// numbering committed, then the file renamed into place; any failure before the rename rolls the
// numbering back and removes the new file, so a number is recorded exactly when its check was
// printed.
Result<std::vector<models::PrintedCheck>> print_register_checks(
    db::Database& db, const models::PrintRegisterChecks& request, std::string_view file_path);

}  // namespace velquorn::print_run_service
