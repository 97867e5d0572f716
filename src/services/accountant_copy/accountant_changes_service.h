#pragma once
// The accountant's copy as the rest of the program sees it: whether the open company is one, and
// the rule that keeps its books as they came.
#include <optional>
#include <string>

#include "common/error.h"
#include "db/database.h"

namespace velquorn::accountant_changes_service {

// The copy marker "{company_name}, exported {exported_at}" on an already locked connection, or
// nothing when the company is the business's own books (or the marker cannot be read).
std::optional<std::string> read_accountant_copy_marker(db::Connection& conn);

// The same under the database's own lock.
std::optional<std::string> detect_accountant_copy(db::Database& db);

// The review-only rule: in an accountant's copy it refuses (BusinessRule, naming the business and
// the export's time); otherwise it changes nothing. The command table applies it to every command
// whose contract says it changes the company file, before the command's own work.
Status ensure_books_writable(db::Database& db);

}  // namespace velquorn::accountant_changes_service
