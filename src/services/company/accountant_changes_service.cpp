/*
 * Tells whether the open database is an accountant's copy and refuses changes if it is. The marker
 * is read from a single row, and the guard turns a marker it finds into a business-rule error that
 * quotes it.
 */
#include "services/company/accountant_changes_service.h"

#include <fmt/format.h>

namespace velquorn::accountant_changes_service {

std::optional<std::string> read_accountant_copy_marker(db::Connection& conn) {
  {
    // The table is looked up in the schema first, because preparing a SELECT on a table that does
    // not exist is an error in SQLite.
    auto st = conn.prepare(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'accountant_copy'");
    if (!st) return std::nullopt;
    auto row = st->step();
    if (!row || !*row) return std::nullopt;
  }
  auto st = conn.prepare("SELECT company_name, exported_at FROM accountant_copy WHERE id = 1");
  if (!st) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto name = st->get_text(0);
  auto exported = st->get_text(1);
  if (!name || !exported) return std::nullopt;
  return *name + ", exported " + *exported;
}

// Takes the lock itself; code that already holds a connection calls read_accountant_copy_marker
// with it.
std::optional<std::string> detect_accountant_copy(db::Database& db) {
  auto c = db.lock();
  return read_accountant_copy_marker(c);
}

Status ensure_books_writable(db::Database& db) {
  if (auto marker = detect_accountant_copy(db))
    return fail(AppError::business_rule(
        fmt::format("This is an accountant's copy of {}. It can be reviewed but not changed "
                    "\u2014 changes belong in the business's own books.",
                    *marker)));
  return {};
}

}  // namespace velquorn::accountant_changes_service
