#pragma once
// The accountant's copy as the rest of the program sees it. For now this module holds the test
// whether the open company is an accountant's copy.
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

// The review-only rule: every command that changes company data calls this first. In an
// accountant's copy it refuses (BusinessRule, naming the business and the export's time), before
// anything is read or written; otherwise it changes nothing.
Status ensure_not_accountant_copy(db::Database& db);

}  // namespace velquorn::accountant_changes_service
